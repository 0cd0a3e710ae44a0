#ifndef BASE_HANDLE_OWNED_HANDLE_H_
#define BASE_HANDLE_OWNED_HANDLE_H_

#include <cstdint>

#include "base/unique_handle.h"

#if defined(_WIN32)
#include "base/windows_support.h"
#endif

namespace base {

// Returns true when `value` may be held by an owning handle: it is not null
// and its low 32 bits, read as a signed number, are not one of the
// pseudo-handle values -12 to -1 (-1 is the current process, -2 the current
// thread, and so on).
constexpr bool IsValidHandleValue(uintptr_t value) {
  const int32_t low = static_cast<int32_t>(static_cast<uint32_t>(value));
  return value != 0 && !(low >= -12 && low <= -1);
}

#if defined(_WIN32)

// Kernel object handles (processes, threads, files, jobs, events ...),
// closed through the process's handle verifier: a failed close ends the
// process.
struct KernelHandleTraits {
  using Handle = HANDLE;

  static Handle NullHandle() { return nullptr; }
  static bool IsValid(Handle handle) {
    return IsValidHandleValue(reinterpret_cast<uintptr_t>(handle));
  }
  // Defined beside the verifier (base/handle/owned_handle_win.cc), which
  // every program that owns a kernel handle links.
  static void Close(Handle handle);
  using ErrorKeeper = LastErrorKeeper;
};

// The owner of one kernel handle.
using OwnedHandle = UniqueHandle<KernelHandleTraits>;

#endif  // defined(_WIN32)

}  // namespace base

#endif  // BASE_HANDLE_OWNED_HANDLE_H_
