#include "base/windows_support.h"

#include <atomic>
#include <limits>

#include "base/compiler_specific.h"
#include "base/runtime/out_of_memory.h"

namespace base {
namespace {

// Process-wide so that a crash dump shows what was asked for.
std::atomic<size_t> g_out_of_memory_size{0};

// Returns `value`, or all ones when a pointer-sized argument cannot hold it
// (a 32-bit process on a machine with more than 4 GiB of page file): cut
// to its low half, a total could read as less than what is available.
ULONG_PTR PointerSized(DWORDLONG value) {
  return value > std::numeric_limits<ULONG_PTR>::max()
             ? ~ULONG_PTR{0}
             : static_cast<ULONG_PTR>(value);
}

// Ends the process as TerminateBecauseOutOfMemory documents, with the
// memory status read by `memory_status`, or by the system when it is null.
// Inlined into both callers, so that the programs' copy calls the system
// directly.
[[noreturn]] BASE_ALWAYS_INLINE void Terminate(
    size_t size, int (*memory_status)(MEMORYSTATUSEX*)) {
  g_out_of_memory_size.store(size, std::memory_order_relaxed);
  ULONG_PTR page_file_total = ~ULONG_PTR{0};
  ULONG_PTR page_file_available = ~ULONG_PTR{0};
  MEMORYSTATUSEX status = {};
  status.dwLength = sizeof(status);
  if (memory_status ? memory_status(&status)
                    : ::GlobalMemoryStatusEx(&status)) {
    page_file_total = PointerSized(status.ullTotalPageFile);
    page_file_available = PointerSized(status.ullAvailPageFile);
  }
  const ULONG_PTR arguments[3] = {size, page_file_total, page_file_available};
  ::RaiseException(kOutOfMemoryExceptionCode, EXCEPTION_NONCONTINUABLE, 3,
                   arguments);
  // A handler cannot continue a non-continuable exception; end regardless.
  ::TerminateProcess(::GetCurrentProcess(), kOutOfMemoryExceptionCode);
  __builtin_unreachable();
}

}  // namespace

void TerminateBecauseOutOfMemory(size_t size) { Terminate(size, nullptr); }

namespace internal {

void TerminateBecauseOutOfMemoryWith(size_t size,
                                     int (*memory_status)(MEMORYSTATUSEX*)) {
  Terminate(size, memory_status);
}

}  // namespace internal

size_t LastOutOfMemorySize() {
  return g_out_of_memory_size.load(std::memory_order_relaxed);
}

}  // namespace base
