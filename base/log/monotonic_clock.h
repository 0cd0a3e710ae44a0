#ifndef BASE_LOG_MONOTONIC_CLOCK_H_
#define BASE_LOG_MONOTONIC_CLOCK_H_

#include <cstdint>

namespace base {

// Returns a monotonic time in microseconds from an arbitrary start. On
// Windows it counts with the performance counter, or in milliseconds when
// the counter's frequency is unusable (decided and reported on first use).
int64_t MonotonicMicroseconds();

// The counter's frequency as the system reports it.
struct PerformanceFrequency {
  int64_t QuadPart = 0;
};

// Returns whether the performance counter can drive the clock, given
// whether its frequency could be read and that frequency. Reports an
// unusable counter with a non-fatal check (an ERROR line and a dump
// attempt).
bool UsePerformanceCounter(bool frequency_read,
                           PerformanceFrequency ticks_per_sec);

namespace internal {

// Returns `ticks` of a counter running at `ticks_per_second` (positive, below
// 2^43) as whole microseconds, rounded down, exact for any non-negative
// `ticks` whose result fits.
int64_t TicksToMicroseconds(int64_t ticks, int64_t ticks_per_second);

#if defined(_WIN32)
// Reads the clock that MonotonicMicroseconds chose: the performance counter
// at `ticks_per_second`, or the millisecond clock when that is 0 or less.
int64_t ReadMonotonicClock(int64_t ticks_per_second);
#endif

}  // namespace internal

}  // namespace base

#endif  // BASE_LOG_MONOTONIC_CLOCK_H_
