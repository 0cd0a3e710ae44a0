/*
 * Checks that the registry key and library owners release what they hold by asking Windows
 * afterwards: a closed key fails a query, and an unloaded module no longer has a handle.
 */
#include "base/windows_support.h"
#include <gtest/gtest.h>

// Without NOMINMAX the system's min and max macros break std::min.
#if defined(min) || defined(max)
#error "the Windows headers defined min/max"
#endif

namespace base {
namespace {

bool IsOpenKey(HKEY key) {
  // All outputs are null, so the result says only whether the handle still works.
  return ::RegQueryInfoKeyW(key, nullptr, nullptr, nullptr, nullptr, nullptr,
                            nullptr, nullptr, nullptr, nullptr, nullptr,
                            nullptr) == ERROR_SUCCESS;
}

TEST(WindowsSupportTest, RegistryKeyOwnerClosesTheKeyItGivesUp) {
  HKEY first = nullptr;
  HKEY second = nullptr;
  for (HKEY* key : {&first, &second}) {
    ASSERT_EQ(::RegOpenKeyExW(HKEY_CURRENT_USER, L"Software", 0, KEY_READ, key),
              ERROR_SUCCESS);
  }
  {
    UniqueRegistryKey key(first);
    key.Set(second);
    EXPECT_FALSE(IsOpenKey(first));
    EXPECT_TRUE(IsOpenKey(second));
  }
  EXPECT_FALSE(IsOpenKey(second));
}

TEST(WindowsSupportTest, LibraryOwnerUnloadsTheModule) {
  const wchar_t* const name = L"api-ms-win-downlevel-shell32-l1-1-0.dll";
  // A module already loaded by someone else would stay loaded after the owner goes, and the last
  // check would fail for the wrong reason.
  ASSERT_EQ(::GetModuleHandleW(name), nullptr) << "loaded before the test";
  {
    UniqueLibrary library(
        ::LoadLibraryExW(name, nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32));
    ASSERT_TRUE(library.IsValid());
    EXPECT_EQ(::GetModuleHandleW(name), library.Get());
  }
  EXPECT_EQ(::GetModuleHandleW(name), nullptr);
}

}  // namespace
}  // namespace base
