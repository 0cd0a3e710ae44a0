// The program that launch tests start. It writes what it was given to the
// report file named by its --report=PATH argument, as UTF-16 lines
// "key=value":
//   cwd, flags (start-up flags), show (show command), desktop, command,
//   injob (0 or 1), handle (for each --handle=VALUE:NAME, "VALUE:1" when the
//   handle value is open here and refers to the event NAME, else "VALUE:0"),
//   env (one line per environment text).
// Other arguments: --sleep=MS before writing, --exit=N as exit code,
// --stdout=TEXT and --stderr=TEXT written to the standard output and error
// handles, --stdin to report as "stdin" what the standard input handle holds
// (up to 64 bytes).
#include "base/windows_support.h"

#include <cstdint>
#include <cwchar>
#include <string>

namespace {

using CompareFunction = BOOL(WINAPI*)(HANDLE, HANDLE);

bool HasPrefix(const wchar_t* text, const wchar_t* prefix,
               const wchar_t** rest) {
  const size_t length = wcslen(prefix);
  if (wcsncmp(text, prefix, length) != 0) return false;
  *rest = text + length;
  return true;
}

// Returns true when `value` is open in this process and is the event `name`.
bool HoldsNamedEvent(uintptr_t value, const std::wstring& name) {
  const HANDLE handle = reinterpret_cast<HANDLE>(value);
  DWORD flags = 0;
  if (!::GetHandleInformation(handle, &flags)) return false;
  const HANDLE named = ::OpenEventW(SYNCHRONIZE, FALSE, name.c_str());
  if (!named) return false;
  auto compare = reinterpret_cast<CompareFunction>(
      reinterpret_cast<void*>(::GetProcAddress(
          ::GetModuleHandleW(L"kernelbase.dll"), "CompareObjectHandles")));
  const bool same = compare && compare(handle, named);
  ::CloseHandle(named);
  return same;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  const wchar_t* report_path = nullptr;
  int exit_code = 0;
  std::wstring report;
  std::wstring handle_lines;

  for (int i = 1; i < argc; ++i) {
    const wchar_t* rest = nullptr;
    if (HasPrefix(argv[i], L"--report=", &rest)) {
      report_path = rest;
    } else if (HasPrefix(argv[i], L"--sleep=", &rest)) {
      ::Sleep(static_cast<DWORD>(wcstoul(rest, nullptr, 10)));
    } else if (HasPrefix(argv[i], L"--exit=", &rest)) {
      exit_code = static_cast<int>(wcstol(rest, nullptr, 10));
    } else if (HasPrefix(argv[i], L"--stdout=", &rest) ||
               HasPrefix(argv[i], L"--stderr=", &rest)) {
      const DWORD which =
          argv[i][5] == L'o' ? STD_OUTPUT_HANDLE : STD_ERROR_HANDLE;
      DWORD written = 0;
      const std::string narrow(rest, rest + wcslen(rest));
      if (!::WriteFile(::GetStdHandle(which), narrow.data(),
                       static_cast<DWORD>(narrow.size()), &written, nullptr)) {
        exit_code = 101;
      }
    } else if (wcscmp(argv[i], L"--stdin") == 0) {
      char buffer[64] = {};
      DWORD read = 0;
      if (!::ReadFile(::GetStdHandle(STD_INPUT_HANDLE), buffer, sizeof(buffer),
                      &read, nullptr)) {
        exit_code = 104;
      }
      handle_lines += L"stdin=" + std::wstring(buffer, buffer + read) + L"\n";
    } else if (HasPrefix(argv[i], L"--handle=", &rest)) {
      wchar_t* colon = nullptr;
      const uintptr_t value =
          static_cast<uintptr_t>(wcstoull(rest, &colon, 16));
      if (!colon || *colon != L':') return 102;
      handle_lines += L"handle=" + std::wstring(rest, colon - rest) + L":" +
                      (HoldsNamedEvent(value, colon + 1) ? L"1" : L"0") + L"\n";
    }
  }

  wchar_t directory[MAX_PATH] = {};
  ::GetCurrentDirectoryW(MAX_PATH, directory);
  report += L"cwd=" + std::wstring(directory) + L"\n";

  STARTUPINFOW startup = {};
  startup.cb = sizeof(startup);
  ::GetStartupInfoW(&startup);
  report += L"flags=" + std::to_wstring(startup.dwFlags) + L"\n";
  report += L"show=" + std::to_wstring(startup.wShowWindow) + L"\n";
  report += L"desktop=" +
            std::wstring(startup.lpDesktop ? startup.lpDesktop : L"(null)") +
            L"\n";
  report += L"command=" + std::wstring(::GetCommandLineW()) + L"\n";

  BOOL in_job = FALSE;
  ::IsProcessInJob(::GetCurrentProcess(), nullptr, &in_job);
  report += L"injob=" + std::wstring(in_job ? L"1" : L"0") + L"\n";
  report += handle_lines;

  wchar_t* environment = ::GetEnvironmentStringsW();
  for (const wchar_t* text = environment; text && *text;
       text += wcslen(text) + 1) {
    report += L"env=" + std::wstring(text) + L"\n";
  }
  ::FreeEnvironmentStringsW(environment);

  if (!report_path) return 100;
  const HANDLE file =
      ::CreateFileW(report_path, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                    FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return 103;
  DWORD written = 0;
  ::WriteFile(file, report.data(),
              static_cast<DWORD>(report.size() * sizeof(wchar_t)), &written,
              nullptr);
  ::CloseHandle(file);
  return exit_code;
}
