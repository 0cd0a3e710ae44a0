#ifndef BASE_WIN_WIDE_H_
#define BASE_WIN_WIDE_H_

// The one place where portable UTF-16 text (char16_t) meets the Windows API's
// wchar_t. Both are 16-bit code units on Windows, so the views alias.
#if !defined(_WIN32)
#error "base/win/wide.h is for Windows code only"
#endif

#include <string>
#include <string_view>

namespace base {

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

}  // namespace base

#endif  // BASE_WIN_WIDE_H_
