#ifndef BASE_PROCESS_PROCESS_WIN_FOR_TEST_H_
#define BASE_PROCESS_PROCESS_WIN_FOR_TEST_H_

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

#endif  // BASE_PROCESS_PROCESS_WIN_FOR_TEST_H_
