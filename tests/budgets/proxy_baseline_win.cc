// The floor for the proxy's start-up (tools/startup-benchmark.sh): the calls
// into the system that the proxy makes on its normal path, in the same order,
// with none of the proxy's own work around them. It splits its command text
// with the system's splitter, finds its own folder, starts "orvex.exe" there
// with the foreground permission and exits with 0. Fixed buffers and no library
// code of its own.

#include "base/windows_support.h"

#include "tests/budgets/split_own_command_text_win.h"

namespace {}  // namespace

int WINAPI wWinMain(HINSTANCE, HINSTANCE, wchar_t*, int) {
  baseline::SplitOwnCommandText();

  wchar_t directory[MAX_PATH + 2];
  size_t length = ::GetModuleFileNameW(nullptr, directory, MAX_PATH);
  while (length > 0 && directory[length - 1] != L'\\') --length;
  if (length > 0) --length;
  directory[length] = L'\0';

  STARTUPINFOW own_startup = {};
  own_startup.cb = sizeof(own_startup);
  ::GetStartupInfoW(&own_startup);

  wchar_t command[MAX_PATH + 16];
  size_t command_length = 0;
  command[command_length++] = L'"';
  for (size_t i = 0; i < length; ++i) command[command_length++] = directory[i];
  for (const wchar_t* name = L"\\orvex.exe\""; *name; ++name) {
    command[command_length++] = *name;
  }
  command[command_length] = L'\0';

  STARTUPINFOW startup = {};
  startup.cb = sizeof(startup);
  startup.dwFlags = STARTF_USESHOWWINDOW;
  startup.wShowWindow = SW_SHOWNORMAL;
  PROCESS_INFORMATION process = {};
  if (!::CreateProcessW(nullptr, command, nullptr, nullptr, FALSE, 0, nullptr,
                        directory, &startup, &process)) {
    return 1;
  }
  ::AllowSetForegroundWindow(::GetProcessId(process.hProcess));
  ::CloseHandle(process.hThread);
  ::CloseHandle(process.hProcess);
  return 0;
}
