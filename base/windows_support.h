#ifndef BASE_WINDOWS_SUPPORT_H_
#define BASE_WINDOWS_SUPPORT_H_

// The project's one way into the Windows API: the only include of the
// system's main header, with the settings every unit must see it with; the
// meeting point of portable UTF-16 text (char16_t) and the API's wchar_t;
// and the owners of the system's resources. Include it before any other
// Windows header.
#if !defined(_WIN32)
#error "base/windows_support.h is for Windows code only"
#endif

// The build passes the same settings; they are repeated here so that a unit
// built some other way still sees the API as every other unit does.
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#ifndef UNICODE
#define UNICODE
#endif
#ifndef _UNICODE
#define _UNICODE
#endif
// Windows 10: the attribute and mitigation constants of process creation
// need it. The C run time's headers choose a default of their own when a
// unit includes one of them first; a value below Windows 10 is refused.
#ifndef _WIN32_WINNT
#define _WIN32_WINNT 0x0A00
#elif _WIN32_WINNT < 0x0A00
#error "_WIN32_WINNT was set below Windows 10 before base/windows_support.h"
#endif

// clang-format off
#include <windows.h>  // First: the other system headers need its types.
#include <objbase.h>
#include <userenv.h>
// clang-format on

#include <cstddef>
#include <string>
#include <string_view>

#include "base/unique_handle.h"

namespace base {

// Text. Both are 16-bit code units on Windows, so the views alias.

static_assert(sizeof(wchar_t) == sizeof(char16_t));

// Returns the text as the Windows API's wide characters.
inline const wchar_t* AsWide(const char16_t* text) {
  return reinterpret_cast<const wchar_t*>(text);
}
inline wchar_t* AsWide(char16_t* text) {
  return reinterpret_cast<wchar_t*>(text);
}
inline const wchar_t* AsWide(const std::u16string& text) {
  return AsWide(text.c_str());
}

// Returns Windows wide characters as portable UTF-16 code units.
inline const char16_t* AsUtf16(const wchar_t* text) {
  return reinterpret_cast<const char16_t*>(text);
}
inline char16_t* AsUtf16(wchar_t* text) {
  return reinterpret_cast<char16_t*>(text);
}
// Returns a view of a NUL-terminated wide text (empty for null).
inline std::u16string_view AsUtf16View(const wchar_t* text) {
  return text ? std::u16string_view(AsUtf16(text)) : std::u16string_view();
}
inline std::u16string_view AsUtf16View(const wchar_t* text, size_t length) {
  return std::u16string_view(AsUtf16(text), length);
}

// Resources.

// Keeps the thread's last-error value across the scope.
class LastErrorKeeper {
 public:
  LastErrorKeeper() : error_(::GetLastError()) {}
  LastErrorKeeper(const LastErrorKeeper&) = delete;
  LastErrorKeeper& operator=(const LastErrorKeeper&) = delete;
  ~LastErrorKeeper() { ::SetLastError(error_); }

 private:
  DWORD error_;
};

// What the resources below share: null is the only empty value, and the
// release keeps the thread's last error.
template <typename T>
struct NullIsEmptyTraits {
  using Handle = T;
  static Handle NullHandle() { return nullptr; }
  static bool IsValid(Handle handle) { return handle != nullptr; }
  using ErrorKeeper = LastErrorKeeper;
};

// An open registry key. The registry's calls report their errors as
// results, not through the thread's last error, so there is none to keep.
struct RegistryKeyTraits : NullIsEmptyTraits<HKEY> {
  static void Close(HKEY key) { ::RegCloseKey(key); }
  using ErrorKeeper = NoErrorStateToKeep;
};
using UniqueRegistryKey = UniqueHandle<RegistryKeyTraits>;

// A loaded module.
struct LibraryTraits : NullIsEmptyTraits<HMODULE> {
  static void Close(HMODULE module) { ::FreeLibrary(module); }
};
using UniqueLibrary = UniqueHandle<LibraryTraits>;

// Memory that the system allocated for the caller from the local heap
// (FormatMessageW, CommandLineToArgvW).
template <typename T>
struct LocalMemoryTraits : NullIsEmptyTraits<T*> {
  static void Close(T* memory) { ::LocalFree(memory); }
};
template <typename T>
using UniqueLocalMemory = UniqueHandle<LocalMemoryTraits<T>>;

// Memory that the system allocated for the caller through the COM task
// allocator (the shell's known folders).
template <typename T>
struct CoTaskMemoryTraits : NullIsEmptyTraits<T*> {
  static void Close(T* memory) { ::CoTaskMemFree(memory); }
};
template <typename T>
using UniqueCoTaskMemory = UniqueHandle<CoTaskMemoryTraits<T>>;

// The environment block of a user's token (CreateEnvironmentBlock).
struct UserEnvironmentBlockTraits : NullIsEmptyTraits<void*> {
  static void Close(void* block) { ::DestroyEnvironmentBlock(block); }
};
using UniqueUserEnvironmentBlock = UniqueHandle<UserEnvironmentBlockTraits>;

// A copy of this process's environment (GetEnvironmentStringsW).
struct EnvironmentStringsTraits : NullIsEmptyTraits<wchar_t*> {
  static void Close(wchar_t* block) { ::FreeEnvironmentStringsW(block); }
};
using UniqueEnvironmentStrings = UniqueHandle<EnvironmentStringsTraits>;

}  // namespace base

#endif  // BASE_WINDOWS_SUPPORT_H_
