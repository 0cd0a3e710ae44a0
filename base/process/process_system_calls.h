#ifndef BASE_PROCESS_PROCESS_SYSTEM_CALLS_H_
#define BASE_PROCESS_PROCESS_SYSTEM_CALLS_H_

#if !defined(_WIN32)
#error "base/process/process_system_calls.h is for Windows code only"
#endif

#include "base/windows_support.h"

#include <cstdint>

namespace base {

// The system calls of Process::Terminate, as pointers, so that tests can
// choose their results. Process::Terminate makes the real calls directly.
struct ProcessSystemCalls {
  BOOL (*terminate_process)(HANDLE process, UINT exit_code);
  DWORD (*wait_for_single_object)(HANDLE handle, DWORD milliseconds);
};

namespace internal {

// Process::Terminate of the process behind `process`, making its system
// calls through `calls`. For tests, one call at a time.
bool TerminateProcessWith(HANDLE process, uint32_t exit_code, bool wait,
                          const ProcessSystemCalls& calls);

}  // namespace internal
}  // namespace base

#endif  // BASE_PROCESS_PROCESS_SYSTEM_CALLS_H_
