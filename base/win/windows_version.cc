/*
 * Sorts raw facts about a Windows system, such as version numbers, product types and machine
 * codes, into the enums used by the rest of the program. The functions take these facts as
 * arguments and do not ask the system for them; even the registry values come through a reader
 * that the caller supplies. The mappings are tables or switches with a fallback for unknown input.
 * The only shared state is the reporter for unknown versions, which has to be set before such a
 * version is classified, or nothing is reported.
 */
#include "base/win/windows_version.h"

#include <atomic>
#include <string>

#include "base/text/utf.h"

namespace base {
namespace {

// Builds of major version 10, from the top: the first entry whose lowest
// build the version reaches names its release.
struct BuildStart {
  // Inclusive: a version with exactly this build already belongs to the release.
  uint32_t first_build;
  OsRelease release;
};
// Must stay sorted from the highest build down, since the search stops at the first entry that is
// not above the build. A new entry placed below a smaller one would never be reached.
constexpr BuildStart kMajor10Releases[] = {
    {26100, OsRelease::kWin11_26100}, {22631, OsRelease::kWin11_22631},
    {22621, OsRelease::kWin11_22621}, {22000, OsRelease::kWin11},
    {20348, OsRelease::kServer2022},  {19045, OsRelease::kWin10_19045},
    {19044, OsRelease::kWin10_19044}, {19043, OsRelease::kWin10_19043},
    {19042, OsRelease::kWin10_19042}, {19041, OsRelease::kWin10_19041},
    {18363, OsRelease::kWin10_18363}, {18362, OsRelease::kWin10_18362},
    {17763, OsRelease::kWin10_17763}, {17134, OsRelease::kWin10_17134},
    {16299, OsRelease::kWin10_16299}, {15063, OsRelease::kWin10_15063},
    {14393, OsRelease::kWin10_14393}, {10586, OsRelease::kWin10_10586},
};

OsRelease Major10Release(uint32_t build) {
  for (const BuildStart& start : kMajor10Releases) {
    // Build 22700 is below 26100 but not below 22631, so it counts as kWin11_22631. Builds between
    // two entries thus belong to the lower one.
    if (build >= start.first_build) return start.release;
  }
  // Reached by builds below 10586, such as 10240.
  return OsRelease::kWin10;
}

// PRODUCT_* values of GetProductInfo and the editions they belong to; every
// other product type is a home edition.
struct ProductEdition {
  uint32_t product_type;
  OsEdition edition;
};
// Searched for an equal value, so the order does not matter as long as no type appears twice; the
// first match would win. The numbers are decimal, while winnt.h gives them in hex: 48 is 0x30,
// PRODUCT_PROFESSIONAL.
constexpr ProductEdition kProductEditions[] = {
    {1, OsEdition::kProfessional},
    {48, OsEdition::kProfessional},
    {7, OsEdition::kServer},
    {8, OsEdition::kServer},
    {9, OsEdition::kServer},
    {10, OsEdition::kServer},
    {12, OsEdition::kServer},
    {13, OsEdition::kServer},
    {14, OsEdition::kServer},
    {15, OsEdition::kServer},
    {17, OsEdition::kServer},
    {18, OsEdition::kServer},
    {25, OsEdition::kServer},
    {4, OsEdition::kEnterprise},
    {6, OsEdition::kEnterprise},
    {16, OsEdition::kEnterprise},
    {27, OsEdition::kEnterprise},
    {70, OsEdition::kEnterprise},
    {72, OsEdition::kEnterprise},
    {84, OsEdition::kEnterprise},
    {125, OsEdition::kEnterprise},
    {126, OsEdition::kEnterprise},
    {129, OsEdition::kEnterprise},
    {130, OsEdition::kEnterprise},
    {140, OsEdition::kEnterprise},
    {141, OsEdition::kEnterprise},
    {175, OsEdition::kEnterprise},
    {188, OsEdition::kEnterprise},
    {191, OsEdition::kEnterprise},
    {121, OsEdition::kEducation},
    {122, OsEdition::kEducation},
    {164, OsEdition::kProfessionalForEducation},
    {165, OsEdition::kProfessionalForEducation},
};

// The two suite values are single bits to be tested with &, as a mask can hold several. The two
// values after them are compared as a whole.
constexpr uint16_t kSuitePersonal = 0x0200;  // VER_SUITE_PERSONAL
constexpr uint16_t kSuiteWhServer = 0x8000;  // VER_SUITE_WH_SERVER
constexpr uint8_t kNtWorkstation = 1;        // VER_NT_WORKSTATION
constexpr uint16_t kArchitectureAmd64 = 9;   // PROCESSOR_ARCHITECTURE_AMD64

// Crash reports from the unsupported-version site are grouped by file and
// line, so both stay fixed across edits of this file.
constexpr int kUnsupportedVersionLogLine = 456;
constexpr int kUnsupportedVersionDumpLine = 462;

// Null means that nobody wants reports. Atomic, so that it may be set on one thread while another
// classifies a version.
std::atomic<UnsupportedVersionReporter> g_unsupported_version_reporter{nullptr};

// A version this code cannot place is worth a report: the caller still gets
// a release later than every known one, but the table needs an update.
void ReportUnsupportedVersion(uint32_t major, uint32_t minor, uint32_t build) {
  // Loaded once, so that the null check and the call use the same pointer even if it is replaced
  // in between. The acquire pairs with the release in the setter: what was written before setting
  // the reporter is visible to it.
  const UnsupportedVersionReporter reporter =
      g_unsupported_version_reporter.load(std::memory_order_acquire);
  if (!reporter) return;
  // Only the addresses of these two matter. Being static, they differ from each other and stay the
  // same and valid as long as the code is loaded.
  static const char log_site = 0;
  static const char dump_site = 0;
  reporter(UnsupportedVersionReport{
      major, minor, build,
      SourceLocation{"MajorMinorBuildToVersion", __FILE__,
                     kUnsupportedVersionLogLine, &log_site},
      SourceLocation{"MajorMinorBuildToVersion", __FILE__,
                     kUnsupportedVersionDumpLine, &dump_site}});
}

}  // namespace

// Null turns reports off. A thread that has already loaded the previous reporter may still call it
// after this returns, so the function must stay callable.
void SetUnsupportedVersionReporter(UnsupportedVersionReporter reporter) {
  g_unsupported_version_reporter.store(reporter, std::memory_order_release);
}

// Only majors 7 to 9 and those above 11 are unknown and reported. Within majors 5 and 6 an unknown
// minor gets the latest release of that major instead, and builds count only for major 10.
OsRelease MajorMinorBuildToVersion(uint32_t major, uint32_t minor,
                                   uint32_t build) {
  if (major == 11) return OsRelease::kWin11;
  if (major == 10) return Major10Release(build);
  if (major == 6) {
    switch (minor) {
      case 0:
        return OsRelease::kVista;
      case 1:
        return OsRelease::kWin7;
      case 2:
        return OsRelease::kWin8;
      // Minor 3 and anything above it.
      default:
        return OsRelease::kWin8_1;
    }
  }
  if (major == 5) {
    switch (minor) {
      case 0:
        return OsRelease::kPreXp;
      case 1:
        return OsRelease::kXp;
      // Minor 2 and anything above it. EditionFromFacts tells the systems that share 5.2 apart.
      default:
        return OsRelease::kServer2003;
    }
  }
  if (major < 5) return OsRelease::kPreXp;
  ReportUnsupportedVersion(major, minor, build);
  return OsRelease::kNewerRelease;
}

OsEdition EditionFromProductType(uint32_t product_type) {
  for (const ProductEdition& entry : kProductEditions) {
    if (entry.product_type == product_type) return entry.edition;
  }
  return OsEdition::kHome;
}

// The major version decides which facts count: 6 and 10 use the product type alone, while 5 uses
// the suite mask and, for 5.2, also the kind of system and the processor.
OsEdition EditionFromFacts(const EditionFacts& facts) {
  if (facts.major == 6 || facts.major == 10)
    return EditionFromProductType(facts.product_type);
  if (facts.major != 5) return OsEdition::kHome;
  if (facts.minor == 1) {
    return (facts.suite_mask & kSuitePersonal) ? OsEdition::kHome
                                               : OsEdition::kProfessional;
  }
  if (facts.minor == 2) {
    // Windows XP for x64 reports version 5.2 like Windows Server 2003, so this test has to come
    // before the server result below.
    if (facts.version_product_type == kNtWorkstation &&
        facts.processor_architecture == kArchitectureAmd64) {
      return OsEdition::kProfessional;
    }
    return (facts.suite_mask & kSuiteWhServer) ? OsEdition::kHome
                                               : OsEdition::kServer;
  }
  // Major 5 with a minor other than 1 or 2, such as 5.0.
  return OsEdition::kHome;
}

CpuArchitecture CpuArchitectureFromProcessorArchitecture(
    uint16_t processor_architecture) {
  switch (processor_architecture) {
    case 0:  // PROCESSOR_ARCHITECTURE_INTEL
      return CpuArchitecture::kX86;
    case 9:  // PROCESSOR_ARCHITECTURE_AMD64
      return CpuArchitecture::kX64;
    case 6:  // PROCESSOR_ARCHITECTURE_IA64
      return CpuArchitecture::kIA64;
    case 12:  // PROCESSOR_ARCHITECTURE_ARM64
      return CpuArchitecture::kArm64;
    default:
      return CpuArchitecture::kOther;
  }
}

// Takes the machine a process is emulated as, not the machine of the system. The value 0 is a
// normal answer here and means a process that runs natively.
Wow64Mode Wow64ModeFromProcessMachine(uint16_t process_machine) {
  switch (process_machine) {
    case 0x0000:  // IMAGE_FILE_MACHINE_UNKNOWN: not emulated
      return Wow64Mode::kDisabled;
    case 0x014C:  // IMAGE_FILE_MACHINE_I386
      return Wow64Mode::kX86;
    case 0x01C0:  // IMAGE_FILE_MACHINE_ARM
    case 0x01C2:  // IMAGE_FILE_MACHINE_THUMB
    case 0x01C4:  // IMAGE_FILE_MACHINE_ARMNT
      return Wow64Mode::kArm32;
    default:
      return Wow64Mode::kOther;
  }
}

// Only 64-bit ARM and x64 are told apart; any other machine, 32-bit x86 included, is kOther.
NativeMachine NativeMachineFromMachine(uint16_t native_machine) {
  switch (native_machine) {
    case 0xAA64:  // IMAGE_FILE_MACHINE_ARM64
      return NativeMachine::kArm64;
    case 0x8664:  // IMAGE_FILE_MACHINE_AMD64
      return NativeMachine::kX64;
    default:
      return NativeMachine::kOther;
  }
}

CurrentVersionValues ReadCurrentVersionValues(
    CurrentVersionValueReader& reader) {
  // A value that is missing or unreadable leaves its default (0, empty):
  // every one of them is optional.
  CurrentVersionValues values;
  (void)reader.ReadDword(u"UBR", values.patch);
  // Starts empty, and emptiness decides about the second read: a DisplayVersion that exists but is
  // empty leads to ReleaseId just as a missing one does.
  std::u16string release_id;
  (void)reader.ReadText(u"DisplayVersion", release_id);
  // Systems before the 20H2 naming have only the older value.
  if (release_id.empty()) (void)reader.ReadText(u"ReleaseId", release_id);
  // Converted only after both reads, so whichever value was found passes through the same
  // conversion.
  values.release_id = WideToUtf8(release_id);
  return values;
}

}  // namespace base
