/*
 * Runs a child process to its end while collecting its output, its debug events and its exit code,
 * with waits that are bounded by the safety limit. RunChild wraps TryRunChild in the retry policy;
 * TryRunChild starts the child, reads both pipes on threads, drains the debug events if asked,
 * waits for the process, and only then finishes the readers. That order matters: a reader's Finish
 * relies on the child having ended. Trouble travels upwards as text, and the first cause found is
 * the one kept.
 */
#include "base/test/child_process_win_for_test.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>

namespace base::test {
namespace {

// At most this many attempts of one run: the first and one more.
constexpr int kAttemptsUnderLoad = 2;

// Atomic, so that attempts on different threads can count; defined before the report object below,
// whose destructor reads it.
std::atomic<int> runs_repeated{0};

// Says at the end of the test program how often Wine's trouble made a run
// repeat, so that a rate that grows shows before it fails a test.
struct RepeatedRunsReport {
  ~RepeatedRunsReport() {
    if (runs_repeated > 0) {
      std::printf("runs repeated after Wine failed to create or run them: %d\n",
                  runs_repeated.load());
    }
  }
} repeated_runs_report;

// One pipe whose write end the child inherits and whose read end stays
// here, read by a PipeReader.
struct Pipe {
  ScopedHandle write_end;
  // Not closed by Pipe: whoever makes a Pipe must hand this to a PipeReader, which owns it from
  // then on.
  HANDLE read_end = nullptr;

