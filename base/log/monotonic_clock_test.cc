/*
 * Tests the monotonic clock in three steps: whether the performance counter is accepted, how ticks
 * become microseconds, and how the finished clock runs beside std::chrono::steady_clock. The first
 * step reads the reports through StderrCapture and counts dumps with a hook, both of which act on
 * the whole process; the second is plain arithmetic on fixed numbers.
 */
#include "base/log/monotonic_clock.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <thread>

#include "base/log/dump_without_crashing.h"
#include "base/log/logging.h"
#include "base/log/stderr_capture_for_test.h"

namespace base {
namespace {

int g_dumps = 0;
void CountDump() { ++g_dumps; }

TEST(MonotonicClockTest, UnusableCounterIsReportedAndRefused) {
  LoggingSettings settings;
  settings.destinations = kLogToStandardError;
  EXPECT_TRUE(ConfigureLogging(settings));
  SetDumpHook(&CountDump);
  struct Case {
    bool frequency_read;
    int64_t ticks_per_second;
    bool use_counter;
    const char* report;
  };
  // A rate of 1 is the smallest one accepted. A failed read refuses the counter even when the
  // frequency beside it looks usable.
  const Case cases[] = {
      {true, 10000000, true, nullptr},
      {true, 1, true, nullptr},
      {false, 10000000, false, "] Check failed: false. \n"},
      {true, 0, false, "] Check failed: ticks_per_sec.QuadPart > 0. \n"},
      {true, -5, false, "] Check failed: ticks_per_sec.QuadPart > 0. \n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.ticks_per_second);
    // A new capture for each case keeps one case's report out of the next. Finish puts descriptor
    // 2 back before the text is examined.
    StderrCapture capture;
    EXPECT_EQ(UsePerformanceCounter(c.frequency_read,
                                    PerformanceFrequency{c.ticks_per_second}),
              c.use_counter);
    std::string standard_error = capture.Finish();
    // An accepted counter must be silent, so a null report stands for empty output.
    if (!c.report) {
      EXPECT_EQ(standard_error, "");
      continue;
    }
    EXPECT_NE(standard_error.find(":ERROR:base/log/monotonic_clock.cc:"),
              std::string::npos)
        << standard_error;
    EXPECT_TRUE(standard_error.ends_with(c.report)) << standard_error;
  }
  // One dump attempt per check site; the repeat at the second site is
  // throttled.
  EXPECT_EQ(g_dumps, 2);
  SetDumpHook(nullptr);
}

// Exact to the microsecond for the counter rates systems report, up to the
// largest tick count: a rate or scale off by one part in a million shows
// in every large case.
TEST(MonotonicClockTest, TicksBecomeWholeMicroseconds) {
  constexpr int64_t kMaxTicks = INT64_MAX;
  struct Case {
    int64_t ticks_per_second;
    int64_t ticks;
    int64_t microseconds;
  };
  // For 123456789 ticks at 10000000 per second, 12 whole seconds leave 3456789 ticks, or 345678
  // microseconds, together 12345678. Multiplying all ticks by a million first would overflow from
  // the case of 9999999999999 ticks on.
  const Case cases[] = {
      {10000000, 0, 0},
      {10000000, 9, 0},
      {10000000, 10, 1},
      {10000000, 123456789, 12345678},
      {10000000, 9999999999999, 999999999999},
      {10000000, kMaxTicks - 1, 922337203685477580},
      {10000000, kMaxTicks, 922337203685477580},
      {3579545, 123456789, 34489520},
      {3579545, 3579544999999, 999999999999},
      {3579545, kMaxTicks, 2576688388288113658},
      {2648437500, 83521124999999999, 31535999999999},
      {2648437500, kMaxTicks, 3482571152558735},
      {1000000, kMaxTicks, kMaxTicks},
      {1, 999999, 999999000000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message()
                 << c.ticks << " ticks at " << c.ticks_per_second << " Hz");
    EXPECT_EQ(internal::TicksToMicroseconds(c.ticks, c.ticks_per_second),
              c.microseconds);
  }
}

TEST(MonotonicClockTest, NeverGoesBackAndFollowsRealTime) {
  int64_t previous = MonotonicMicroseconds();
  for (int i = 0; i < 100000; ++i) {
    int64_t now = MonotonicMicroseconds();
    // Equal readings are fine, as two calls can fall within the same microsecond.
    ASSERT_GE(now, previous);
    previous = now;
  }
  // The other clock is read first here and last below, so its span encloses the one measured.
  auto wall_start = std::chrono::steady_clock::now();
  int64_t start = MonotonicMicroseconds();
  std::this_thread::sleep_for(std::chrono::milliseconds(30));
  int64_t elapsed = MonotonicMicroseconds() - start;
  auto wall_elapsed = std::chrono::duration_cast<std::chrono::microseconds>(
                          std::chrono::steady_clock::now() - wall_start)
                          .count();
  // Microseconds, not ticks or milliseconds: within 20 ms of another clock.
  EXPECT_GE(elapsed, 25000);
  // Ticks of a 10 MHz counter would give about 300000 here and milliseconds about 30, both far
  // outside the margin.
  EXPECT_NEAR(static_cast<double>(elapsed), static_cast<double>(wall_elapsed),
              20000);
}

}  // namespace
}  // namespace base
