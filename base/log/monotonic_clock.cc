/*
 * Decides from plain values, without asking the system, so a test can pass in any frequency, zero
 * and negative included.
 */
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

}  // namespace base