  Pipe() {
    // Makes both ends inheritable; the read end is then taken out again, so that the child does
    // not hold a copy of it.
    SECURITY_ATTRIBUTES inheritable = {sizeof(inheritable), nullptr, TRUE};
    HANDLE write = nullptr;
    EXPECT_TRUE(::CreatePipe(&read_end, &write, &inheritable, 0));
    write_end.Set(write);
    ::SetHandleInformation(read_end, HANDLE_FLAG_INHERIT, 0);
  }
};

// Collects the debug events of `process` until it ends, into `run`.
// Returns false, with `trouble` set, when an event did not come in time.
bool CollectDebugEvents(HANDLE process, ChildRun& run, std::string& trouble) {
  // Must run on the thread that started the child, since Windows delivers debug events to that
  // thread alone.
  DebugEvents events(process);
  while (events.Next()) {
    const DEBUG_EVENT& event = events.event();
    if (event.dwDebugEventCode == OUTPUT_DEBUG_STRING_EVENT) {
      const OUTPUT_DEBUG_STRING_INFO& info = event.u.DebugString;
      // The reported length counts the NUL: "hi" arrives as length 3, three bytes are read, and
      // removing the last leaves "hi", while 3 is what gets recorded.
      std::string text(info.nDebugStringLength, '\0');
      if (!events.Read(info.lpDebugStringData, text.data(), text.size())) {
        text.clear();
      }
      run.debug_strings_wide |= info.fUnicode != 0;
      // A failed read was cleared to an empty text, so it also counts as unterminated, and still
      // adds an entry to keep both vectors in step.
      if (text.empty() || text.back() != '\0') {
        run.debug_strings_terminated = false;
      } else {
        text.pop_back();
      }
      run.debug_strings.push_back(text);
      run.debug_string_lengths.push_back(info.nDebugStringLength);
    } else if (event.dwDebugEventCode == EXCEPTION_DEBUG_EVENT &&
               !events.loader_breakpoint()) {
      const EXCEPTION_RECORD& record = event.u.Exception.ExceptionRecord;
      run.exceptions.push_back(
          {record.ExceptionCode, record.ExceptionFlags,
           event.u.Exception.dwFirstChance != 0,
           std::vector<ULONG_PTR>(
               record.ExceptionInformation,
               record.ExceptionInformation + record.NumberParameters)});
    }
  }
  if (events.ended()) return true;
  // Detached, the child ends without another event to answer.
  ::TerminateProcess(process, kEndedByTestExitCode);
  ::DebugActiveProcessStop(::GetProcessId(process));
  trouble = events.trouble("a debug event of the child");
  return false;
}

}  // namespace

std::string MessageText(std::wstring_view text) {
  std::string narrow;
  for (wchar_t unit : text) {
    narrow += unit < 0x80 ? static_cast<char>(unit) : '?';
  }
  return narrow;
}

std::string GaveUpMessage(uint32_t limit_ms, std::string_view what) {
  return "gave up after " + std::to_string(limit_ms) + " ms waiting for " +
         std::string(what);
}

// The thread starts inside the initialiser list, so read_end_ and text_ must be declared before
// thread_: Read uses both at once.
PipeReader::PipeReader(HANDLE read_end)
    : read_end_(read_end),
      thread_(::CreateThread(nullptr, 0, &PipeReader::Read, this, 0, nullptr)) {
}

DWORD WINAPI PipeReader::Read(void* reader) {
  auto* self = static_cast<PipeReader*>(reader);
  char buffer[4096];
  DWORD read = 0;
  // Ends when the last write end closes, when Finish cancels the read, or on a read of zero bytes.
  // text_ has no lock; Finish returns it only once this thread has ended.
  while (::ReadFile(self->read_end_.Get(), buffer, sizeof(buffer), &read,
                    nullptr) &&
         read) {
    self->text_.append(buffer, read);
  }
  return 0;
}

const std::string& PipeReader::Finish() {
  // The handle is closed at the end of the first call, so later ones, such as the destructor's,
  // just return the stored text.
  if (!thread_.IsValid()) return text_;
  const uint64_t start = ::GetTickCount64();
  while (::WaitForSingleObject(thread_.Get(), 1) == WAIT_TIMEOUT) {
    if (::GetTickCount64() - start >= SafetyLimitMs()) {
      // The thread uses this object, which must not go while it runs.
      ::TerminateThread(thread_.Get(), 1);
      ::WaitForSingleObject(thread_.Get(), INFINITE);
      gave_up_ = true;
      break;
    }
    // A read that waits on an empty pipe waits for a writer that is not the
    // child; cancelling it ends the thread. Between reads it finds nothing
    // to cancel, and the next turn tries again.
    DWORD available = 0;
    // Cancels only when the pipe is empty, so text still waiting there is not lost. If the peek
    // fails, as on a broken pipe, the pending read fails by itself.
    if (::PeekNamedPipe(read_end_.Get(), nullptr, 0, nullptr, &available,
                        nullptr) &&
        available == 0) {
      ::CancelSynchronousIo(thread_.Get());
    }
  }
  thread_.Close();
  read_end_.Close();
  return text_;
}

bool WaitForChildOrEndIt(HANDLE process) {
  // Any result but a signalled handle, a failed wait included, ends the child and returns false.
  if (::WaitForSingleObject(process, SafetyLimitMs()) == WAIT_OBJECT_0) {
    return true;
  }
  ::TerminateProcess(process, kEndedByTestExitCode);
  ::WaitForSingleObject(process, SafetyLimitMs());
  return false;
}

bool DebugEvents::Next() {
  // The program stays stopped until its last event is answered, so waiting first would run into
  // the limit.
  Continue();
  // After the exit event nothing more would come; returning here avoids a full wait.
  if (ended_) return false;
  if (!::WaitForDebugEvent(&event_, SafetyLimitMs())) {
    timed_out_ = true;
    wait_error_ = ::GetLastError();
    return false;
  }
  pending_ = true;
  // Only this process's events should come (DEBUG_ONLY_THIS_PROCESS); any
  // other is counted, so that a run that went wrong says so.
  if (event_.dwProcessId != ::GetProcessId(process_)) {
    ++other_processes_events_;
  }
  continue_status_ = DBG_CONTINUE;
  loader_breakpoint_ = false;
  switch (event_.dwDebugEventCode) {
    case EXCEPTION_DEBUG_EVENT: {
      // Only the first breakpoint counts as the loader's; a later one is the program's own and
      // goes back unhandled, unless the caller calls HandleException before the next call.
      const bool loader_breakpoint =
          !loader_breakpoint_seen_ &&
          event_.u.Exception.ExceptionRecord.ExceptionCode ==
              EXCEPTION_BREAKPOINT;
      loader_breakpoint_ = loader_breakpoint;
      if (loader_breakpoint) loader_breakpoint_seen_ = true;
      if (!loader_breakpoint || pass_every_exception_) {
        continue_status_ = DBG_EXCEPTION_NOT_HANDLED;
      }
      break;
    }
    case EXIT_PROCESS_DEBUG_EVENT:
      exit_code_ = event_.u.ExitProcess.dwExitCode;
      ended_ = true;
      // The process cannot finish exiting until this event is answered, and a caller may wait on
      // its handle next.
      Continue();
      return false;
  }
  return true;
}

std::string DebugEvents::trouble(std::string_view what) const {
  std::string text;
  if (timed_out_) {
    // WaitForDebugEvent reports a time-out as this error; any other code means that the wait
    // itself failed.
    text = wait_error_ == ERROR_SEM_TIMEOUT
               ? GaveUpMessage(SafetyLimitMs(), what)
               : "WaitForDebugEvent failed with error " +
                     std::to_string(wait_error_) + " waiting for " +
                     std::string(what);
  }
  if (other_processes_events_ > 0) {
    text += (text.empty() ? "" : "; ") +
            std::to_string(other_processes_events_) +
            " debug events of other processes";
  }
  return text;
}

void DebugEvents::Continue() {
  if (!pending_) return;
  // Cleared first, so that the calls from Next, the exit event and the destructor answer an event
  // once. The file handles closed below belong to the debugger; the system closes the event's
  // process and thread handles itself.
  pending_ = false;
  if (event_.dwDebugEventCode == CREATE_PROCESS_DEBUG_EVENT &&
      event_.u.CreateProcessInfo.hFile) {
    ::CloseHandle(event_.u.CreateProcessInfo.hFile);
  } else if (event_.dwDebugEventCode == LOAD_DLL_DEBUG_EVENT &&
             event_.u.LoadDll.hFile) {
    ::CloseHandle(event_.u.LoadDll.hFile);
  }
  ::ContinueDebugEvent(event_.dwProcessId, event_.dwThreadId, continue_status_);
}

bool DebugEvents::Read(const void* address, void* into, size_t size) const {
  SIZE_T copied = 0;
  // A partial copy counts as failure.
  return ::ReadProcessMemory(process_, address, into, size, &copied) &&
         copied == size;
}

bool TryRunChild(const ChildStart& start, ChildRun& run, std::string& trouble) {
  Pipe output;
  Pipe error;
  STARTUPINFOW startup = {};
  startup.cb = sizeof(startup);
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdOutput = output.write_end.Get();
  startup.hStdError = error.write_end.Get();
  PROCESS_INFORMATION process = {};
  // CreateProcessW may write into the command line, so it gets a copy of its own.
  std::wstring command_text = start.command_text;
  const bool started = ::CreateProcessW(
      start.program.empty() ? nullptr : start.program.c_str(),
      command_text.data(), nullptr, nullptr, TRUE,
      start.under_debugger ? DEBUG_ONLY_THIS_PROCESS : 0, nullptr,
      start.current_directory.empty() ? nullptr
                                      : start.current_directory.c_str(),
      &startup, &process);
  // Read before the closes below, which could change the last error.
  const DWORD start_error = ::GetLastError();
  // While this process kept a write end open, the readers would not see the end of the pipe after
  // the child closed its own.
  output.write_end.Close();
  error.write_end.Close();
  // Reading starts before the wait: a child that fills a pipe's buffer blocks until someone reads,
  // and would never end.
  PipeReader standard_output(output.read_end);
  PipeReader standard_error(error.read_end);
  if (!started) {
    trouble = "CreateProcessW failed with error " + std::to_string(start_error);
    return false;
  }
  const ScopedHandle process_handle(process.hProcess);
  const ScopedHandle thread_handle(process.hThread);

  bool ended = !start.under_debugger ||
               CollectDebugEvents(process.hProcess, run, trouble);
  // The wait comes first in the condition so that it happens even after debug trouble; `ended`
  // then keeps the earlier trouble from being overwritten.
  if (!WaitForChildOrEndIt(process.hProcess) && ended) {
    trouble = GaveUpMessage(SafetyLimitMs(), "the child to end");
    ended = false;
  }
  run.standard_output = standard_output.Finish();
  run.standard_error = standard_error.Finish();
  if ((standard_output.gave_up() || standard_error.gave_up()) && ended) {
    trouble = GaveUpMessage(SafetyLimitMs(), "the child's pipes to empty");
    ended = false;
  }
  ::GetExitCodeProcess(process.hProcess, &run.exit_code);
  return ended;
}

bool RetryUnderLoad(std::string_view what,
                    const std::function<bool(std::string&)>& attempt,
                    std::string& trouble) {
  // With a limit of 2, a first failure is counted and repeated, and a second returns false
  // uncounted, so one call adds at most 1 to runs_repeated.
  for (int attempts = 1;; ++attempts) {
    trouble.clear();
    if (attempt(trouble)) return true;
    if (attempts == kAttemptsUnderLoad) return false;
    ++runs_repeated;
    std::printf("%.*s: %s; Wine under load? running it once more\n",
                static_cast<int>(what.size()), what.data(), trouble.c_str());
    std::fflush(stdout);
    ::Sleep(50);
  }
}

int RunsRepeatedUnderLoad() { return runs_repeated; }

ChildRun RunChild(const ChildStart& start) {
  const std::string what = MessageText(start.command_text);
  ChildRun run;
  std::string trouble;
  if (!RetryUnderLoad(
          what,
          [&](std::string& attempt_trouble) {
            // TryRunChild appends to the run, so without a fresh one the debug strings and
            // exceptions of a failed attempt would remain in the next.
            run = ChildRun();
            return TryRunChild(start, run, attempt_trouble);
          },
          trouble)) {
    // Does not stop the test: the caller still gets what the last attempt collected.
    ADD_FAILURE() << what << ": " << trouble << " (exit code " << run.exit_code
                  << ")";
  }
  return run;
}

}  // namespace base::test
