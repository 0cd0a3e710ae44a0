/*
 * Checks the portable mappings from raw system numbers to enums, and the reading of the registry
 * values, without asking the running system anything. Most tests walk a table of inputs and
 * expected results and print the inputs of a failing row, so that it can be told from its
 * neighbours. The registry test puts an in-memory reader in place of the key, which also records
 * the names it is asked for, so the order of the reads is checked as well as their result.
 */
#include "base/win/windows_version.h"

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "gtest/gtest.h"

namespace base {
namespace {

// One row of the boundary table. The rows are filled by position and the three numbers have the
// same type, so reordering these fields would change the meaning of every row without a compile
// error.
struct VersionCase {
  uint32_t major, minor, build;
  OsRelease release;
};

// On major 10 a build belongs to the last release whose first build is not above it: 19040 lies
// between 18363 and 19041 and so gives kWin10_18363. Below that the minor number decides, and the
// highest known minor also covers those after it: 5.3 gives kServer2003 and 6.4 gives kWin8_1. On
// major 11 builds 0 and 30000 both give kWin11.
TEST(MajorMinorBuildToVersion, MapsEveryReleaseBoundary) {
  // Each known release at its first build and the build just below it, so a
  // shifted or swapped boundary shows.
  const VersionCase cases[] = {
      {0, 0, 0, OsRelease::kPreXp},
      {4, 0, 1381, OsRelease::kPreXp},
      {4, 9, 0, OsRelease::kPreXp},
      {5, 0, 2195, OsRelease::kPreXp},
      {5, 1, 2600, OsRelease::kXp},
      {5, 2, 3790, OsRelease::kServer2003},
      {5, 3, 0, OsRelease::kServer2003},
      {6, 0, 6002, OsRelease::kVista},
      {6, 1, 7601, OsRelease::kWin7},
      {6, 2, 9200, OsRelease::kWin8},
      {6, 3, 9600, OsRelease::kWin8_1},
      {6, 4, 0, OsRelease::kWin8_1},
      {10, 0, 0, OsRelease::kWin10},
      {10, 0, 10240, OsRelease::kWin10},
      {10, 0, 10585, OsRelease::kWin10},
      {10, 0, 10586, OsRelease::kWin10_10586},
      {10, 0, 14392, OsRelease::kWin10_10586},
      {10, 0, 14393, OsRelease::kWin10_14393},
      {10, 0, 15062, OsRelease::kWin10_14393},
      {10, 0, 15063, OsRelease::kWin10_15063},
      {10, 0, 16298, OsRelease::kWin10_15063},
      {10, 0, 16299, OsRelease::kWin10_16299},
      {10, 0, 17133, OsRelease::kWin10_16299},
      {10, 0, 17134, OsRelease::kWin10_17134},
      {10, 0, 17762, OsRelease::kWin10_17134},
      {10, 0, 17763, OsRelease::kWin10_17763},
      {10, 0, 18361, OsRelease::kWin10_17763},
      {10, 0, 18362, OsRelease::kWin10_18362},
      {10, 0, 18363, OsRelease::kWin10_18363},
      {10, 0, 19040, OsRelease::kWin10_18363},
      {10, 0, 19041, OsRelease::kWin10_19041},
      {10, 0, 19042, OsRelease::kWin10_19042},
      {10, 0, 19043, OsRelease::kWin10_19043},
      {10, 0, 19044, OsRelease::kWin10_19044},
      {10, 0, 19045, OsRelease::kWin10_19045},
      {10, 0, 20347, OsRelease::kWin10_19045},
      {10, 0, 20348, OsRelease::kServer2022},
      {10, 0, 21999, OsRelease::kServer2022},
      {10, 0, 22000, OsRelease::kWin11},
      {10, 0, 22620, OsRelease::kWin11},
      {10, 0, 22621, OsRelease::kWin11_22621},
      {10, 0, 22630, OsRelease::kWin11_22621},
      {10, 0, 22631, OsRelease::kWin11_22631},
      {10, 0, 26099, OsRelease::kWin11_22631},
      {10, 0, 26100, OsRelease::kWin11_26100},
      {10, 0, 0xFFFFFFFF, OsRelease::kWin11_26100},
      // The minor number does not matter on major 10.
      {10, 7, 19041, OsRelease::kWin10_19041},
      {11, 0, 0, OsRelease::kWin11},
      {11, 3, 30000, OsRelease::kWin11},
  };
  // EXPECT_EQ does not leave the loop, so one run lists all rows that a moved boundary breaks.
  for (const VersionCase& c : cases) {
    EXPECT_EQ(MajorMinorBuildToVersion(c.major, c.minor, c.build), c.release)
        << c.major << "." << c.minor << "." << c.build;
  }
}

// Callers compare releases with < and >=, which on an enum class compare the underlying numbers.
// Build 22631 maps to 24 and so counts as at least kWin10_19041, which is 16, while 18362 maps to
// 14 and does not.
TEST(MajorMinorBuildToVersion, ReleasesAreOrdered) {
  EXPECT_LT(OsRelease::kWin10_18363, OsRelease::kWin10_19041);
  EXPECT_GE(MajorMinorBuildToVersion(10, 0, 22631), OsRelease::kWin10_19041);
  EXPECT_LT(MajorMinorBuildToVersion(10, 0, 18362), OsRelease::kWin10_19041);
  // Pins two of the numbers, so that a release inserted in the middle with the later ones
  // renumbered fails here.
  EXPECT_EQ(static_cast<uint32_t>(OsRelease::kWin10_19041), 16u);
  EXPECT_EQ(static_cast<uint32_t>(OsRelease::kNewerRelease), 26u);
}

// The rows name only the facts that matter to them; the others keep the 0 that EditionFacts gives
// them.
struct EditionCase {
  EditionFacts facts;
  OsEdition edition;
};

TEST(EditionFromFacts, UsesProductTypeOnMajorSixAndTen) {
  // Chosen product types of each edition (GetProductInfo's PRODUCT_*
  // values), the editions people run most among them, and the types that
  // fall to the default: Wine's 0x1C (ULTIMATE_N, not listed), the home types
  // CORE (101) and CORE_N (98), the undefined 0 and a value far out of
  // range.
  const std::pair<uint32_t, OsEdition> product_types[] = {
      {0x01, OsEdition::kProfessional},  // ULTIMATE
      {0x30, OsEdition::kProfessional},  // PROFESSIONAL
      {0x07, OsEdition::kServer},        // STANDARD_SERVER
      {0x08, OsEdition::kServer},        // DATACENTER_SERVER
      {0x19, OsEdition::kServer},        // SMALLBUSINESS_SERVER_PREMIUM
      {0x04, OsEdition::kEnterprise},    // ENTERPRISE
      {0x7D, OsEdition::kEnterprise},    // ENTERPRISE_S (LTSC)
      {0xBC, OsEdition::kEnterprise},    // IOTENTERPRISE
      {0x79, OsEdition::kEducation},     // EDUCATION
      {0xA4, OsEdition::kProfessionalForEducation},  // PRO_FOR_EDUCATION
      {0x1C, OsEdition::kHome},
      {0x65, OsEdition::kHome},
      {0x62, OsEdition::kHome},
      {0x00, OsEdition::kHome},
      {0xABCDABCD, OsEdition::kHome},
  };
  // Each type is checked directly and then through EditionFromFacts on both majors, which shows
  // that 6 and 10 hand the decision to the product type. The message prints the type in decimal,
  // so 0x7D appears as 125.
  for (const auto& [type, edition] : product_types) {
    EXPECT_EQ(EditionFromProductType(type), edition) << type;
    for (uint32_t major : {6u, 10u}) {
      EXPECT_EQ(EditionFromFacts({.major = major, .product_type = type}),
                edition)
          << "major " << major << " product type " << type;
    }
  }
}

// On 5.1 the edition is professional unless the personal bit is set. On 5.2 a workstation on AMD64
// is professional, and this wins over the home server bit; without that pair the bit gives home,
// and anything else is a server. The personal bit has no effect on 5.2, and 5.0 and 5.3 are home.
TEST(EditionFromFacts, UsesVersionRecordOnMajorFiveAndHomeElsewhere) {
  // The Windows values are spelled out here so that the test also builds where the Windows headers
  // do not exist.
  constexpr uint16_t kPersonal = 0x0200;
  constexpr uint16_t kHomeServer = 0x8000;
  constexpr uint8_t kWorkstation = 1;
  constexpr uint8_t kServer = 3;
  constexpr uint16_t kAmd64 = 9;
  // Equal to the field's default, so a row that leaves the architecture out describes an Intel
  // machine.
  constexpr uint16_t kIntel = 0;
  // Product type 48 is 0x30, professional on majors 6 and 10. Home for it on 4, 5.3 and 11
  // therefore shows that the type is not consulted there; the enterprise type 4 does the same for
  // major 7.
  const EditionCase cases[] = {
      {{.major = 5, .minor = 1}, OsEdition::kProfessional},
      {{.major = 5, .minor = 1, .suite_mask = kPersonal}, OsEdition::kHome},
      {{.major = 5, .minor = 1, .suite_mask = kHomeServer},
       OsEdition::kProfessional},
      // The product type of GetProductInfo does not count on major 5.
      {{.major = 5, .minor = 1, .product_type = 7}, OsEdition::kProfessional},
      {{.major = 5,
        .minor = 2,
        .version_product_type = kWorkstation,
        .processor_architecture = kAmd64},
       OsEdition::kProfessional},
      {{.major = 5,
        .minor = 2,
        .suite_mask = kHomeServer,
        .version_product_type = kWorkstation,
        .processor_architecture = kAmd64},
       OsEdition::kProfessional},
      {{.major = 5,
        .minor = 2,
        .version_product_type = kWorkstation,
        .processor_architecture = kIntel},
       OsEdition::kServer},
      {{.major = 5,
        .minor = 2,
        .version_product_type = kServer,
        .processor_architecture = kAmd64},
       OsEdition::kServer},
      {{.major = 5,
        .minor = 2,
        .suite_mask = kHomeServer,
        .version_product_type = kServer},
       OsEdition::kHome},
      {{.major = 5, .minor = 2, .suite_mask = kPersonal}, OsEdition::kServer},
      {{.major = 5, .minor = 3, .product_type = 48}, OsEdition::kHome},
      {{.major = 5, .minor = 0}, OsEdition::kHome},
      {{.major = 4, .product_type = 48}, OsEdition::kHome},
      {{.major = 11, .product_type = 48}, OsEdition::kHome},
      {{.major = 7, .product_type = 4}, OsEdition::kHome},
  };
  for (const EditionCase& c : cases) {
    // The int{} makes the one-byte product type print as a number; a stream would write a uint8_t
    // as a character.
    EXPECT_EQ(EditionFromFacts(c.facts), c.edition)
        << c.facts.major << "." << c.facts.minor << " suite "
        << c.facts.suite_mask << " type " << int{c.facts.version_product_type}
        << " arch " << c.facts.processor_architecture;
  }
}

// Each table pairs the known values with some that must fall to kOther, among them close
// neighbours such as 0x014D beside 0x014C.
TEST(MachineMappings, MapSystemValues) {
  const std::pair<uint16_t, CpuArchitecture> architectures[] = {
      {0, CpuArchitecture::kX86},    {9, CpuArchitecture::kX64},
      {6, CpuArchitecture::kIA64},   {12, CpuArchitecture::kArm64},
      {5, CpuArchitecture::kOther},  {1, CpuArchitecture::kOther},
      {10, CpuArchitecture::kOther}, {0xFFFF, CpuArchitecture::kOther},
  };
  for (const auto& [value, architecture] : architectures) {
    EXPECT_EQ(CpuArchitectureFromProcessorArchitecture(value), architecture)
        << value;
  }

  // 0x8664 and 0xAA64 are known as native machines but not as emulation modes, so mixing up the
  // two mappings would show here.
  const std::pair<uint16_t, Wow64Mode> process_machines[] = {
      {0x0000, Wow64Mode::kDisabled}, {0x014C, Wow64Mode::kX86},
      {0x01C0, Wow64Mode::kArm32},    {0x01C2, Wow64Mode::kArm32},
      {0x01C4, Wow64Mode::kArm32},    {0x01C1, Wow64Mode::kOther},
      {0x8664, Wow64Mode::kOther},    {0xAA64, Wow64Mode::kOther},
      {0x014D, Wow64Mode::kOther},
  };
  for (const auto& [machine, mode] : process_machines) {
    EXPECT_EQ(Wow64ModeFromProcessMachine(machine), mode) << machine;
  }

  // Zero gives kOther here, whereas for the process machine it means no emulation. kUnknown is
  // never the result of a reported value in this table; it is what QueryWow64State leaves when it
  // could not find out.
  const std::pair<uint16_t, NativeMachine> native_machines[] = {
      {0xAA64, NativeMachine::kArm64}, {0x8664, NativeMachine::kX64},
      {0x014C, NativeMachine::kOther}, {0x0000, NativeMachine::kOther},
      {0x01C4, NativeMachine::kOther},
  };
  for (const auto& [machine, native] : native_machines) {
    EXPECT_EQ(NativeMachineFromMachine(machine), native) << machine;
  }
}

// Answers from a fixed set of values and remembers what was asked, the way
// the registry would with the values present or absent.
class FakeValueReader : public CurrentVersionValueReader {
 public:
  // Without a value the read fails, as for an absent "UBR".
  std::optional<uint32_t> ubr;
  // A name missing here is an absent value, while a name with an empty text is present but empty;
  // the fallback has to handle both.
  std::map<std::u16string, std::u16string> texts;
  // Names in the order of the calls, failed reads included.
  std::vector<std::u16string> asked;

