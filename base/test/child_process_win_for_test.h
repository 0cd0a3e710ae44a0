#ifndef BASE_TEST_CHILD_PROCESS_WIN_FOR_TEST_H_
#define BASE_TEST_CHILD_PROCESS_WIN_FOR_TEST_H_

// The one way a Windows test starts a child program of its own and sees
// what it did: its standard output and error on pipes read beside the wait,
// optionally its debug events, its exit code, and a wait that ends on the
// child's end or gives up at the safety limit, saying so.
//
// Under heavy load Wine now and then fails to create a process, or counts
// one that never runs; such a child holds its end of a pipe forever, so the
// pipes are read on threads and the wait is bounded. What Wine did, and not
// the program, is told apart and tried again through RetryUnderLoad, the
// one policy for it, which also counts how often it happened.
//
// The handles here close with ::CloseHandle, not through the handle
// verifier: this runner also runs the verifier's own tests, and a fault
// there must fail those tests, not their runner.

#include "base/windows_support.h"

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "base/test/process_win_for_test.h"
#include "base/test/safety_limit_for_test.h"
#include "base/unique_handle.h"

namespace base::test {

// The exit code that a test gives a child it ends itself.
inline constexpr DWORD kEndedByTestExitCode = 1;

// Kernel handles of the tests, closed with ::CloseHandle.
struct TestHandleTraits {
  using Handle = HANDLE;
  static Handle NullHandle() { return nullptr; }
  static bool IsValid(Handle handle) {
    return handle != nullptr && handle != INVALID_HANDLE_VALUE;
  }
  static void Close(Handle handle) { ::CloseHandle(handle); }
  using ErrorKeeper = LastErrorKeeper;
};
using ScopedHandle = UniqueHandle<TestHandleTraits>;

// Returns `text` for a failure message: ASCII as it is, every other unit
// as '?'.
std::string MessageText(std::wstring_view text);

// Returns "gave up after N ms waiting for <what>", the words of every wait
// that reached its safety limit.
std::string GaveUpMessage(uint32_t limit_ms, std::string_view what);

// Reads a pipe on a thread of its own, from construction on.
class PipeReader {
 public:
  // Takes ownership of `read_end`.
  explicit PipeReader(HANDLE read_end);
  PipeReader(const PipeReader&) = delete;
  PipeReader& operator=(const PipeReader&) = delete;
  ~PipeReader() { static_cast<void>(Finish()); }

  // Returns what was written; the writers must have ended (or closed the
  // pipe) first, so that all of it is in the pipe. The read stops at the
  // pipe's end, or once the pipe is empty while a write end is still open:
  // a process that a writer started may hold a copy (Wine's desktop process,
  // started by the first child that needs it, inherits the child's). Gives
  // up after SafetyLimitMs() (gave_up()) with what came until then.
  const std::string& Finish();
  bool gave_up() const { return gave_up_; }

 private:
  static DWORD WINAPI Read(void* reader);

  ScopedHandle read_end_;
  std::string text_;
  ScopedHandle thread_;
  bool gave_up_ = false;
};

// Waits up to SafetyLimitMs() for `process` to end. Returns false when it
// did not, after ending it, so that the handles it holds close.
[[nodiscard]] bool WaitForChildOrEndIt(HANDLE process);

// The debug events of one program that this process debugs, one at a time:
// the one loop of WaitForDebugEvent and ContinueDebugEvent. Each event is
// continued when the next is asked for: an exception unhandled (as without
// a debugger) unless it is the loader's first breakpoint or the caller
// handled it, everything else handled. The file handles that events carry
// are closed then too.
class DebugEvents {
 public:
  // `process` is the debugged program's handle, which stays the caller's.
  explicit DebugEvents(HANDLE process) : process_(process) {}
  DebugEvents(const DebugEvents&) = delete;
  DebugEvents& operator=(const DebugEvents&) = delete;
  ~DebugEvents() { Continue(); }

