/*
 * Checks what the launcher's result log leaves in the registry by reading the value back through
 * the Windows API instead of the class under test. The fixture clears the key before each test, so
 * a value found afterwards was written by that test. The cases cover number conversion,
 * overwriting, and a key that refuses writes.
 */
#include "base/windows_support.h"
#include <aclapi.h>

#include <cstdint>
#include <optional>

#include "base/files/file_path.h"
#include "gtest/gtest.h"
#include "install/install_details.h"
#include "launcher/launcher_log.h"
#include "launcher/result_value_win_for_test.h"

namespace launcher {
namespace {

using result_value_for_test::kKeyPath;
using result_value_for_test::kValueName;

struct StoredValue {
  DWORD type = 0;
  DWORD size = 0;
  uint32_t data = 0;
};

// Returns the value as it is stored, or nothing when it is missing.
std::optional<StoredValue> ReadStored() {
  StoredValue stored;
  stored.size = sizeof(stored.data);
  // The size goes in as the buffer's capacity and comes back as the bytes stored. Accepting every
  // type lets a test see a wrong one instead of a failed read.
  if (RegGetValueW(HKEY_CURRENT_USER, kKeyPath, kValueName, RRF_RT_ANY,
                   &stored.type, &stored.data, &stored.size) != ERROR_SUCCESS) {
    return std::nullopt;
  }
  return stored;
}

// Works on the real key of the current user; puts back what was there.
class LauncherLogTest : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    // The log's constructor takes its key path from these details, so they must be set before the
    // first log is made.
    install::SetProcessInstallDetails(install::MakePrimaryInstallDetails(
        base::FilePath(u"C:\\Apps\\OrvexBrowser\\Application\\orvex.exe")));
  }
  void SetUp() override {
    // Must come before the delete, which removes the value.
    saved_ = ReadStored();
    RegDeleteTreeW(HKEY_CURRENT_USER, kKeyPath);
  }
  void TearDown() override {
    RegDeleteTreeW(HKEY_CURRENT_USER, kKeyPath);
    if (saved_) {
      // Also creates the key again, which the line above has just deleted.
      RegSetKeyValueW(HKEY_CURRENT_USER, kKeyPath, kValueName, saved_->type,
                      &saved_->data, saved_->size);
    }
  }

  std::optional<StoredValue> saved_;
};

// Negative codes are clamped, so -5 is stored as 0, not as 0xFFFFFFFB.
TEST_F(LauncherLogTest, CreatesTheKeyAndStoresEachCodeAsADword) {
  struct Case {
    int32_t code;
    uint32_t stored;
  } const cases[] = {
      {1, 1}, {0, 0}, {2, 2}, {-5, 0}, {INT32_MIN, 0}, {INT32_MAX, 0x7FFFFFFF},
  };
  for (const Case& c : cases) {
    // Without this, a write that failed could pass on the previous case's value, and only the
    // first case would have to create the key.
    RegDeleteTreeW(HKEY_CURRENT_USER, kKeyPath);
    {
      LauncherLog log;
      log.WriteResult(static_cast<LaunchResult>(c.code));
    }
    const std::optional<StoredValue> stored = ReadStored();
    ASSERT_TRUE(stored) << c.code;
    EXPECT_EQ(stored->type, static_cast<DWORD>(REG_DWORD)) << c.code;
    EXPECT_EQ(stored->size, 4u) << c.code;
    EXPECT_EQ(stored->data, c.stored) << c.code;
  }
}

TEST_F(LauncherLogTest, LaterWritesReplaceEarlierOnes) {
  LauncherLog log;
  log.WriteResult(LaunchResult::kStarted);
  EXPECT_EQ(ReadStored()->data, 1u);
  log.WriteResult(LaunchResult::kLaunchFailed);
  EXPECT_EQ(ReadStored()->data, 2u);
  // A second log opened while the first still holds its key, so the two handles must not block
  // each other.
  LauncherLog next_run;
  next_run.WriteResult(LaunchResult::kSuccess);
  EXPECT_EQ(ReadStored()->data, 0u);
}

TEST_F(LauncherLogTest, AKeyThatCannotBeOpenedIsIgnored) {
  // No LaunchResult has this number, so finding it at the end proves that neither write got
  // through.
  const uint32_t previous = 7;
  ASSERT_EQ(RegSetKeyValueW(HKEY_CURRENT_USER, kKeyPath, kValueName, REG_DWORD,
                            &previous, sizeof(previous)),
            ERROR_SUCCESS);
  // Everyone may read the key, nobody may set its values.
  HKEY key = nullptr;
  ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, kKeyPath, 0, WRITE_DAC, &key),
            ERROR_SUCCESS);
  EXPLICIT_ACCESSW read_only = {};
  BuildExplicitAccessWithNameW(&read_only, const_cast<wchar_t*>(L"EVERYONE"),
                               KEY_READ, SET_ACCESS, NO_INHERITANCE);
  PACL acl = nullptr;
  // With no old list to merge, the new one holds just the read entry, and the right to set values
  // is granted to nobody.
  ASSERT_EQ(SetEntriesInAclW(1, &read_only, nullptr, &acl), ERROR_SUCCESS);
  ASSERT_EQ(SetSecurityInfo(key, SE_REGISTRY_KEY, DACL_SECURITY_INFORMATION,
                            nullptr, nullptr, acl, nullptr),
            ERROR_SUCCESS);
  LocalFree(acl);
  RegCloseKey(key);

  {
    // The constructor asks for KEY_SET_VALUE and is refused, so both writes run without an open
    // key.
    LauncherLog log;
    log.WriteResult(LaunchResult::kStarted);
    log.WriteResult(LaunchResult::kSuccess);
  }
  EXPECT_EQ(ReadStored()->data, previous);
}

}  // namespace
}  // namespace launcher
