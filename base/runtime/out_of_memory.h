#ifndef BASE_RUNTIME_OUT_OF_MEMORY_H_
#define BASE_RUNTIME_OUT_OF_MEMORY_H_

#include <cstddef>
#include <cstdint>

#if defined(_WIN32)
struct _MEMORYSTATUSEX;
#endif

namespace base {

// The exception that ends a process whose memory request failed.
inline constexpr uint32_t kOutOfMemoryExceptionCode = 0xE0000008;

// Ends the process without a message: stores `size` where
// LastOutOfMemorySize() finds it, then raises the non-continuable exception
// kOutOfMemoryExceptionCode with the arguments size, page-file total and
// page-file available (both all ones when unknown, each all ones when
// beyond a pointer's range). The program's allocation functions call it
// when a request cannot be met.
[[noreturn]] void TerminateBecauseOutOfMemory(size_t size);

// Returns the size of the request that could not be met, or 0.
size_t LastOutOfMemorySize();

#if defined(_WIN32)
namespace internal {

// TerminateBecauseOutOfMemory, for tests: reads the memory status through
// `memory_status` (the system's GlobalMemoryStatusEx when null).
[[noreturn]] void TerminateBecauseOutOfMemoryWith(
    size_t size, int (*memory_status)(::_MEMORYSTATUSEX* status));

}  // namespace internal
#endif  // defined(_WIN32)

}  // namespace base

#endif  // BASE_RUNTIME_OUT_OF_MEMORY_H_