  // Continues the pending event, if any, and waits for the next. Returns
  // false when the program has ended (its exit event is continued at once)
  // or when no event came within the safety limit, or the wait failed
  // (timed_out(), trouble()).
  [[nodiscard]] bool Next();
  // The event that Next() returned; it stays pending until the next call.
  const DEBUG_EVENT& event() const { return event_; }
  bool pending() const { return pending_; }
  // Whether the pending event is the loader's breakpoint, the debugger's
  // own (continued as handled unless PassEveryException()).
  bool loader_breakpoint() const { return loader_breakpoint_; }
  // Continues the pending exception as handled: the program goes on as if
  // it had not been raised (a breakpoint of the caller's own).
  void HandleException() { continue_status_ = DBG_CONTINUE; }
  // Passes every exception back unhandled from now on, the loader's
  // breakpoint too.
  void PassEveryException() { pass_every_exception_ = true; }
  // Reads `size` bytes at `address` of the program.
  [[nodiscard]] bool Read(const void* address, void* into, size_t size) const;

  bool ended() const { return ended_; }
  DWORD exit_code() const { return exit_code_; }
  bool timed_out() const { return timed_out_; }
  // Why Next() returned false without the program's end (`what` names the
  // wait), and how many events of other processes came, which only a
  // thread that Wine left attached to another process sees; empty when
  // nothing went wrong.
  std::string trouble(std::string_view what) const;

 private:
  // Continues the pending event, if any, and closes the handles it carried.
  void Continue();

  HANDLE process_;
  DEBUG_EVENT event_ = {};
  bool pending_ = false;
  DWORD continue_status_ = DBG_CONTINUE;
  bool loader_breakpoint_ = false;
  bool loader_breakpoint_seen_ = false;
  bool pass_every_exception_ = false;
  bool ended_ = false;
  bool timed_out_ = false;
  DWORD wait_error_ = 0;
  int other_processes_events_ = 0;
  DWORD exit_code_ = 0;
};

// How to start a child.
struct ChildStart {
  // The file to run; empty: the first item of the command text.
  std::wstring program = {};
  std::wstring command_text = {};
  // Empty: this process's own.
  std::wstring current_directory = {};
  // Started as DEBUG_ONLY_THIS_PROCESS, its debug events collected.
  bool under_debugger = false;
};

// An exception that the debugged child raised.
struct ExceptionSeen {
  DWORD code;
  DWORD flags;
  bool first_chance;
  std::vector<ULONG_PTR> arguments;
};

// What a child did, seen from outside.
struct ChildRun {
  DWORD exit_code = 0;
  std::string standard_output;
  std::string standard_error;
  // Under the debugger: the debug-stream texts as sent (each with its NUL
  // removed), the lengths the events reported (NUL included), and every
  // exception but the loader's breakpoint.
  std::vector<std::string> debug_strings;
  std::vector<DWORD> debug_string_lengths;
  bool debug_strings_wide = false;
  bool debug_strings_terminated = true;
  std::vector<ExceptionSeen> exceptions;
};

// Starts the child once, with both standard streams on pipes, and runs it
// to its end. Returns false, with what went wrong in `trouble` (Wine's
// error, or the wait that gave up), when it did not start or did not end
// within the safety limit; it is ended then.
[[nodiscard]] bool TryRunChild(const ChildStart& start, ChildRun& run,
                               std::string& trouble);

// Runs `attempt` (true when Wine created and ran the process; otherwise it
// says in `trouble` what Wine did) again when it fails, once, with a line
// that names `what` and the trouble: under heavy load Wine now and then
// fails to create or run a process, which says nothing about the program,
// while a fault of the program's own shows in both runs. Returns whether an
// attempt succeeded; the last trouble stays in `trouble`.
[[nodiscard]] bool RetryUnderLoad(
    std::string_view what, const std::function<bool(std::string&)>& attempt,
    std::string& trouble);
// How many runs this test program has run again so far.
int RunsRepeatedUnderLoad();

// TryRunChild through RetryUnderLoad; a child that never ran to its end
// adds a test failure that names its command text and the trouble.
ChildRun RunChild(const ChildStart& start);

}  // namespace base::test

#endif  // BASE_TEST_CHILD_PROCESS_WIN_FOR_TEST_H_
