/*
 * Drives MajorMinorBuildToVersion through a table of unknown versions and checks the log line, the
 * dump decision and the crash keys after each call. A hook copies the key values at the moment of
 * the dump, since they are gone once the call returns, and a fake clock places each row in time.
 * Rows depend on those before them, because the daily limit carries over from row to row.
 */
#include "base/log/windows_version_report.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "base/log/dump_without_crashing.h"
#include "base/log/logging.h"
#include "base/log/recording_crash_key_sink_for_test.h"
#include "base/win/windows_version.h"

namespace base {
namespace {

// Runs during static initialization, ahead of the test body; the comma expression drops the
// returned sink and yields true.
const bool kSinkInstalled = (TestCrashKeySink(), true);

constexpr const char* kVersionKeys[] = {
    "WindowsVersion-major", "WindowsVersion-minor", "WindowsVersion-build"};

// The keys that a dump of the report carries, as the hook saw them.
std::vector<std::map<std::string, std::string>> g_keys_at_dumps;
// Global so that the clock lambda can read it without a capture.
int64_t g_now = 1'000'000;

void RecordDump() {
  std::map<std::string, std::string> keys;
  for (const char* name :
       {kVersionKeys[0], kVersionKeys[1], kVersionKeys[2],
        "DumpWithoutCrashing-line", "DumpWithoutCrashing-file"}) {
    // An unset key stays out of the map, so a later at() on it throws and fails the test.
    if (auto value = TestCrashKeySink().Value(name)) keys[name] = *value;
  }
  g_keys_at_dumps.push_back(keys);
}

// The report goes through the reporter that ConfigureLogging installs.
TEST(MajorMinorBuildToVersion, ReportsUnknownMajorVersions) {
  RecordingCrashKeySink& sink = TestCrashKeySink();
  SetDumpHook(&RecordDump);
  SetDumpClockForTesting([] { return g_now; });
  LoggingSettings settings;
  settings.destinations = kLogToStandardError;
  ASSERT_TRUE(ConfigureLogging(settings));

  constexpr int64_t kDay = 86'400'000'000;
  struct Case {
    uint32_t major, minor, build;
    int64_t now;
    bool dumped;
  };
  // The first dump opens a window of one day. The second row falls 1 microsecond short of its end;
  // the third, at exactly one day, dumps, which also shows that the refused attempt did not
  // restart the window. The fourth shares the third's time and is refused; the fifth comes two
  // days later. A part printed as signed would turn 4294967295 into -1.
  const Case cases[] = {
      {7, 0, 1, 1'000'000, true},
      // The same site within a day is not dumped again.
      {12, 0, 0, 1'000'000 + kDay - 1, false},
      {8, 4294967295u, 3, 1'000'000 + kDay, true},
      {9, 1, 2, 1'000'000 + kDay, false},
      {4294967295u, 0, 22000, 1'000'000 + 3 * kDay, true},
  };
  for (const Case& c : cases) {
    const std::string version = std::to_string(c.major) + "." +
                                std::to_string(c.minor) + "." +
                                std::to_string(c.build);
    SCOPED_TRACE(version);
    g_now = c.now;
    const size_t dumps_before = g_keys_at_dumps.size();
    testing::internal::CaptureStderr();
    EXPECT_EQ(MajorMinorBuildToVersion(c.major, c.minor, c.build),
              OsRelease::kNewerRelease);
    const std::string logged = testing::internal::GetCapturedStderr();

    // One line, with the fixed site of the report.
    EXPECT_THAT(logged, testing::StartsWith("["));
    EXPECT_THAT(logged, testing::HasSubstr(":ERROR:"));
    EXPECT_THAT(
        logged,
        testing::EndsWith(
            "windows_version.cc:456] Unsupported version: " + version + "\n"));
    EXPECT_EQ(std::count(logged.begin(), logged.end(), '\n'), 1);
    // An ASSERT, because back() below needs a recorded dump.
    ASSERT_EQ(g_keys_at_dumps.size(), dumps_before + (c.dumped ? 1 : 0));
    if (c.dumped) {
      const std::map<std::string, std::string>& keys = g_keys_at_dumps.back();
      EXPECT_EQ(keys.at("WindowsVersion-major"), std::to_string(c.major));
      EXPECT_EQ(keys.at("WindowsVersion-minor"), std::to_string(c.minor));
      EXPECT_EQ(keys.at("WindowsVersion-build"), std::to_string(c.build));
      EXPECT_EQ(keys.at("DumpWithoutCrashing-line"), "462");
      EXPECT_THAT(keys.at("DumpWithoutCrashing-file"),
                  testing::EndsWith("windows_version.cc"));
    }
    // The keys hold the version only while the dump is attempted.
    for (const char* name : kVersionKeys) {
      EXPECT_EQ(sink.Value(name), std::nullopt) << name;
    }
  }
  for (const char* name : kVersionKeys) {
    const std::vector<std::string> allocations = sink.Allocations();
    EXPECT_EQ(std::count(allocations.begin(), allocations.end(),
                         std::string(name) + "/32"),
              1)
        << name;
  }

  // Known versions report nothing.
  const size_t dumps_before = g_keys_at_dumps.size();
  // Moves past the daily limit, so that a wrong dump here would be seen and not suppressed.
  g_now += 10 * kDay;
  testing::internal::CaptureStderr();
  MajorMinorBuildToVersion(6, 1, 7601);
  MajorMinorBuildToVersion(11, 0, 0);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  EXPECT_EQ(g_keys_at_dumps.size(), dumps_before);

  SetDumpHook(nullptr);
  SetDumpClockForTesting(nullptr);
}

}  // namespace
}  // namespace base
