// The baselines' first call into the system, as both programs make it: the
// system's splitter over the process's own command text, from the DLL the
// programs load it from.

#ifndef TESTS_BUDGETS_SPLIT_OWN_COMMAND_TEXT_WIN_H_
#define TESTS_BUDGETS_SPLIT_OWN_COMMAND_TEXT_WIN_H_

#include "base/windows_support.h"

namespace baseline {

using SplitterFunction = LPWSTR*(WINAPI*)(LPCWSTR, int*);

// Splits the process's command text with CommandLineToArgvW and frees the
// result.
inline void SplitOwnCommandText() {
  const wchar_t* command_text = ::GetCommandLineW();
  HMODULE library = ::LoadLibraryExW(L"api-ms-win-downlevel-shell32-l1-1-0.dll",
                                     nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
  if (!library) return;
  auto splitter = reinterpret_cast<SplitterFunction>(
      reinterpret_cast<void*>(::GetProcAddress(library, "CommandLineToArgvW")));
  int count = 0;
  if (splitter) ::LocalFree(splitter(command_text, &count));
  ::FreeLibrary(library);
}

}  // namespace baseline

#endif  // TESTS_BUDGETS_SPLIT_OWN_COMMAND_TEXT_WIN_H_
