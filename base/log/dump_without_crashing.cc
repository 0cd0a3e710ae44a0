#include "base/log/dump_without_crashing.h"

#include <atomic>
#include <limits>
#include <map>
#include <string>

#include "base/log/crash_key.h"
#include "base/log/monotonic_clock.h"
#include "base/log/throttle_lock.h"

namespace base {
namespace {

std::atomic<DumpHook> g_dump_hook{nullptr};
std::atomic<MicrosecondClock> g_dump_clock{nullptr};

// The "Stability.DumpWithoutCrashingStatus" samples. Nothing in the
// programs reads them; they are counted so that tests can.
std::atomic<int64_t> g_not_dumped_samples{0};
std::atomic<int64_t> g_dumped_samples{0};

void RecordDumpStatus(bool dumped) {
  (dumped ? g_dumped_samples : g_not_dumped_samples)
      .fetch_add(1, std::memory_order_relaxed);
}

// The time of the last dump per code address, under its lock. Created on
// first use and never destroyed.
struct DumpThrottle {
  internal::ThrottleLock lock;
  std::map<const void*, int64_t> last_dump_time;
};

DumpThrottle& GetDumpThrottle() {
  static DumpThrottle* throttle = new DumpThrottle;
  return *throttle;
}

int64_t SaturatingDifference(int64_t later, int64_t earlier) {
  int64_t difference;
  if (!__builtin_sub_overflow(later, earlier, &difference)) return difference;
  return earlier < 0 ? std::numeric_limits<int64_t>::max()
                     : std::numeric_limits<int64_t>::min();
}

// Returns whether a dump for `code_address` is due at `now`, and if so
// records it as taken.
bool ClaimDump(const void* code_address, int64_t now,
               int64_t interval_microseconds) {
  DumpThrottle& throttle = GetDumpThrottle();
  throttle.lock.Acquire();
  auto entry = throttle.last_dump_time.find(code_address);
  if (entry != throttle.last_dump_time.end() &&
      SaturatingDifference(now, entry->second) < interval_microseconds) {
    throttle.lock.Release();
    return false;
  }
  throttle.last_dump_time[code_address] = now;
  throttle.lock.Release();
  return true;
}

}  // namespace

void SetDumpHook(DumpHook hook) {
  g_dump_hook.store(hook, std::memory_order_release);
}

void SetDumpClockForTesting(MicrosecondClock clock) {
  g_dump_clock.store(clock, std::memory_order_release);
}

DumpStatusCounts GetDumpStatusCounts() {
  return DumpStatusCounts{g_not_dumped_samples.load(), g_dumped_samples.load()};
}

bool DumpWithoutCrashing(const SourceLocation& location,
                         int64_t interval_microseconds) {
  DumpHook hook = g_dump_hook.load(std::memory_order_acquire);
  if (!hook) {
    RecordDumpStatus(false);
    return false;
  }
  // Read before the lock: the clock's first use may itself report through
  // here, and the lock is not recursive.
  MicrosecondClock clock = g_dump_clock.load(std::memory_order_acquire);
  int64_t now = clock ? clock() : MonotonicMicroseconds();
  if (!ClaimDump(location.code_address, now, interval_microseconds)) {
    RecordDumpStatus(false);
    return false;
  }
  {
    ScopedCrashKeyValue file(DumpFileCrashKey(),
                             location.file ? location.file : "");
    ScopedCrashKeyValue line(DumpLineCrashKey(), std::to_string(location.line));
    hook();
    RecordDumpStatus(true);
  }
  return true;
}

}  // namespace base
