#ifndef BASE_TEST_PROCESS_WIN_FOR_TEST_H_
#define BASE_TEST_PROCESS_WIN_FOR_TEST_H_

#include "base/windows_support.h"

#include <string>

namespace base::test {

// Returns the path of `name` in the directory of the running test program.
inline std::wstring BesideTestProgram(const std::wstring& name) {
  wchar_t path[MAX_PATH];
  const DWORD length = ::GetModuleFileNameW(nullptr, path, MAX_PATH);
  std::wstring directory(path, length);
  directory.resize(directory.find_last_of(L"\\/") + 1);
  return directory + name;
}

// Returns the Windows form of a build-tree path given at compile time
// (Wine maps the Unix root to Z:).
inline std::wstring BuiltFile(const char* unix_or_windows_path) {
  std::wstring path;
  for (const char* p = unix_or_windows_path; *p; ++p) {
    path += static_cast<wchar_t>(*p);
  }
  if (path.empty() || path[0] != L'/') return path;
  path.insert(0, L"Z:");
  for (wchar_t& unit : path) {
    if (unit == L'/') unit = L'\\';
  }
  return path;
}

// Returns true when `handle` is an open handle of this process.
inline bool IsOpenHandle(HANDLE handle) {
  DWORD flags = 0;
  return ::GetHandleInformation(handle, &flags) != FALSE;
}

// Returns a new unnamed event, owned by the caller.
inline HANDLE NewEvent() {
  return ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
}

}  // namespace base::test

#endif  // BASE_TEST_PROCESS_WIN_FOR_TEST_H_
