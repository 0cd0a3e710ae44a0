// The child of child_process_win_test. "spawn": starts a copy of itself with
// "hold", which inherits this process's standard handles, writes
// "holder <process id>" and exits; "hold": waits a minute, holding its
// parent's pipes open, as Wine's desktop process does when a child starts
// it. A run that waited for the pipes' end would end with the holder, which
// the test sees.

#include "base/windows_support.h"

#include <cstdio>
#include <string>

int wmain(int argc, wchar_t** argv) {
  const std::wstring mode = argc > 1 ? argv[1] : L"";
  if (mode == L"hold") {
    ::Sleep(60 * 1000);
    return 0;
  }
  if (mode != L"spawn") return 2;
  std::wstring command_text = L"\"" + std::wstring(argv[0]) + L"\" hold";
  STARTUPINFOW startup = {};
  startup.cb = sizeof(startup);
  PROCESS_INFORMATION holder = {};
  if (!::CreateProcessW(nullptr, command_text.data(), nullptr, nullptr, TRUE, 0,
                        nullptr, nullptr, &startup, &holder)) {
    return 3;
  }
  char line[32];
  const int length =
      std::snprintf(line, sizeof(line), "holder %lu\n",
                    static_cast<unsigned long>(holder.dwProcessId));
  DWORD written = 0;
  ::WriteFile(::GetStdHandle(STD_OUTPUT_HANDLE), line,
              static_cast<DWORD>(length), &written, nullptr);
  return 0;
}
