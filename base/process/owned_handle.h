#ifndef BASE_PROCESS_OWNED_HANDLE_H_
#define BASE_PROCESS_OWNED_HANDLE_H_

#include <cstdint>
#include <utility>

#if defined(_WIN32)
#include <windows.h>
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

// Owns one handle and closes it exactly once: on destruction or when given
// another one. `Traits` supplies the handle type and how it is checked and
// closed:
//
//   struct Traits {
//     using Handle = ...;
//     static Handle NullHandle();
//     static bool IsValid(Handle handle);
//     static void Close(Handle handle);
//     // Saves the thread's error state on construction and restores it on
//     // destruction, so that replacing a handle does not disturb the error
//     // of the call that just produced the new one.
//     class ErrorKeeper;
//   };
template <typename Traits>
class UniqueHandle {
 public:
  using Handle = typename Traits::Handle;

  UniqueHandle() = default;
  // Holds `handle` when it is valid.
  explicit UniqueHandle(Handle handle) { Set(handle); }

  UniqueHandle(const UniqueHandle&) = delete;
  UniqueHandle& operator=(const UniqueHandle&) = delete;

  UniqueHandle(UniqueHandle&& other) noexcept : handle_(other.Take()) {}
  UniqueHandle& operator=(UniqueHandle&& other) noexcept {
    if (this != &other) Set(other.Take());
    return *this;
  }

  ~UniqueHandle() { Close(); }

  // Returns true when a handle is held.
  bool IsValid() const { return Traits::IsValid(handle_); }

  // Returns the held handle (the null handle when empty), keeping ownership.
  Handle Get() const { return handle_; }

  // Replaces the held handle: closes the old one and holds `handle` when it
  // is valid, else stays empty. Setting the value already held does nothing.
  // The thread's error state is the same afterwards as before.
  void Set(Handle handle) {
    if (handle == handle_) return;
    typename Traits::ErrorKeeper keep_error;
    Close();
    if (Traits::IsValid(handle)) handle_ = handle;
  }

  // Gives up ownership and returns the held handle (the null handle when
  // empty).
  [[nodiscard]] Handle Take() {
    return std::exchange(handle_, Traits::NullHandle());
  }

  // Closes the held handle, if any, and becomes empty.
  void Close() {
    if (Traits::IsValid(handle_)) {
      Traits::Close(std::exchange(handle_, Traits::NullHandle()));
    }
  }

 private:
  Handle handle_ = Traits::NullHandle();
};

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
  static void Close(Handle handle);

  // Keeps the thread's last-error value across the scope.
  class ErrorKeeper {
   public:
    ErrorKeeper() : error_(::GetLastError()) {}
    ErrorKeeper(const ErrorKeeper&) = delete;
    ErrorKeeper& operator=(const ErrorKeeper&) = delete;
    ~ErrorKeeper() { ::SetLastError(error_); }

   private:
    DWORD error_;
  };
};

// The owner of one kernel handle.
using OwnedHandle = UniqueHandle<KernelHandleTraits>;

#endif  // defined(_WIN32)

}  // namespace base

#endif  // BASE_PROCESS_OWNED_HANDLE_H_
