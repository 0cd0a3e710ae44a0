#ifndef TESTS_DEBUGGEE_WIN_H_
#define TESTS_DEBUGGEE_WIN_H_

// Runs a program under this process as its debugger, so that a test can stop
// it at a chosen place, look into it from outside, and make it call a system
// function, without changing the program.

#include "base/windows_support.h"
#include <dbghelp.h>

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <thread>

#include "base/test/child_process_win_for_test.h"
#include "tests/e2e_support_win.h"

namespace e2e {

class Debuggee {
 public:
  Debuggee() = default;
  Debuggee(const Debuggee&) = delete;
  Debuggee& operator=(const Debuggee&) = delete;
  // Ends the program if it still runs.
  ~Debuggee();

  // Starts the program stopped at its first debug event. Returns false
  // when it cannot be started.
  bool Launch(const Start& start);

  // Lets the program run until its main thread reaches its entry point (the
  // loader has done its work) or `function` of `module` (a lower-case file
  // name such as L"kernelbase.dll"), and leaves it stopped there. Returns
  // false when the program ended first.
  bool RunToEntry();
  bool RunTo(const std::wstring& module, const char* function);

  // While stopped: runs `function` of `module` with one argument in a new
  // thread of the program and returns the thread's exit code. `argument` is
  // copied into the program first, and copied back into `argument` after the
  // call. The stopped thread stays where it is.
  std::optional<DWORD> Call(const std::wstring& module, const char* function,
                            std::string& argument);

  // While stopped at the first instruction of a function: returns its
  // argument at `index` (0 for the first of at most four), from the
  // registers on x64 and from the stack on x86.
  std::optional<uint64_t> Argument(int index);
  // Returns the NUL-terminated UTF-16 text at `address` in the program.
  std::optional<std::wstring> ReadWideText(uint64_t address) const;

  // Returns the full name under which the program's loader lists `module`.
  std::wstring ModuleFileName(const std::wstring& module);

  // Lets the program run, from its entry point on, until it raises an
  // exception, and leaves it stopped there at the first chance; from then
  // on every exception goes back to the program unhandled, as without a
  // debugger. Returns the exception's record, or nothing when the program
  // ended first.
  std::optional<EXCEPTION_RECORD> RunToException();
  // While stopped at that exception: writes a minidump of the program as it
  // is, with the exception and the raising thread's context, to `path`
  // (dbghelp's MiniDumpWriteDump of the kind `type`). Returns false when no
  // dump was written.
  bool WriteMinidump(const std::wstring& path, MINIDUMP_TYPE type);

  // Lets the program run to its end and returns its exit code; nothing when
  // it did not end within the safety limit (or the debugger lost it), so
  // that a lost program never passes for one that exited with 0.
  std::optional<DWORD> RunToExit();
  // Ends the program with `exit_code` and waits until it has gone.
  void Kill(DWORD exit_code);
  // Why the debugger lost the program, if it did (DebugEvents::trouble).
  std::string Trouble() const;

 private:
  // Waits for the next debug event (the pending one goes on) and does its
  // bookkeeping; false when the program has ended (or no event came within
  // the safety limit).
  bool NextEvent();
  // Whether the program is stopped at a debug event.
  bool pending() const;
  // Sets a breakpoint at the address that `address_once_known` gives as soon
  // as it gives one, and handles events until the program stops there.
  bool StopAt(const std::function<const void*()>& address_once_known);
  // Returns the program's address of `function` in `module`, from this
  // process's copy of the same module, or null while it is not loaded.
  const void* RemoteAddress(const std::wstring& module, const char* function);

  PROCESS_INFORMATION process_ = {};
  std::optional<base::test::DebugEvents> events_;
  bool ended_ = false;
  DWORD exit_code_ = 0;
  const void* entry_ = nullptr;
  bool entry_reached_ = false;
  // Load addresses in the program, by lower-case file name.
  std::map<std::wstring, const void*> modules_;
  HANDLE stopped_thread_ = nullptr;
  bool suspended_ = false;
  std::optional<EXCEPTION_RECORD> exception_;
  DWORD exception_thread_id_ = 0;
};

// How a program hands over to the browser, seen by stopping it at its
// CreateProcessW and at its AllowSetForegroundWindow: the application it
// names, the process it lets take the foreground, its exit code and the
// stand-in's record. A field is empty where the program never got there.
struct HandOver {
  std::optional<std::wstring> application;
  std::optional<uint64_t> allowed_process;
  std::optional<DWORD> exit_code;
  std::optional<stand_in::Record> record;
  // What the debugger said when the watch stopped short.
  std::string trouble;
};

// Runs `debug` on a thread of its own and returns what it returns. A
// debugger's events go to the thread that started the program, and under
// load Wine can leave a thread whose creation of a debugged process it
// failed attached to a process that never ran: each debugged run starts
// on a clean thread.
template <typename Debug>
auto OnAThreadOfItsOwn(Debug debug) {
  decltype(debug()) result{};
  std::thread([&] { result = debug(); }).join();
  return result;
}

// Runs `start` under the debugger through both stops to its end, and waits
// for the stand-in's record at `record_path`. A watch that did not see the
// program end or the browser write its record runs once more through
// base::test::RetryUnderLoad: under load Wine now and then loses a process,
// while a program that hands over wrongly does so in both runs.
HandOver WatchHandOver(const Start& start, const std::wstring& record_path);

}  // namespace e2e

#endif  // TESTS_DEBUGGEE_WIN_H_
