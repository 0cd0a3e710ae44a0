// The floor for the launcher's start-up (tools/startup-benchmark.sh): the
// calls into the system that the launcher makes on its normal path, in the same
// order, with none of the launcher's own work around them. It splits its
// command text with the system's splitter, finds "Last Browser" three
// folders above its own, checks and reads it, checks the browser, reads the
// "channel" value, writes the result value 1, starts the browser with the
// launcher's command line and the foreground permission, writes 0 (or 2)
// and exits with it. Fixed buffers and no library code of its own.

#include "base/windows_support.h"

#include "launcher/result_value_win_for_test.h"
#include "tests/budgets/split_own_command_text_win.h"

namespace {

using launcher::result_value_for_test::kKeyPath;
using launcher::result_value_for_test::kValueName;

// Cuts `path` after its last backslash, keeping the backslash; returns the
// new length.
size_t CutAfterLastSeparator(wchar_t* path, size_t length) {
  while (length > 0 && path[length - 1] != L'\\') --length;
  path[length] = L'\0';
  return length;
}

size_t Append(wchar_t* path, size_t length, const wchar_t* text) {
  while (*text) path[length++] = *text++;
  path[length] = L'\0';
  return length;
}

void WriteResult(HKEY key, DWORD value) {
  ::RegSetValueExW(key, kValueName, 0, REG_DWORD,
                   reinterpret_cast<const BYTE*>(&value), sizeof(value));
}

}  // namespace

int WINAPI wWinMain(HINSTANCE, HINSTANCE, wchar_t*, int) {
  baseline::SplitOwnCommandText();

  wchar_t file[MAX_PATH + 16];
  size_t length = ::GetModuleFileNameW(nullptr, file, MAX_PATH);
  for (int level = 0; level < 4; ++level) {
    length = CutAfterLastSeparator(file, length);
    if (level < 3 && length > 0) file[--length] = L'\0';
  }
  Append(file, length, L"Last Browser");
  if (::GetFileAttributesW(file) == INVALID_FILE_ATTRIBUTES) return 1;

  HANDLE handle =
      ::CreateFileW(file, GENERIC_READ,
                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                    nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return 1;
  BY_HANDLE_FILE_INFORMATION information;
  ::GetFileInformationByHandle(handle, &information);
  wchar_t browser[MAX_PATH + 2] = {};
  DWORD read = 0;
  ::ReadFile(handle, browser, 520, &read, nullptr);
  ::CloseHandle(handle);
  size_t begin = 0;
  size_t end = read / 2;
  while (begin < end && (browser[begin] == L' ' || browser[begin] == L'\n')) {
    ++begin;
  }
  while (end > begin &&
         (browser[end - 1] == L' ' || browser[end - 1] == L'\n')) {
    --end;
  }
  browser[end] = L'\0';
  const wchar_t* browser_path = browser + begin;
  if (::GetFileAttributesW(browser_path) == INVALID_FILE_ATTRIBUTES) return 1;

  HKEY channel_key = nullptr;
  if (::RegOpenKeyExW(HKEY_CURRENT_USER, kKeyPath, 0,
                      KEY_QUERY_VALUE | KEY_WOW64_64KEY,
                      &channel_key) == ERROR_SUCCESS) {
    wchar_t channel[64];
    DWORD size = sizeof(channel);
    ::RegQueryValueExW(channel_key, L"channel", nullptr, nullptr,
                       reinterpret_cast<BYTE*>(channel), &size);
    ::RegCloseKey(channel_key);
  }

  HKEY key = nullptr;
  ::RegCreateKeyExW(HKEY_CURRENT_USER, kKeyPath, 0, nullptr, 0, KEY_SET_VALUE,
                    nullptr, &key, nullptr);
  WriteResult(key, 1);

  STARTUPINFOW own_startup = {};
  own_startup.cb = sizeof(own_startup);
  ::GetStartupInfoW(&own_startup);

  wchar_t command[MAX_PATH + 64];
  size_t command_length = Append(command, 0, L"\"");
  command_length = Append(command, command_length, browser_path);
  Append(command, command_length,
         L"\" --pwa-launcher-version=" ORVEX_PRODUCT_VERSION);
  wchar_t directory[MAX_PATH + 2];
  const size_t directory_length =
      CutAfterLastSeparator(directory, Append(directory, 0, browser_path));
  if (directory_length > 0) directory[directory_length - 1] = L'\0';

  STARTUPINFOW startup = {};
  startup.cb = sizeof(startup);
  startup.dwFlags = STARTF_USESHOWWINDOW;
  startup.wShowWindow = SW_SHOWNORMAL;
  PROCESS_INFORMATION process = {};
  const bool started =
      ::CreateProcessW(nullptr, command, nullptr, nullptr, FALSE, 0, nullptr,
                       directory, &startup, &process) != FALSE;
  if (started) {
    ::AllowSetForegroundWindow(::GetProcessId(process.hProcess));
    ::CloseHandle(process.hThread);
    ::CloseHandle(process.hProcess);
  }

  const DWORD result = started ? 0 : 2;
  WriteResult(key, result);
  ::RegCloseKey(key);
  return static_cast<int>(result);
}
