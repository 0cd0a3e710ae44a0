/*
 * Folds the seconds and nanoseconds of CLOCK_MONOTONIC into whole microseconds, dropping the
 * fraction.
 */
#include <time.h>

#include "base/log/monotonic_clock.h"

namespace base {

int64_t MonotonicMicroseconds() {
  timespec now;
  ::clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<int64_t>(now.tv_sec) * 1000000 + now.tv_nsec / 1000;
}

}  // namespace base
