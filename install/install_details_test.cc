#include "install/install_details.h"

#include <string>

#include "base/immediate_crash_for_test.h"
#include "gtest/gtest.h"
#include "install/fake_native_registry_system_for_test.h"
#include "install/native_registry.h"

namespace install {
namespace {

using namespace std::literals;

#if defined(ORVEX_ARCH_X64) || (defined(__x86_64__) && !defined(_WIN32))
static_assert(sizeof(InstallDetailsPayload) == 80);
static_assert(offsetof(InstallDetailsPayload, channel_origin) == 40);
static_assert(offsetof(InstallDetailsPayload, system_level) == 72);
#elif defined(ORVEX_ARCH_X86)
static_assert(sizeof(InstallDetailsPayload) == 56);
#endif

TEST(InstallSuffixFromPathTest, FindsTheSuffixOfTheProductFolder) {
  struct Case {
    std::u16string path;
    std::u16string suffix;
  } cases[] = {
      {u"C:\\Users\\u\\AppData\\Local\\OrvexBrowser\\Application\\orvex.exe",
       u""},
      {u"C:\\Program Files\\OrvexBrowser Beta\\Application\\orvex.exe",
       u" Beta"},
      {u"C:\\x\\orvexbrowser-dev\\APPLICATION\\orvex.exe", u"-dev"},
      {u"C:\\OrvexBrowser\\Application2\\orvex.exe", u""},
      {u"C:\\OrvexBrowserX\\Application2\\orvex.exe", u""},
      {u"C:\\OrvexBrowser\\Application\\Application.exe", u""},
      {u"OrvexBrowserX\\Application", u"X"},
      {u"OrvexBrowserX\\Application\\", u"X"},
      {u"C:\\OrvexBrowser\\Application", u""},
      // The component must begin with the product name.
      {u"C:\\MyOrvexBrowser\\Application\\orvex.exe", u""},
      {u"C:\\Orvex\\Application\\orvex.exe", u""},
      {u"C:\\x\\Orvex\\Application\\orvex.exe", u""},
      // Only ASCII letters fold: U+0130 is not "I".
      {u"C:\\OrvexBrowser\\Appl\u0130cation\\orvex.exe", u""},
      {u"\\Application\\OrvexBrowserZ\\Application\\a", u"Z"},
      // Forward slashes do not separate here.
      {u"C:/OrvexBrowser Dev/Application/orvex.exe", u""},
      // 23 code units, which could otherwise hold "OrvexBrowser\Application"
      // only partially.
      {u"rvexBrowser\\Application", u""},
      {u"", u""},
  };
  for (const Case& c : cases) {
    // Each unit is narrowed to a char just for the failure message, so U+0130 is garbled there
    // without affecting the comparison.
    EXPECT_EQ(InstallSuffixFromPath(c.path), c.suffix)
        << std::string(c.path.begin(), c.path.end());
  }
  // 24 code units is the shortest path that can carry an install.
  EXPECT_EQ(InstallSuffixFromPath(u"OrvexBrowser\\Application"), u"");
  // Also 24 units, but no backslash stands directly before "Application", so the length check
  // passes and the marker search runs down to 0 without a match.
  EXPECT_EQ(InstallSuffixFromPath(u"\\OrvexBrowserApplication"), u"");
}

TEST(InstallDetailsTest, DefaultPayload) {
  const InstallDetails details;
  const InstallDetailsPayload* payload = details.payload();
  ASSERT_NE(payload, nullptr);
  EXPECT_EQ(payload->size, sizeof(InstallDetailsPayload));
  EXPECT_STREQ(payload->product_version, ORVEX_PRODUCT_VERSION);
  EXPECT_EQ(details.product_version(), payload->product_version);
  EXPECT_EQ(payload->mode, nullptr);
  EXPECT_EQ(payload->channel, nullptr);
  EXPECT_EQ(payload->channel_length, 0u);
  EXPECT_EQ(payload->channel_origin, 0);
  EXPECT_EQ(payload->channel_override, nullptr);
  EXPECT_EQ(payload->selection_text_1, nullptr);
  EXPECT_EQ(payload->selection_text_2, nullptr);
  EXPECT_FALSE(payload->system_level);
  EXPECT_FALSE(payload->channel_flag);
  // The payload lives inside the object.
  const auto* object = reinterpret_cast<const char*>(&details);
  const auto* record = reinterpret_cast<const char*>(payload);
  EXPECT_GE(record, object);
  EXPECT_LE(record + sizeof(InstallDetailsPayload), object + sizeof(details));
}

TEST(InstallRegistryPathTest, SubKeyJoinsProductAndSuffix) {
  // The table's only row has an empty suffix, so a modified copy is needed to see the suffix
  // appended.
  InstallMode beta = InstallModeTable[0];
  beta.install_suffix = u" Beta";
  std::u16string key = u"Software\\";
  // Comparing addresses shows that the caller's own string is extended and returned, not a copy.
  EXPECT_EQ(&AppendInstallSubKey(beta, true, key), &key);
  EXPECT_EQ(key, u"Software\\OrvexBrowser Beta");
  key = u"Software\\";
  EXPECT_EQ(AppendInstallSubKey(beta, false, key), u"Software\\OrvexBrowser");
  // Starting from an empty key shows that the function adds no "Software\" prefix of its own.
  key.clear();
  EXPECT_EQ(AppendInstallSubKey(InstallModeTable[0], true, key),
            u"OrvexBrowser");
  EXPECT_EQ(ProductRegistryPath(), u"Software\\OrvexBrowser");
}

TEST(InstallRegistryPathTest, NeedsTheProcessDetails) {
  // A fresh process runs the statement, so no other test has set the
  // details there.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_IMMEDIATE_CRASH(InstallRegistryPath(), "^$");
}

constexpr char16_t kUserPath[] = u"\\REGISTRY\\USER\\S-1-5-21-7-7-7-1001\\";

TEST(MakePrimaryInstallDetailsTest, BuildsTheDetailsAndReadsTheChannel) {
  for (bool channel_stored : {false, true}) {
    FakeNativeRegistrySystem system;
    if (channel_stored) {
      system.SetValue(std::u16string(kUserPath) + u"Software\\OrvexBrowser",
                      u"channel", kRegSz,
                      FakeNativeRegistrySystem::Utf16Bytes(u"beta", true));
    }
    NativeRegistry registry(system);
    const auto details = MakePrimaryInstallDetails(
        base::FilePath(
            u"C:\\Program Files\\OrvexBrowser Beta\\Application\\orvex.exe"),
        registry);
    ASSERT_NE(details, nullptr);

    ASSERT_EQ(system.opens.size(), 1u);
    EXPECT_EQ(system.opens[0].object_name,
              std::u16string(kUserPath) + u"Software\\OrvexBrowser");
    EXPECT_EQ(system.opens[0].desired_access, 0x0201u);
    EXPECT_EQ(system.closes.size(), channel_stored ? 1u : 0u);
    if (channel_stored) {
      ASSERT_EQ(system.queries.size(), 2u);
      EXPECT_EQ(system.queries[0].value_name, u"channel");
    }

    const InstallDetailsPayload* payload = details->payload();
    ASSERT_NE(payload, nullptr);
    // The payload lives inside the object.
    const char* object = reinterpret_cast<const char*>(details.get());
    const char* record = reinterpret_cast<const char*>(payload);
    EXPECT_GE(record, object);
    EXPECT_LE(record + sizeof(*payload), object + sizeof(InstallDetails));

    EXPECT_EQ(payload->size, sizeof(InstallDetailsPayload));
    EXPECT_STREQ(payload->product_version, ORVEX_PRODUCT_VERSION);
    // The table has one row, which is the mode even for a suffix it lacks.
    EXPECT_EQ(payload->mode, &InstallModeTable[0]);
    ASSERT_NE(payload->channel, nullptr);
    EXPECT_EQ(std::u16string_view(payload->channel), u"");
    EXPECT_EQ(payload->channel_length, 0u);
    EXPECT_EQ(payload->channel_origin, 0);
    EXPECT_EQ(payload->channel_override, nullptr);
    ASSERT_NE(payload->selection_text_1, nullptr);
    ASSERT_NE(payload->selection_text_2, nullptr);
    EXPECT_EQ(std::u16string_view(payload->selection_text_1), u"");
    EXPECT_EQ(std::u16string_view(payload->selection_text_2), u"");
    EXPECT_NE(payload->selection_text_1, payload->selection_text_2);
    EXPECT_FALSE(payload->system_level);
    EXPECT_FALSE(payload->channel_flag);
    EXPECT_EQ(details->channel(), u"");
  }
}

TEST(MakePrimaryInstallDetailsTest, UnreadableRegistryStillGivesDetails) {
  FakeNativeRegistrySystem system;
  // The top bit makes this status negative, so the fake refuses to give the user path. Without
  // that path no key name can be formed, which is why no open is expected below.
  system.user_path_status = static_cast<NtStatus>(0xC0000022u);
  NativeRegistry registry(system);
  const auto details =
      MakePrimaryInstallDetails(base::FilePath(u"D:\\orvex.exe"), registry);
  ASSERT_NE(details, nullptr);
  EXPECT_TRUE(system.opens.empty());
  EXPECT_EQ(details->payload()->mode, &InstallModeTable[0]);
  EXPECT_EQ(details->channel(), u"");
  // The process-wide reader, whatever it can reach on this system.
  EXPECT_EQ(
      MakePrimaryInstallDetails(base::FilePath(u"D:\\orvex.exe"))->channel(),
      u"");
}

TEST(SelectChannelTest, OneUnnamedChannelWhateverTheRegistrySays) {
  // A missing value, a named channel and an empty value are each tried at both levels, which makes
  // six combinations.
  for (std::optional<std::u16string_view> value :
       {std::optional<std::u16string_view>(), std::optional(u"beta"sv),
        std::optional(u""sv)}) {
    for (bool system_level : {false, true}) {
      std::u16string text_1;
      std::u16string text_2;
      const ChannelSelection selection = SelectChannel(
          InstallModeTable[0], system_level, value, text_1, text_2);
      EXPECT_EQ(selection.channel_name, u"");
      EXPECT_EQ(selection.origin, 0);
      EXPECT_FALSE(selection.flag);
      EXPECT_EQ(text_1, u"");
      EXPECT_EQ(text_2, u"");
    }
  }
}

// Details that count their destruction.
class CountedDetails : public InstallDetails {
 public:
  // The counter is written from the destructor, so it has to outlive the object, even after
  // ownership has passed to the global slot.
  explicit CountedDetails(int* destroyed) : destroyed_(destroyed) {}
  ~CountedDetails() override { ++*destroyed_; }

