// Runs a program under this process as its debugger until it raises an
// exception, writes a minidump of it there, as Windows Error Reporting
// would on a user's machine, then lets the exception end the program.
// Prints one line:
//   exception CODE at ADDRESS exit CODE
// (hexadecimal, the address as the program saw it), and exits with 0 when
// the dump was written and the program has ended.
//
//   crash_dumper DUMP PROGRAM [ARGUMENTS...]

#include "base/windows_support.h"

#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>

#include "tests/debuggee_win.h"
#include "tests/e2e_support_win.h"

namespace {

void Print(const std::string& text) {
  DWORD written = 0;
  WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), text.data(),
            static_cast<DWORD>(text.size()), &written, nullptr);
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc < 3) {
    Print("usage: crash_dumper DUMP PROGRAM [ARGUMENTS...]\n");
    return 2;
  }
  e2e::Start start;
  start.program = argv[2];
  start.command_text = L"\"" + start.program + L"\"";
  for (int i = 3; i < argc; ++i) {
    start.command_text += L" \"" + std::wstring(argv[i]) + L"\"";
  }
  e2e::Debuggee program;
  if (!program.Launch(start)) {
    Print("crash_dumper: cannot start the program\n");
    return 1;
  }
  const std::optional<EXCEPTION_RECORD> exception = program.RunToException();
  if (!exception) {
    Print("crash_dumper: the program ended without an exception\n");
    return 1;
  }
  // What Windows Error Reporting writes by default: the exception, the
  // threads with their stacks, and the module list.
  const bool written = program.WriteMinidump(argv[1], MiniDumpNormal);
  const std::optional<DWORD> exit_code = program.RunToExit();
  if (!exit_code) {
    Print("crash_dumper: the program did not end after its exception\n");
    return 1;
  }
  char line[160];
  std::snprintf(line, sizeof(line),
                "exception 0x%08lX at 0x%" PRIX64 " exit 0x%08lX\n",
                static_cast<unsigned long>(exception->ExceptionCode),
                static_cast<uint64_t>(
                    reinterpret_cast<uintptr_t>(exception->ExceptionAddress)),
                static_cast<unsigned long>(*exit_code));
  Print(line);
  if (!written) {
    Print("crash_dumper: MiniDumpWriteDump failed\n");
    return 1;
  }
  return 0;
}
