#include "base/windows_support.h"
#include <gtest/gtest.h>

#include <cstdint>

#include "base/log/monotonic_clock.h"

namespace base {
namespace {

// The clock reads the performance counter at its own rate: each reading lies
// between the test's own conversions of the counter just before and just
// after it, which no wall clock and no load can blur. A clock that ran slow
// or fast by any fraction drifts out of the bracket as the counter grows.
TEST(MonotonicClockWinTest, ReadsThePerformanceCounterAtItsRate) {
  LARGE_INTEGER frequency = {};
  ASSERT_TRUE(::QueryPerformanceFrequency(&frequency));
  ASSERT_GT(frequency.QuadPart, 0);
  for (int i = 0; i < 1000; ++i) {
    LARGE_INTEGER before = {};
    LARGE_INTEGER after = {};
    ::QueryPerformanceCounter(&before);
    const int64_t now = MonotonicMicroseconds();
    ::QueryPerformanceCounter(&after);
    const int64_t low =
        internal::TicksToMicroseconds(before.QuadPart, frequency.QuadPart);
    const int64_t high =
        internal::TicksToMicroseconds(after.QuadPart, frequency.QuadPart);
    ASSERT_LE(low, now) << "reading " << i;
    ASSERT_LE(now, high) << "reading " << i;
  }
}

// The clock of a counter whose frequency is unusable: the system's
// millisecond count, in microseconds.
TEST(MonotonicClockWinTest, WithoutAUsableCounterReadsTheMillisecondCount) {
  for (const int64_t unusable : {int64_t{0}, int64_t{-1}}) {
    SCOPED_TRACE(unusable);
    for (int i = 0; i < 100; ++i) {
      const int64_t before = static_cast<int64_t>(::GetTickCount64()) * 1000;
      const int64_t now = internal::ReadMonotonicClock(unusable);
      const int64_t after = static_cast<int64_t>(::GetTickCount64()) * 1000;
      ASSERT_LE(before, now) << "reading " << i;
      ASSERT_LE(now, after) << "reading " << i;
      ASSERT_EQ(now % 1000, 0) << "reading " << i;
    }
  }
}

}  // namespace
}  // namespace base
