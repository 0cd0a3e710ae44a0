/*
 * Ends child processes, holds the results of process creation and looks up process identifiers
 * through Win32 calls. Handles are closed through OwnedHandle, while the current-process pseudo
 * handle given to Process, or an invalid one given to ProcessIdFromHandle, ends the calling
 * process.
 */
#include "base/blocking_call.h"
#include "base/immediate_crash.h"
#include "base/process/process.h"

namespace base {
namespace {

constexpr DWORD kTerminateWaitMilliseconds = 60000;

}  // namespace

Process::Process(HANDLE handle) {
  // Set would quietly drop this pseudo handle (-1) and leave the object invalid, so the check
  // comes first.
  CHECK(handle != ::GetCurrentProcess());
  handle_.Set(handle);
}

bool Process::Terminate(uint32_t exit_code, bool wait) const {
  const HANDLE handle = handle_.Get();
  if (::TerminateProcess(handle, exit_code)) {
    if (wait) {
      ScopedBlockingCall blocking(FROM_HERE);
      ::WaitForSingleObject(handle, kTerminateWaitMilliseconds);
    }
    return true;
  }
  // Terminating fails for a process that is already ending; that counts as
  // success once it has ended.
  ScopedBlockingCall blocking(FROM_HERE);
  // A timeout or a failed wait gives false. This wait happens even when `wait` is false, so the
  // call can block for a minute.
  return ::WaitForSingleObject(handle, kTerminateWaitMilliseconds) ==
         WAIT_OBJECT_0;
}

ProcessInfoHolder::~ProcessInfoHolder() {
  process_handle_.Close();
  thread_handle_.Close();
  process_id_ = 0;
  thread_id_ = 0;
}

void ProcessInfoHolder::Set(const PROCESS_INFORMATION& info) {
  if (process_handle_.IsValid() || thread_handle_.IsValid() || process_id_ ||
      thread_id_) {
    process_handle_.Close();
    thread_handle_.Close();
    process_id_ = 0;
    thread_id_ = 0;
  }
  process_handle_.Set(info.hProcess);
  thread_handle_.Set(info.hThread);
  process_id_ = info.dwProcessId;
  thread_id_ = info.dwThreadId;
}

// The thread handle and thread identifier stay with the holder.
HANDLE ProcessInfoHolder::TakeProcessHandle() {
  process_id_ = 0;
  return process_handle_.Take();
}

uint32_t ProcessIdFromHandle(HANDLE handle) {
  if (!handle) return 0;
  const DWORD id = ::GetProcessId(handle);
  if (id != 0) return id;
  if (::GetLastError() == ERROR_INVALID_HANDLE) ImmediateCrash();
  return 0;
}

}  // namespace base
