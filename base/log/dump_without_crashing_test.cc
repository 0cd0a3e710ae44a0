/*
 * Checks when DumpWithoutCrashing lets a dump through and what its hook can read meanwhile. The
 * throttling tests install RecordDump as the hook, and those that need exact times also install
 * FakeClock and move g_now by hand. RecordDump copies the crash keys into g_dumps. Hook and clock
 * outlive a single test, so the fixture resets both afterwards, and the running status counts are
 * compared as differences.
 */
#include "base/log/dump_without_crashing.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "base/log/recording_crash_key_sink_for_test.h"

namespace base {
namespace {

// Calls TestCrashKeySink() during static initialization, before any test body runs; the comma
// drops its result and keeps true.
const bool kSinkInstalled = (TestCrashKeySink(), true);

int64_t g_now = 0;
int64_t FakeClock() { return g_now; }

// The file and line keys as the hook saw them.
std::vector<std::string> g_dumps;
void RecordDump() {
  RecordingCrashKeySink& sink = TestCrashKeySink();
  // A key without a value shows up as "-", so a missing one fails the comparison visibly.
  g_dumps.push_back(sink.Value("DumpWithoutCrashing-file").value_or("-") + ":" +
                    sink.Value("DumpWithoutCrashing-line").value_or("-"));
}

// Distinct places; only the code address identifies a place.
const char kSiteA = 0;
const char kSiteB = 0;
const SourceLocation kPlaceA{"A", "base/a_win.cc", 10, &kSiteA};
const SourceLocation kPlaceA2{"A2", "base/other.cc", 99, &kSiteA};
const SourceLocation kPlaceB{"B", "base/b.cc", 20, &kSiteB};

class DumpWithoutCrashingTest : public testing::Test {
 protected:
  void TearDown() override {
    SetDumpHook(nullptr);
    SetDumpClockForTesting(nullptr);
  }
};

TEST_F(DumpWithoutCrashingTest, WithoutAHookNothingIsDumped) {
  SetDumpHook(nullptr);
  DumpStatusCounts before = GetDumpStatusCounts();
  for (int i = 0; i < 3; ++i) {
    // The interval of 0 rules out throttling as the cause of the refusal.
    EXPECT_FALSE(DumpWithoutCrashing(kPlaceA, 0));
  }
  DumpStatusCounts after = GetDumpStatusCounts();
  EXPECT_EQ(after.not_dumped - before.not_dumped, 3);
  EXPECT_EQ(after.dumped, before.dumped);
}

TEST_F(DumpWithoutCrashingTest, ThrottlesPerCodeAddress) {
  SetDumpHook(&RecordDump);
  SetDumpClockForTesting(&FakeClock);
  g_dumps.clear();
  constexpr int64_t kInterval = 1000;
  struct Step {
    int64_t now;
    const SourceLocation* place;
    bool dumped;
  };
  // Times count from the last dump that went through, not from the last attempt: kPlaceA dumps at
  // 5000, is refused at 5999 (999 elapsed), yet passes at 6000. kPlaceB runs on its own time, from
  // 5500 to 6999.
  const Step steps[] = {
      {5000, &kPlaceA, true},
      {5999, &kPlaceA, false},
      // Same code address, other text: still the same place.
      {5500, &kPlaceA2, false},
      {5500, &kPlaceB, true},
      // An interval measured exactly is enough.
      {6000, &kPlaceA, true},
      {6999, &kPlaceB, true},
      {6999, &kPlaceA, false},
      // A clock that went backwards never lets a dump through early.
      {100, &kPlaceA, false},
  };
  DumpStatusCounts before = GetDumpStatusCounts();
  int dumps = 0;
  for (const Step& step : steps) {
    g_now = step.now;
    EXPECT_EQ(DumpWithoutCrashing(*step.place, kInterval), step.dumped)
        << step.now << " " << step.place->function_name;
    dumps += step.dumped;
  }
  DumpStatusCounts after = GetDumpStatusCounts();
  EXPECT_EQ(after.dumped - before.dumped, dumps);
  EXPECT_EQ(after.not_dumped - before.not_dumped,
            static_cast<int64_t>(std::size(steps)) - dumps);
  EXPECT_EQ(g_dumps,
            (std::vector<std::string>{"base/a_win.cc:10", "base/b.cc:20",
                                      "base/a_win.cc:10", "base/b.cc:20"}));
  // The keys hold the place only while the hook runs.
  EXPECT_EQ(TestCrashKeySink().Value("DumpWithoutCrashing-file"), std::nullopt);
  EXPECT_EQ(TestCrashKeySink().Value("DumpWithoutCrashing-line"), std::nullopt);
}

TEST_F(DumpWithoutCrashingTest, ExtremeTimesSaturateInsteadOfWrapping) {
  SetDumpHook(&RecordDump);
  SetDumpClockForTesting(&FakeClock);
  // An address of its own gives this place no earlier dump; being static, it is not reused by
  // another object later.
  static const char site = 0;
  const SourceLocation place{"C", "c.cc", 1, &site};
  g_now = INT64_MIN;
  EXPECT_TRUE(DumpWithoutCrashing(place, INT64_MAX));
  // The true difference exceeds every interval; a wrapped one would be -1.
  g_now = INT64_MAX;
  EXPECT_TRUE(DumpWithoutCrashing(place, INT64_MAX));
  // Going from INT64_MAX back to INT64_MIN, a wrapped difference would be +1 and satisfy the
  // interval of 1.
  g_now = INT64_MIN;
  EXPECT_FALSE(DumpWithoutCrashing(place, 1));
}

TEST_F(DumpWithoutCrashingTest, RealClockThrottlesToo) {
  SetDumpHook(&RecordDump);
  static const char site = 0;
  const SourceLocation place{"D", "d.cc", 1, &site};
  // No test clock is set here, so the second call must fall within the interval by real elapsed
  // time.
  EXPECT_TRUE(DumpWithoutCrashing(place, 86400000000LL));
  EXPECT_FALSE(DumpWithoutCrashing(place, 86400000000LL));
}

}  // namespace
}  // namespace base