  uint32_t ReadDword(std::u16string_view name, uint32_t& value) override {
    asked.emplace_back(name);
    // Returns before touching the output, as the interface demands. Any other name fails too, so a
    // misspelt one would show as patch 0.
    if (name != u"UBR" || !ubr) return 2;  // ERROR_FILE_NOT_FOUND
    value = *ubr;
    return 0;
  }
  uint32_t ReadText(std::u16string_view name, std::u16string& text) override {
    asked.emplace_back(name);
    // The map's default ordering cannot look up a string view, hence the temporary string.
    auto it = texts.find(std::u16string(name));
    if (it == texts.end()) return 2;
    text = it->second;
    return 0;
  }
};

TEST(ReadCurrentVersionValues, FallsBackToReleaseIdOnlyWhenNeeded) {
  struct Case {
    const char* label;
    std::optional<uint32_t> ubr;
    std::map<std::u16string, std::u16string> texts;
    uint32_t patch;
    std::string release_id;
    // Whether "ReleaseId" must be asked for, which is so when "DisplayVersion" is absent or empty.
    bool reads_release_id;
  };
  // In the UTF-8 row U+00E9 becomes the two bytes C3 A9. U+1F600 is a surrogate pair in UTF-16 and
  // must become the four bytes F0 9F 98 80; converting each half by itself would not give them.
  const Case cases[] = {
      {"both present",
       3803,
       {{u"DisplayVersion", u"22H2"}, {u"ReleaseId", u"2009"}},
       3803,
       "22H2",
       false},
      {"display version empty",
       std::nullopt,
       {{u"DisplayVersion", u""}, {u"ReleaseId", u"2009"}},
       0,
       "2009",
       true},
      {"display version absent", 1, {{u"ReleaseId", u"1909"}}, 1, "1909", true},
      {"neither present", std::nullopt, {}, 0, "", true},
      {"converted to UTF-8",
       0,
       {{u"DisplayVersion", u"\u00e9t\u00e9 \U0001F600"}},
       0,
       "\xC3\xA9t\xC3\xA9 \xF0\x9F\x98\x80",
       false},
  };
  for (const Case& c : cases) {
    // A new reader for each case, so that the recorded names start empty.
    FakeValueReader reader;
    reader.ubr = c.ubr;
    reader.texts = c.texts;
    const CurrentVersionValues values = ReadCurrentVersionValues(reader);
    EXPECT_EQ(values.patch, c.patch) << c.label;
    EXPECT_EQ(values.release_id, c.release_id) << c.label;
    // Compares names, order and count. In the first case "ReleaseId" holds "2009", yet it must not
    // be read at all.
    std::vector<std::u16string> expected_asks = {u"UBR", u"DisplayVersion"};
    if (c.reads_release_id) expected_asks.push_back(u"ReleaseId");
    EXPECT_EQ(reader.asked, expected_asks) << c.label;
  }
}

}  // namespace
}  // namespace base
