// clang-format off
#include "base/windows_support.h"  // First: shellapi.h needs its types.
#include <shellapi.h>
// clang-format on

#include <string>
#include <string_view>
#include <vector>

#include "base/cmdline/command_text_splitter.h"

namespace base {
namespace {

using SplitterFunction = LPWSTR*(WINAPI*)(LPCWSTR, int*);

}  // namespace

std::vector<std::u16string> SplitCommandText(std::u16string_view text) {
  // The splitter reads up to a NUL; a copy guarantees one right at the end
  // of the view.
  const std::u16string terminated(text);

  // The downlevel library is preferred whenever it loads; the directly
  // linked shell32 entry serves only when it does not.
  const UniqueLibrary library(
      ::LoadLibraryExW(L"api-ms-win-downlevel-shell32-l1-1-0.dll", nullptr,
                       LOAD_LIBRARY_SEARCH_SYSTEM32));
  SplitterFunction splitter = nullptr;
  if (library.IsValid()) {
    splitter = reinterpret_cast<SplitterFunction>(reinterpret_cast<void*>(
        ::GetProcAddress(library.Get(), "CommandLineToArgvW")));
  } else {
    splitter = &::CommandLineToArgvW;
  }

  std::vector<std::u16string> items;
  if (splitter) {
    int count = 0;
    const UniqueLocalMemory<LPWSTR> array(
        splitter(AsWide(terminated.c_str()), &count));
    if (array.IsValid()) {
      items.reserve(count);
      for (int i = 0; i < count; ++i) {
        items.emplace_back(AsUtf16View(array.Get()[i]));
      }
    }
  }
  return items;
}

}  // namespace base
