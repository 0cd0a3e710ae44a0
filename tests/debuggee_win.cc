#include "tests/debuggee_win.h"

#include "base/windows_support.h"
#include <psapi.h>

#include <cstdint>
#include <cwctype>
#include <string>

#include "base/test/child_process_win_for_test.h"

namespace e2e {
namespace {

// The map of modules is searched by exact text, so names go in lower-case:
// C:\Windows\System32\KERNELBASE.dll becomes kernelbase.dll. Without a separator npos + 1 wraps to
// 0 and the whole text is kept.
std::wstring LowerBaseName(const std::wstring& path) {
  std::wstring name = path.substr(path.find_last_of(L"\\/") + 1);
  for (wchar_t& unit : name) unit = static_cast<wchar_t>(std::towlower(unit));
  return name;
}

}  // namespace

Debuggee::~Debuggee() {
  if (process_.hProcess && !ended_) Kill(1);
  events_.reset();
  if (stopped_thread_) CloseHandle(stopped_thread_);
  if (process_.hThread) CloseHandle(process_.hThread);
  if (process_.hProcess) CloseHandle(process_.hProcess);
}

bool Debuggee::Launch(const Start& start) {
  STARTUPINFOW startup_info = {};
  startup_info.cb = sizeof(startup_info);
  startup_info.dwFlags = start.startup_flags;
  std::wstring title;
  if (start.title) {
    title = *start.title;
    startup_info.lpTitle = title.data();
  }
  std::wstring command_text = start.command_text;
  DWORD error = 0;
  if (!CreateProcessRetrying(start.program.c_str(), command_text.data(), FALSE,
                             DEBUG_ONLY_THIS_PROCESS, nullptr,
                             start.current_directory.empty()
                                 ? nullptr
                                 : start.current_directory.c_str(),
                             startup_info, process_, error)) {
    return false;
  }
  events_.emplace(process_.hProcess);
  return true;
}

bool Debuggee::NextEvent() {
  if (ended_ || !events_) return false;
  if (!events_->Next()) {
    ended_ = events_->ended();
    exit_code_ = events_->exit_code();
    return false;
  }
  const DEBUG_EVENT& event = events_->event();
  if (event.dwDebugEventCode == CREATE_PROCESS_DEBUG_EVENT) {
    entry_ =
        reinterpret_cast<const void*>(event.u.CreateProcessInfo.lpStartAddress);
  } else if (event.dwDebugEventCode == LOAD_DLL_DEBUG_EVENT &&
             event.u.LoadDll.hFile) {
    // The events close the file handle when they go on.
    wchar_t path[MAX_PATH * 4];
    const DWORD length =
        GetFinalPathNameByHandleW(event.u.LoadDll.hFile, path, MAX_PATH * 4, 0);
    if (length > 0 && length < MAX_PATH * 4) {
      modules_[LowerBaseName(std::wstring(path, length))] =
          event.u.LoadDll.lpBaseOfDll;
    }
  }
  return true;
}

bool Debuggee::pending() const { return events_ && events_->pending(); }

// A function lies equally far from its module's base in both processes. With the local base
// 0x10000000, the function at 0x10001230 and the remote base 0x20000000, the answer is 0x20001230.
// This needs the same module file loaded here too.
const void* Debuggee::RemoteAddress(const std::wstring& module,
                                    const char* function) {
  const auto remote = modules_.find(module);
  HMODULE local = GetModuleHandleW(module.c_str());
  if (remote == modules_.end() || !local) return nullptr;
  const auto* address =
      reinterpret_cast<const char*>(GetProcAddress(local, function));
  if (!address) return nullptr;
  return static_cast<const char*>(remote->second) +
         (address - reinterpret_cast<const char*>(local));
}

bool Debuggee::StopAt(const std::function<const void*()>& address_once_known) {
  const void* breakpoint = nullptr;
  unsigned char saved_byte = 0;
  // Sets the breakpoint once the address is known; false when it cannot.
  const auto arm = [&] {
    breakpoint = address_once_known();
    if (!breakpoint) return true;
    const unsigned char trap = 0xCC;
    if (!ReadProcessMemory(process_.hProcess, breakpoint, &saved_byte, 1,
                           nullptr) ||
        !WriteProcessMemory(process_.hProcess, const_cast<void*>(breakpoint),
                            &trap, 1, nullptr)) {
      return false;
    }
    FlushInstructionCache(process_.hProcess, breakpoint, 1);
    return true;
  };
  // Stopped already (at an earlier stop): a module loaded by then gives its
  // address now, and the program may reach it before its next debug event.
  if (pending() && !ended_ && !arm()) return false;
  while (NextEvent()) {
    if (!breakpoint) {
      if (!arm()) return false;
      continue;
    }
    const DEBUG_EVENT& event = events_->event();
    if (event.dwDebugEventCode != EXCEPTION_DEBUG_EVENT ||
        event.u.Exception.ExceptionRecord.ExceptionCode !=
            EXCEPTION_BREAKPOINT ||
        event.u.Exception.ExceptionRecord.ExceptionAddress != breakpoint) {
      continue;
    }
    // The breakpoint is this debugger's own, not the program's.
    events_->HandleException();
    // Put the code back and run the instruction again when continued.
    WriteProcessMemory(process_.hProcess, const_cast<void*>(breakpoint),
                       &saved_byte, 1, nullptr);
    FlushInstructionCache(process_.hProcess, breakpoint, 1);
    if (stopped_thread_) CloseHandle(stopped_thread_);
    stopped_thread_ = OpenThread(THREAD_ALL_ACCESS, FALSE, event.dwThreadId);
    CONTEXT context = {};
    context.ContextFlags = CONTEXT_CONTROL;
    GetThreadContext(stopped_thread_, &context);
#if defined(ORVEX_ARCH_X64)
    context.Rip = reinterpret_cast<DWORD64>(breakpoint);
#else
    context.Eip = reinterpret_cast<DWORD>(breakpoint);
#endif
    SetThreadContext(stopped_thread_, &context);
    return true;
  }
  return false;
}

bool Debuggee::RunToEntry() {
  entry_reached_ = StopAt([this] { return entry_; });
  return entry_reached_;
}

bool Debuggee::RunTo(const std::wstring& module, const char* function) {
  return StopAt([&] { return RemoteAddress(module, function); });
}

std::optional<DWORD> Debuggee::Call(const std::wstring& module,
                                    const char* function,
                                    std::string& argument) {
  const void* address = RemoteAddress(module, function);
  if (!address || !stopped_thread_ || ended_) return std::nullopt;
  void* remote = VirtualAllocEx(process_.hProcess, nullptr, argument.size() + 1,
                                MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE);
  if (!remote) return std::nullopt;
  WriteProcessMemory(process_.hProcess, remote, argument.data(),
                     argument.size(), nullptr);
  DWORD thread_id = 0;
  HANDLE thread = CreateRemoteThread(
      process_.hProcess, nullptr, 0,
      reinterpret_cast<LPTHREAD_START_ROUTINE>(const_cast<void*>(address)),
      remote, 0, &thread_id);
  if (!thread) return std::nullopt;
  if (!suspended_) {
    SuspendThread(stopped_thread_);
    suspended_ = true;
  }
  std::optional<DWORD> result;
  while (NextEvent()) {
    const DEBUG_EVENT& event = events_->event();
    if (event.dwDebugEventCode == EXIT_THREAD_DEBUG_EVENT &&
        event.dwThreadId == thread_id) {
      result = event.u.ExitThread.dwExitCode;
      break;
    }
  }
  CloseHandle(thread);
  if (result) {
    ReadProcessMemory(process_.hProcess, remote, argument.data(),
                      argument.size(), nullptr);
    VirtualFreeEx(process_.hProcess, remote, 0, MEM_RELEASE);
  }
  return result;
}

std::optional<uint64_t> Debuggee::Argument(int index) {
  if (!stopped_thread_ || ended_ || index < 0 || index > 3) return std::nullopt;
  CONTEXT context = {};
  // Each flag carries the architecture bit as well, which the check below
  // reads as the same operand twice.
  // NOLINTNEXTLINE(misc-redundant-expression)
  context.ContextFlags = CONTEXT_CONTROL | CONTEXT_INTEGER;
  if (!GetThreadContext(stopped_thread_, &context)) return std::nullopt;
#if defined(ORVEX_ARCH_X64)
  const DWORD64 registers[] = {context.Rcx, context.Rdx, context.R8,
                               context.R9};
  return registers[index];
#else
  // Above the return address.
  DWORD value = 0;
  if (!ReadProcessMemory(
          process_.hProcess,
          reinterpret_cast<const void*>(context.Esp + 4 * (index + 1)), &value,
          sizeof(value), nullptr)) {
    return std::nullopt;
  }
  return value;
#endif
}

std::optional<std::wstring> Debuggee::ReadWideText(uint64_t address) const {
  std::wstring text;
  while (text.size() <= 32768) {
    wchar_t unit = 0;
    if (!ReadProcessMemory(
            process_.hProcess,
            reinterpret_cast<const void*>(static_cast<uintptr_t>(address)),
            &unit, sizeof(unit), nullptr)) {
      return std::nullopt;
    }
    if (unit == L'\0') return text;
    text.push_back(unit);
    address += sizeof(unit);
  }
  return std::nullopt;
}

std::wstring Debuggee::ModuleFileName(const std::wstring& module) {
  const auto found = modules_.find(module);
  if (found == modules_.end()) return std::wstring();
  wchar_t name[MAX_PATH * 4];
  const DWORD length = GetModuleFileNameExW(
      process_.hProcess,
      reinterpret_cast<HMODULE>(const_cast<void*>(found->second)), name,
      MAX_PATH * 4);
  return std::wstring(name, length);
}

std::optional<EXCEPTION_RECORD> Debuggee::RunToException() {
  // The loader's own breakpoint comes before the entry point.
  if (!entry_reached_ && !RunToEntry()) return std::nullopt;
  if (suspended_) {
    ResumeThread(stopped_thread_);
    suspended_ = false;
  }
  events_->PassEveryException();
  while (NextEvent()) {
    const DEBUG_EVENT& event = events_->event();
    if (event.dwDebugEventCode != EXCEPTION_DEBUG_EVENT) continue;
    exception_ = event.u.Exception.ExceptionRecord;
    exception_thread_id_ = event.dwThreadId;
    return exception_;
  }
  return std::nullopt;
}

bool Debuggee::WriteMinidump(const std::wstring& path, MINIDUMP_TYPE type) {
  if (!exception_ || ended_ || !pending()) return false;
  HANDLE thread = OpenThread(THREAD_ALL_ACCESS, FALSE, exception_thread_id_);
  if (!thread) return false;
  CONTEXT context = {};
  context.ContextFlags = CONTEXT_FULL;
  const bool have_context = GetThreadContext(thread, &context);
  CloseHandle(thread);
  if (!have_context) return false;
  EXCEPTION_POINTERS pointers = {&*exception_, &context};
  // The pointers are this process's own (ClientPointers false).
  MINIDUMP_EXCEPTION_INFORMATION exception = {exception_thread_id_, &pointers,
                                              FALSE};
  HANDLE file =
      CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                  CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  // Left to itself, Wine's MiniDumpWriteDump opens the process for symbols
  // with its modules, and on x64 then copies the unwind information of
  // every function of every module into the dump, one read at a time (about
  // 10,000 memory ranges, 7 s here). Opened beforehand without its modules,
  // the process gives what Windows writes: the exception, the threads with
  // their stacks, and the module list.
  const bool symbols = SymInitializeW(process_.hProcess, nullptr, FALSE);
  const bool written =
      MiniDumpWriteDump(process_.hProcess, process_.dwProcessId, file, type,
                        &exception, nullptr, nullptr);
  if (symbols) SymCleanup(process_.hProcess);
  CloseHandle(file);
  if (!written) DeleteFileW(path.c_str());
  return written;
}

std::optional<DWORD> Debuggee::RunToExit() {
  if (suspended_) {
    ResumeThread(stopped_thread_);
    suspended_ = false;
  }
  while (NextEvent()) {
  }
  if (!ended_) return std::nullopt;
  return exit_code_;
}

std::string Debuggee::Trouble() const {
  return events_ ? events_->trouble("a debug event of the program")
                 : "the program was not started";
}

void Debuggee::Kill(DWORD exit_code) {
  TerminateProcess(process_.hProcess, exit_code);
  // Termination completes only as its debug events are continued, so they are pumped until the
  // exit event.
  while (NextEvent()) {
  }
}

namespace {

HandOver WatchHandOverOnce(const Start& start,
                           const std::wstring& record_path) {
  HandOver seen;
  Debuggee program;
  if (!program.Launch(start)) return seen;
  if (program.RunTo(L"kernelbase.dll", "CreateProcessW")) {
    const std::optional<uint64_t> application = program.Argument(0);
    if (application.has_value() && *application != 0) {
      seen.application = program.ReadWideText(*application);
    }
    if (program.RunTo(L"user32.dll", "AllowSetForegroundWindow")) {
      seen.allowed_process = program.Argument(0);
      seen.exit_code = program.RunToExit();
      seen.record = AwaitRecord(record_path);
    }
  }
  seen.trouble = program.Trouble();
  return seen;
}

}  // namespace

HandOver WatchHandOver(const Start& start, const std::wstring& record_path) {
  HandOver seen;
  std::string trouble;
  // When both watches fell short, the last is the caller's to check: its
  // failures show how far the program got.
  static_cast<void>(base::test::RetryUnderLoad(
      "watched run of " + base::test::MessageText(start.command_text),
      [&](std::string& attempt_trouble) {
        DeleteFileW(record_path.c_str());
        seen = OnAThreadOfItsOwn(
            [&] { return WatchHandOverOnce(start, record_path); });
        if (seen.exit_code && seen.record) return true;
        attempt_trouble = seen.exit_code ? "it ended but no browser record came"
                                         : "the watch stopped before its exit";
        if (!seen.trouble.empty()) attempt_trouble += " (" + seen.trouble + ")";
        return false;
      },
      trouble));
  return seen;
}

}  // namespace e2e
