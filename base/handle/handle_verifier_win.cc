#include <atomic>
#include <cstring>

#include "base/compiler_specific.h"
#include "base/handle/handle_verifier.h"
#include "base/immediate_crash.h"

namespace base {
namespace {

INIT_ONCE g_lock_once = INIT_ONCE_STATIC_INIT;
SRWLOCK* g_lock = nullptr;

// A thread-local flag, non-null while this thread closes a handle through
// the verifier, so that the check on the handle's use by the close itself
// does not fire. A system slot rather than thread_local: the run time
// emulates thread_local with a thread library that the programs would
// otherwise not link.
INIT_ONCE g_closing_slot_once = INIT_ONCE_STATIC_INIT;
DWORD g_closing_slot = TLS_OUT_OF_INDEXES;

std::atomic<HandleVerifier*> g_verifier{nullptr};

BOOL CALLBACK CreateLock(INIT_ONCE*, void*, void**) {
  g_lock = new SRWLOCK;
  ::InitializeSRWLock(g_lock);
  return TRUE;
}

// Returns the one lock that guards installation and tracking.
SRWLOCK* VerifierLock() {
  ::InitOnceExecuteOnce(&g_lock_once, &CreateLock, nullptr, nullptr);
  return g_lock;
}

BOOL CALLBACK CreateClosingSlot(INIT_ONCE*, void*, void**) {
  g_closing_slot = ::TlsAlloc();
  if (g_closing_slot == TLS_OUT_OF_INDEXES) ImmediateCrash();
  return TRUE;
}

DWORD ClosingSlot() {
  ::InitOnceExecuteOnce(&g_closing_slot_once, &CreateClosingSlot, nullptr,
                        nullptr);
  return g_closing_slot;
}

// Both keep the thread's last error, which reading a slot would clear.
bool ClosingHandleOnThisThread() {
  const DWORD last_error = ::GetLastError();
  const bool closing = ::TlsGetValue(ClosingSlot()) != nullptr;
  ::SetLastError(last_error);
  return closing;
}

void SetClosingHandleOnThisThread(bool closing) {
  const DWORD last_error = ::GetLastError();
  ::TlsSetValue(ClosingSlot(), closing ? reinterpret_cast<void*>(1) : nullptr);
  ::SetLastError(last_error);
}

class ScopedExclusiveLock {
 public:
  explicit ScopedExclusiveLock(SRWLOCK* lock) : lock_(lock) {
    ::AcquireSRWLockExclusive(lock_);
  }
  ScopedExclusiveLock(const ScopedExclusiveLock&) = delete;
  ScopedExclusiveLock& operator=(const ScopedExclusiveLock&) = delete;
  ~ScopedExclusiveLock() { ::ReleaseSRWLockExclusive(lock_); }

 private:
  SRWLOCK* lock_;
};

// Ends the process with the given stacks copied into this frame, so that a
// crash dump shows where the verifier was made and where the handle was
// tracked.
[[noreturn]] __attribute__((noinline)) void CrashWithStacks(
    const CallStack& creation_stack, const CallStack* tracking_stack) {
  const void* creation_frames[CallStack::kMaxFrames];
  const void* tracking_frames[CallStack::kMaxFrames] = {};
  std::memcpy(creation_frames, creation_stack.frames, sizeof(creation_frames));
  if (tracking_stack) {
    std::memcpy(tracking_frames, tracking_stack->frames,
                sizeof(tracking_frames));
  }
  KeepInMemory(creation_frames);
  KeepInMemory(tracking_frames);
  ImmediateCrash();
}

using GetHandleVerifierFunction = HandleVerifier* (*)();

}  // namespace

CallStack CallStack::Capture() {
  CallStack stack;
  stack.count = ::RtlCaptureStackBackTrace(
      1, kMaxFrames, const_cast<void**>(stack.frames), nullptr);
  return stack;
}

HandleVerifier::HandleVerifier(bool enabled, SRWLOCK* lock)
    : creation_stack_(CallStack::Capture()), enabled_(enabled), lock_(lock) {}

void HandleVerifier::CloseHandleChecked(HANDLE handle) {
  if (!enabled_) {
    if (!::CloseHandle(handle)) ImmediateCrash();
    return;
  }
  const bool was_closing = ClosingHandleOnThisThread();
  SetClosingHandleOnThisThread(true);
  if (!::CloseHandle(handle)) ImmediateCrash();
  SetClosingHandleOnThisThread(was_closing);
}

void HandleVerifier::TrackHandle(HANDLE handle, const void* owner,
                                 const void* code_address1,
                                 const void* code_address2) {
  if (!enabled_) return;
  CallStack* stack = new CallStack(CallStack::Capture());
  ScopedExclusiveLock lock(lock_);
  const auto [record, inserted] = map_.try_emplace(
      handle, TrackingRecord{owner, code_address1, code_address2, stack,
                             ::GetCurrentThreadId()});
  if (!inserted) CrashWithStacks(creation_stack_, record->second.stack);
}

void HandleVerifier::UntrackHandle(HANDLE handle, const void* owner,
                                   const void* code_address1,
                                   const void* code_address2) {
  if (!enabled_) return;
  CallStack* stack = nullptr;
  {
    ScopedExclusiveLock lock(lock_);
    const auto record = map_.find(handle);
    if (record == map_.end()) CrashWithStacks(creation_stack_, nullptr);
    if (record->second.owner != owner) {
      CrashWithStacks(creation_stack_, record->second.stack);
    }
    stack = record->second.stack;
    map_.erase(record);
  }
  delete stack;
}

void HandleVerifier::Disable() { enabled_ = false; }

void HandleVerifier::CheckNotTracked(HANDLE handle, uint32_t operation) {
  if (!enabled_ || ClosingHandleOnThisThread()) return;
  ScopedExclusiveLock lock(lock_);
  const auto record = map_.find(handle);
  if (record != map_.end()) {
    CrashWithStacks(creation_stack_, record->second.stack);
  }
}

HMODULE HandleVerifier::ModuleBase() {
  HMODULE module = nullptr;
  ::GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS |
                           GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                       reinterpret_cast<LPCWSTR>(&g_verifier), &module);
  return module;
}

}  // namespace base

extern "C" base::HandleVerifier* GetHandleVerifier() {
  using base::HandleVerifier;
  if (HandleVerifier* installed =
          base::g_verifier.load(std::memory_order_acquire)) {
    return installed;
  }

  // The executable decides: its export is either this function (the verifier
  // lives here and is enabled), another module's (use that one, so that the
  // whole process shares one verifier), or missing (nothing to verify with).
  const auto exported =
      reinterpret_cast<base::GetHandleVerifierFunction>(reinterpret_cast<void*>(
          ::GetProcAddress(::GetModuleHandleW(nullptr), "GetHandleVerifier")));
  HandleVerifier* supplied = nullptr;
  bool enabled = false;
  if (exported == &GetHandleVerifier) {
    enabled = true;
  } else if (exported) {
    supplied = exported();
  }

  SRWLOCK* lock = base::VerifierLock();
  base::ScopedExclusiveLock hold(lock);
  HandleVerifier* installed = base::g_verifier.load(std::memory_order_relaxed);
  if (!installed) {
    installed = supplied ? supplied : new HandleVerifier(enabled, lock);
    base::g_verifier.store(installed, std::memory_order_release);
  }
  return installed;
}
