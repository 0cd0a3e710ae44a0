#include "base/blocking_call.h"
#include "base/immediate_crash.h"
#include "base/process/process.h"
#include "base/process/process_system_calls.h"
#include "base/system_call_seam.h"

namespace base {
namespace {

constexpr DWORD kTerminateWaitMilliseconds = 60000;

// The real calls of Process::Terminate, as constants the compiler sees
// through (system_call_seam.h).
constexpr ProcessSystemCalls kProcessSystemCalls = {
    .terminate_process = [](auto... a) { return ::TerminateProcess(a...); },
    .wait_for_single_object =
        [](auto... a) { return ::WaitForSingleObject(a...); },
};

// What Process::Terminate calls, and what TerminateProcessWith does.
using DirectCalls = RealCalls<kProcessSystemCalls>;
using TableCalls = GivenCalls<ProcessSystemCalls>;

template <typename Calls>
bool Terminate(HANDLE handle, uint32_t exit_code, bool wait) {
  if (Calls::table().terminate_process(handle, exit_code)) {
    if (wait) {
      ScopedBlockingCall blocking(FROM_HERE);
      Calls::table().wait_for_single_object(handle, kTerminateWaitMilliseconds);
    }
    return true;
  }
  // Terminating fails for a process that is already ending; that counts as
  // success once it has ended.
  ScopedBlockingCall blocking(FROM_HERE);
  return Calls::table().wait_for_single_object(
             handle, kTerminateWaitMilliseconds) == WAIT_OBJECT_0;
}

}  // namespace

namespace internal {

bool TerminateProcessWith(HANDLE process, uint32_t exit_code, bool wait,
                          const ProcessSystemCalls& calls) {
  TableCalls::Use(calls);
  return Terminate<TableCalls>(process, exit_code, wait);
}

}  // namespace internal

Process::Process(HANDLE handle) {
  // Set would quietly drop this pseudo handle (-1) and leave the object invalid, so the check
  // comes first.
  CHECK(handle != ::GetCurrentProcess());
  handle_.Set(handle);
}

bool Process::Terminate(uint32_t exit_code, bool wait) const {
  return base::Terminate<DirectCalls>(handle_.Get(), exit_code, wait);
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
