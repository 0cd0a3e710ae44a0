#include "base/log/monotonic_clock.h"

#include "base/log/check.h"

namespace base {

bool UsePerformanceCounter(bool frequency_read,
                           PerformanceFrequency ticks_per_sec) {
  if (!frequency_read) {
    LOGGED_CHECK_FALSE_UNTIL(138);
    return false;
  }
  LOGGED_CHECK_UNTIL(ticks_per_sec.QuadPart > 0, 138);
  return ticks_per_sec.QuadPart > 0;
}

namespace internal {

int64_t TicksToMicroseconds(int64_t ticks, int64_t ticks_per_second) {
  // Split so that the multiplication cannot overflow for any uptime.
  const int64_t whole_seconds = ticks / ticks_per_second;
  const int64_t remainder = ticks % ticks_per_second;
  return whole_seconds * 1000000 + remainder * 1000000 / ticks_per_second;
}

}  // namespace internal

}  // namespace base
