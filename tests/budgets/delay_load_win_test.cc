// The programs' delay-loaded imports: a delay-loaded DLL has no entry in the
// import directory, its functions work from the first call on, and the
// loading hook takes DLLs from the system directory only.

// clang-format off
#include "base/windows_support.h"  // First: the other system headers need its types.
#include <delayimp.h>
#include <objbase.h>
#include <shellapi.h>
#include <userenv.h>
// clang-format on

#include <gtest/gtest.h>

#include <cwctype>
#include <functional>
#include <string>
#include <vector>

#include "base/immediate_crash_for_test.h"

namespace {

std::wstring Lower(std::wstring text) {
  for (wchar_t& unit : text) unit = static_cast<wchar_t>(std::towlower(unit));
  return text;
}

// Returns the DLL names in this executable's import directory, in lower
// case.
std::vector<std::wstring> EagerImports() {
  const auto* base = reinterpret_cast<const char*>(::GetModuleHandleW(nullptr));
  const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
  const auto* nt =
      reinterpret_cast<const IMAGE_NT_HEADERS*>(base + dos->e_lfanew);
  const IMAGE_DATA_DIRECTORY& directory =
      nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
  std::vector<std::wstring> names;
  for (const auto* entry = reinterpret_cast<const IMAGE_IMPORT_DESCRIPTOR*>(
           base + directory.VirtualAddress);
       entry->Name != 0; ++entry) {
    std::wstring name;
    for (const char* c = base + entry->Name; *c; ++c) name += wchar_t(*c);
    names.push_back(Lower(name));
  }
  return names;
}

std::wstring LoadedPath(const wchar_t* dll) {
  HMODULE module = ::GetModuleHandleW(dll);
  if (!module) return std::wstring();
  wchar_t path[MAX_PATH];
  const DWORD length = ::GetModuleFileNameW(module, path, MAX_PATH);
  return Lower(std::wstring(path, length));
}

std::wstring SystemDirectory() {
  wchar_t path[MAX_PATH];
  const UINT length = ::GetSystemDirectoryW(path, MAX_PATH);
  return Lower(std::wstring(path, length)) + L"\\";
}

TEST(DelayLoadTest, EachLibraryWorksFromItsFirstCall) {
  struct Case {
    const wchar_t* dll;
    std::function<bool()> call;
  };
  const Case cases[] = {
      {L"shell32.dll",
       [] {
         int count = 0;
         wchar_t** items = ::CommandLineToArgvW(L"a \"b c\"", &count);
         const bool split =
             items && count == 2 && std::wstring(items[1]) == L"b c";
         ::LocalFree(items);
         return split;
       }},
      {L"ole32.dll",
       [] {
         void* memory = ::CoTaskMemAlloc(16);
         ::CoTaskMemFree(memory);
         return memory != nullptr;
       }},
      {L"userenv.dll",
       [] {
         wchar_t directory[MAX_PATH];
         DWORD size = MAX_PATH;
         return ::GetProfilesDirectoryW(directory, &size) && size > 1;
       }},
      {L"advapi32.dll",
       [] {
         HKEY key = nullptr;
         const bool opened = ::RegOpenKeyExW(HKEY_CURRENT_USER, L"Software", 0,
                                             KEY_READ, &key) == ERROR_SUCCESS;
         if (opened) ::RegCloseKey(key);
         return opened;
       }},
  };
  const std::vector<std::wstring> eager = EagerImports();
  ASSERT_FALSE(eager.empty());
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.dll);
    for (const std::wstring& name : eager) EXPECT_NE(name, c.dll);
    EXPECT_TRUE(c.call());
    const std::wstring path = LoadedPath(c.dll);
    EXPECT_EQ(path.rfind(SystemDirectory(), 0), 0u) << "loaded from " << path;
  }
}

TEST(DelayLoadHookTest, OnlyTheLoadingStepIsTakenOver) {
  DelayLoadInfo info = {};
  info.cb = sizeof(info);
  info.szDll = "kernel32.dll";
  EXPECT_EQ(__pfnDliNotifyHook2(dliNotePreLoadLibrary, &info),
            reinterpret_cast<FARPROC>(::GetModuleHandleW(L"kernel32.dll")));
  for (unsigned notification :
       {dliStartProcessing, dliNotePreGetProcAddress, dliNoteEndProcessing}) {
    EXPECT_EQ(__pfnDliNotifyHook2(notification, &info), nullptr);
  }
}

// A DLL of the same name as a delay-loaded one, placed beside the program,
// must not be what the program runs.
TEST(DelayLoadHookDeathTest, ALibraryBesideTheProgramIsNeverLoaded) {
  // The ordinary search does find it there.
  HMODULE planted = ::LoadLibraryW(L"budgets_planted.dll");
  ASSERT_NE(planted, nullptr);
  ::FreeLibrary(planted);

  DelayLoadInfo info = {};
  info.cb = sizeof(info);
  info.szDll = "budgets_planted.dll";
  EXPECT_IMMEDIATE_CRASH(__pfnDliNotifyHook2(dliNotePreLoadLibrary, &info),
                         "^$");
}

}  // namespace