 private:
  int* destroyed_;
};

TEST(ProcessInstallDetailsTest, SettingReplacesAndDestroysThePrevious) {
  int first_destroyed = 0;
  int second_destroyed = 0;
  auto first = std::make_unique<CountedDetails>(&first_destroyed);
  // The raw pointer is taken before the move empties `first`; it then serves to recognize the
  // object in the global slot.
  const InstallDetails* first_raw = first.get();
  SetProcessInstallDetails(std::move(first));
  EXPECT_EQ(ProcessInstallDetails(), first_raw);
  EXPECT_EQ(first_destroyed, 0);

  auto second = std::make_unique<CountedDetails>(&second_destroyed);
  const InstallDetails* second_raw = second.get();
  SetProcessInstallDetails(std::move(second));
  EXPECT_EQ(first_destroyed, 1);
  EXPECT_EQ(second_destroyed, 0);
  EXPECT_EQ(ProcessInstallDetails(), second_raw);

  FakeNativeRegistrySystem system;
  NativeRegistry registry(system);
  // Besides checking a real set of details, this takes the second counted object out of the global
  // slot while `second_destroyed` still exists. Left there, it would write to a dead local when
  // replaced later.
  SetProcessInstallDetails(MakePrimaryInstallDetails(
      base::FilePath(u"C:\\OrvexBrowser\\Application\\orvex.exe"), registry));
  EXPECT_EQ(second_destroyed, 1);
  EXPECT_EQ(InstallRegistryPath(), u"Software\\OrvexBrowser");
  // The paths agree because the only mode has an empty suffix; a mode with a suffix would make
  // them differ.
  EXPECT_EQ(InstallRegistryPath(), ProductRegistryPath());
}

}  // namespace
}  // namespace install
