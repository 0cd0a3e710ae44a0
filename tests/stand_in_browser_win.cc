// Stands in for the browser in the end-to-end tests and the demo: writes down
// how it was started (command text, the system splitter's items, current
// directory, start-up flags, show command, title and its process identifier)
// and exits with 0, at once or, when asked, once the test lets it.

// clang-format off
#include "base/windows_support.h"
#include <shellapi.h>
// clang-format on

#include <string>
#include <vector>

#include "base/test/safety_limit_for_test.h"
#include "tests/stand_in_record.h"

namespace {

std::u16string Utf16(const wchar_t* text) {
  return text ? std::u16string(reinterpret_cast<const char16_t*>(text))
              : std::u16string();
}

std::wstring RecordPath() {
  std::vector<wchar_t> buffer(32768);
  DWORD length = GetEnvironmentVariableW(stand_in::kRecordPathVariable,
                                         buffer.data(), buffer.size());
  if (length > 0 && length < buffer.size()) {
    return std::wstring(buffer.data(), length);
  }
  length = GetModuleFileNameW(nullptr, buffer.data(), buffer.size());
  return std::wstring(buffer.data(), length) +
         reinterpret_cast<const wchar_t*>(stand_in::kRecordSuffix);
}

}  // namespace

int WINAPI wWinMain(HINSTANCE, HINSTANCE, wchar_t*, int) {
  stand_in::Record record;
  const wchar_t* command_text = GetCommandLineW();
  record.command_text = Utf16(command_text);

  int count = 0;
  wchar_t** items = CommandLineToArgvW(command_text, &count);
  for (int i = 0; items && i < count; ++i) {
    record.arguments.push_back(Utf16(items[i]));
  }
  LocalFree(items);

  std::vector<wchar_t> directory(32768);
  const DWORD length = GetCurrentDirectoryW(directory.size(), directory.data());
  record.current_directory.assign(
      reinterpret_cast<const char16_t*>(directory.data()), length);

  STARTUPINFOW startup_info = {};
  startup_info.cb = sizeof(startup_info);
  GetStartupInfoW(&startup_info);
  record.startup_flags = startup_info.dwFlags;
  record.show_window = startup_info.wShowWindow;
  if (startup_info.lpTitle) record.title = Utf16(startup_info.lpTitle);
  record.process_id = GetCurrentProcessId();

  // Written whole under a temporary name and then renamed, so that a reader
  // never sees half a record.
  const std::string text = stand_in::FormatRecord(record);
  const std::wstring path = RecordPath();
  const std::wstring partial = path + L".partial";
  HANDLE file = CreateFileW(partial.c_str(), GENERIC_WRITE, 0, nullptr,
                            CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return 1;
  DWORD written = 0;
  const BOOL ok = WriteFile(file, text.data(), static_cast<DWORD>(text.size()),
                            &written, nullptr);
  CloseHandle(file);
  if (!ok || written != text.size()) return 1;
  if (!MoveFileExW(partial.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING)) {
    return 1;
  }
  wchar_t event_name[MAX_PATH] = {};
  if (GetEnvironmentVariableW(stand_in::kLingerEventVariable, event_name,
                              MAX_PATH) > 0) {
    HANDLE event = OpenEventW(SYNCHRONIZE, FALSE, event_name);
    if (event) {
      WaitForSingleObject(event, 2 * base::test::SafetyLimitMs());
      CloseHandle(event);
    }
  }
  return 0;
}
