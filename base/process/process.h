#ifndef BASE_PROCESS_PROCESS_H_
#define BASE_PROCESS_PROCESS_H_

#if !defined(_WIN32)
#error "base/process/process.h is for Windows code only"
#endif

#include "base/windows_support.h"

#include <cstdint>

#include "base/handle/owned_handle.h"

namespace base {

// A child process, owned through its process handle. The result of every
// launch; invalid when the launch failed. Movable, not copyable.
class Process {
 public:
  Process() = default;
  // Owns `handle` (stays invalid for null and the pseudo-handle values).
  // The current-process pseudo handle is a broken precondition and ends the
  // process.
  explicit Process(HANDLE handle);

  Process(Process&&) noexcept = default;
  Process& operator=(Process&&) noexcept = default;

  // Returns true when a process handle is held.
  bool IsValid() const { return handle_.IsValid(); }
  // Returns the process handle (null when invalid), keeping ownership.
  HANDLE Handle() const { return handle_.Get(); }
  // Closes the handle; the process becomes invalid.
  void Close() { handle_.Close(); }

  // Ends the process with `exit_code`, waiting up to a minute for it to end
  // when `wait` is set. Returns true when the process was terminated, or
  // could not be but ended by itself within a minute.
  [[nodiscard]] bool Terminate(uint32_t exit_code, bool wait) const;

 private:
  OwnedHandle handle_;
};

// The handles and identifiers that process creation returns. Closes both
// handles when destroyed.
class ProcessInfoHolder {
 public:
  ProcessInfoHolder() = default;
  ProcessInfoHolder(const ProcessInfoHolder&) = delete;
  ProcessInfoHolder& operator=(const ProcessInfoHolder&) = delete;
  ~ProcessInfoHolder();

  // Takes the results of one process creation, closing whatever was held.
  void Set(const PROCESS_INFORMATION& info);

  // Gives up the process handle and returns it; the process identifier
  // becomes zero.
  [[nodiscard]] HANDLE TakeProcessHandle();

  // Returns the held values (null or zero when none).
  HANDLE process_handle() const { return process_handle_.Get(); }
  HANDLE thread_handle() const { return thread_handle_.Get(); }
  DWORD process_id() const { return process_id_; }
  DWORD thread_id() const { return thread_id_; }

 private:
  OwnedHandle process_handle_;
  OwnedHandle thread_handle_;
  DWORD process_id_ = 0;
  DWORD thread_id_ = 0;
};

// Returns the identifier of the process behind `handle`: 0 for a null handle
// (without asking the system) and when the system cannot tell. A handle
// that the system calls invalid ends the process.
uint32_t ProcessIdFromHandle(HANDLE handle);

}  // namespace base

#endif  // BASE_PROCESS_PROCESS_H_
