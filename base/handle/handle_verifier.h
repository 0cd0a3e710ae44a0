#ifndef BASE_HANDLE_HANDLE_VERIFIER_H_
#define BASE_HANDLE_HANDLE_VERIFIER_H_

#if !defined(_WIN32)
#error "base/handle/handle_verifier.h is for Windows code only"
#endif

#include "base/windows_support.h"

#include <cstddef>
#include <cstdint>
#include <unordered_map>

namespace base {
class HandleVerifier;
}  // namespace base

// Exported by name from every executable that links the handle objects.
// Returns this process's verifier, the same pointer on every call; it is
// installed on first use: enabled when the main executable exports
// "GetHandleVerifier" as this very function, the executable's own verifier
// when it exports another one, and a disabled one when it exports none.
extern "C" __declspec(dllexport) base::HandleVerifier* GetHandleVerifier();

namespace base {

// A call stack: return addresses, innermost first.
struct CallStack {
  static constexpr size_t kMaxFrames = 250;
  const void* frames[kMaxFrames] = {};
  size_t count = 0;

  // Returns the caller's stack.
  static CallStack Capture();
};

// The process-wide keeper of handle closing. Every owning handle object
// closes through it, and, when enabled, it can track which owner holds a
// handle so that a stray close of a tracked handle is caught.
//
// Code in other modules of the process reaches the executable's verifier
// through the executable's export "GetHandleVerifier", so the virtual slots
// below are a binary interface: their order never changes and none is added
// in between. There is deliberately no virtual destructor: a verifier is
// never destroyed.
class HandleVerifier {
 public:
  HandleVerifier(const HandleVerifier&) = delete;
  HandleVerifier& operator=(const HandleVerifier&) = delete;

  // Slot 0. Closes `handle`; a failed close ends the process.
  virtual void CloseHandleChecked(HANDLE handle);
  // Slot 1. When enabled, records that `owner` holds `handle`; a handle that
  // is already recorded ends the process.
  virtual void TrackHandle(HANDLE handle, const void* owner,
                           const void* code_address1,
                           const void* code_address2);
  // Slot 2. When enabled, removes the record of `handle`; a handle that is
  // not recorded, or recorded for another owner, ends the process.
  virtual void UntrackHandle(HANDLE handle, const void* owner,
                             const void* code_address1,
                             const void* code_address2);
  // Slot 3. Turns tracking off for good.
  virtual void Disable();
  // Slot 4. When enabled and the thread is not closing a handle through the
  // verifier, ends the process if `handle` is tracked. `operation` names the
  // system call that is about to use the handle.
  virtual void CheckNotTracked(HANDLE handle, uint32_t operation);
  // Slot 5. Returns the load address of the module holding this verifier.
  virtual HMODULE ModuleBase();

  // Returns true while tracking is on.
  bool enabled() const { return enabled_; }

 private:
  friend HandleVerifier* ::GetHandleVerifier();

  struct TrackingRecord {
    const void* owner = nullptr;
    const void* code_address1 = nullptr;
    const void* code_address2 = nullptr;
    CallStack* stack = nullptr;  // Owned.
    DWORD thread_id = 0;
  };

  HandleVerifier(bool enabled, SRWLOCK* lock);
  ~HandleVerifier() = default;

  CallStack creation_stack_;
  bool enabled_;
  SRWLOCK* lock_;
  std::unordered_map<HANDLE, TrackingRecord> map_;
};

}  // namespace base

#endif  // BASE_HANDLE_HANDLE_VERIFIER_H_
