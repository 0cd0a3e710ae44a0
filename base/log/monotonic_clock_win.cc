#include <windows.h>

#include "base/log/monotonic_clock.h"

namespace base {
namespace {

// Set while the first use chooses the clock. Reporting an unusable counter
// may read the clock again on the same thread (through a dump); that read
// gets the millisecond clock, which is the choice in that case anyway.
thread_local bool t_choosing_clock = false;

int64_t MillisecondClockMicroseconds() {
  return static_cast<int64_t>(::GetTickCount64()) * 1000;
}

// Returns the counter's ticks per second, or 0 for the millisecond clock.
int64_t ChooseClock() {
  t_choosing_clock = true;
  LARGE_INTEGER ticks_per_sec = {};
  bool frequency_read = ::QueryPerformanceFrequency(&ticks_per_sec) != 0;
  bool use_counter = UsePerformanceCounter(
      frequency_read, PerformanceFrequency{ticks_per_sec.QuadPart});
  t_choosing_clock = false;
  return use_counter ? ticks_per_sec.QuadPart : 0;
}

}  // namespace

int64_t MonotonicMicroseconds() {
  if (t_choosing_clock) return MillisecondClockMicroseconds();
  static const int64_t ticks_per_second = ChooseClock();
  if (ticks_per_second <= 0) return MillisecondClockMicroseconds();
  LARGE_INTEGER now;
  ::QueryPerformanceCounter(&now);
  // Split so that the multiplication cannot overflow for any uptime.
  int64_t whole_seconds = now.QuadPart / ticks_per_second;
  int64_t remainder = now.QuadPart % ticks_per_second;
  return whole_seconds * 1000000 + remainder * 1000000 / ticks_per_second;
}

}  // namespace base
