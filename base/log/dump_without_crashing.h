#ifndef BASE_LOG_DUMP_WITHOUT_CRASHING_H_
#define BASE_LOG_DUMP_WITHOUT_CRASHING_H_

// A crash report of the running process that lets the process go on. Only a
// crash reporter's DumpHook can write one; without it (the case in both
// programs) nothing is written.

#include <cstdint>

#include "base/source_location.h"

namespace base {

// Writes a dump of the running process and returns.
using DumpHook = void (*)();

// Installs the process-wide dump hook (null removes it).
void SetDumpHook(DumpHook hook);

// Writes a dump through the hook unless one was taken for the same code
// address less than `interval_microseconds` ago. Sets the crash keys
// "DumpWithoutCrashing-file" and "-line" around the dump. Returns whether a
// dump was taken.
[[nodiscard]] bool DumpWithoutCrashing(const SourceLocation& location,
                                       int64_t interval_microseconds);

// Replaces the monotonic clock (microseconds) that the throttle reads; null
// restores the real one.
using MicrosecondClock = int64_t (*)();
void SetDumpClockForTesting(MicrosecondClock clock);

// How often DumpWithoutCrashing reported each status (0 no dump, 1 dump).
struct DumpStatusCounts {
  int64_t not_dumped = 0;
  int64_t dumped = 0;
};
// Returns the counts so far.
DumpStatusCounts GetDumpStatusCounts();

}  // namespace base

#endif  // BASE_LOG_DUMP_WITHOUT_CRASHING_H_
