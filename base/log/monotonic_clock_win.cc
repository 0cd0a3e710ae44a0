#include "base/windows_support.h"

#include <atomic>

#include "base/log/monotonic_clock.h"

namespace base {
namespace {

// The thread that is choosing the clock on first use, or 0. Reporting an
// unusable counter may read the clock again on the same thread (through a
// dump); that read gets the millisecond clock, which is the choice in that
// case anyway. Only one thread can be choosing (the others wait for the
// static below), so one identifier serves where a thread-local flag would
// bring the run time's thread-local storage emulation into the programs.
std::atomic<DWORD> g_choosing_thread{0};

int64_t MillisecondClockMicroseconds() {
  return static_cast<int64_t>(::GetTickCount64()) * 1000;
}

// Returns the counter's ticks per second, or 0 for the millisecond clock.
int64_t ChooseClock() {
  g_choosing_thread.store(::GetCurrentThreadId(), std::memory_order_relaxed);
  LARGE_INTEGER ticks_per_sec = {};
  bool frequency_read = ::QueryPerformanceFrequency(&ticks_per_sec) != 0;
  bool use_counter = UsePerformanceCounter(
      frequency_read, PerformanceFrequency{ticks_per_sec.QuadPart});
  g_choosing_thread.store(0, std::memory_order_relaxed);
  return use_counter ? ticks_per_sec.QuadPart : 0;
}

}  // namespace

int64_t MonotonicMicroseconds() {
  if (g_choosing_thread.load(std::memory_order_relaxed) ==
      ::GetCurrentThreadId()) {
    return MillisecondClockMicroseconds();
  }
  static const int64_t ticks_per_second = ChooseClock();
  return internal::ReadMonotonicClock(ticks_per_second);
}

namespace internal {

int64_t ReadMonotonicClock(int64_t ticks_per_second) {
  if (ticks_per_second <= 0) return MillisecondClockMicroseconds();
  LARGE_INTEGER now;
  ::QueryPerformanceCounter(&now);
  return TicksToMicroseconds(now.QuadPart, ticks_per_second);
}

}  // namespace internal

}  // namespace base
