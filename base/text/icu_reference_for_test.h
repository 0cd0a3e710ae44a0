#ifndef BASE_TEXT_ICU_REFERENCE_FOR_TEST_H_
#define BASE_TEXT_ICU_REFERENCE_FOR_TEST_H_

// ICU's conversion as the reference that the host's tests and benchmarks
// hold the conversions against (only the host builds link ICU).

#include <unicode/ustring.h>

#include <cstdint>
#include <string>
#include <string_view>

namespace base {

// Returns ICU's UTF-16 form of `utf8`, each ill-formed piece replaced by
// U+FFFD.
inline std::u16string IcuUtf8ToWide(std::string_view utf8) {
  // No sequence gives more UTF-16 units than it has bytes.
  std::u16string wide(utf8.size(), u'\0');
  int32_t length = 0;
  UErrorCode error = U_ZERO_ERROR;
  u_strFromUTF8WithSub(wide.data(), static_cast<int32_t>(wide.size()), &length,
                       utf8.data(), static_cast<int32_t>(utf8.size()), 0xFFFD,
                       nullptr, &error);
  wide.resize(length);
  return wide;
}

}  // namespace base

#endif  // BASE_TEXT_ICU_REFERENCE_FOR_TEST_H_
