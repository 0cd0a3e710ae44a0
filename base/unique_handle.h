#ifndef BASE_UNIQUE_HANDLE_H_
#define BASE_UNIQUE_HANDLE_H_

#include <utility>

namespace base {

// Owns one resource and releases it exactly once: on destruction or when
// given another one. `Traits` supplies the resource's type and how it is
// checked and released:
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
//
// Each kind of resource is one traits type and a one-line alias.
template <typename Traits>
class UniqueHandle {
 public:
  using Handle = typename Traits::Handle;

  UniqueHandle() = default;
  // Holds `handle` when it is valid. Calls nothing, so the thread's error
  // state stays as the call that produced `handle` left it.
  explicit UniqueHandle(Handle handle)
      : handle_(Traits::IsValid(handle) ? handle : Traits::NullHandle()) {}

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
    if (Traits::IsValid(handle_)) {
      [[maybe_unused]] typename Traits::ErrorKeeper keep_error;
      Close();
    }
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

// The error keeper of resources whose release leaves no error state that a
// caller could read.
class NoErrorStateToKeep {};

}  // namespace base

#endif  // BASE_UNIQUE_HANDLE_H_
