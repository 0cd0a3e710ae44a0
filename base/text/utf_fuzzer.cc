// Differential fuzzing of both UTF conversions against ICU's conversions
// with U+FFFD substitution. The input is read once as UTF-8 bytes and once
// as little-endian UTF-16 code units.

#include <unicode/ustring.h>
#include <unicode/utypes.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "base/fuzz_support.h"
#include "base/text/utf.h"

namespace {

using fuzz_support::Require;

void CheckUtf8ToWide(std::string_view utf8) {
  bool well_formed = false;
  const std::u16string ours = base::Utf8ToWide(utf8, well_formed);
  Require(base::Utf8ToWide(utf8) == ours);

  // One byte never gives more than one code unit.
  std::u16string icu(utf8.size() + 1, u'\0');
  int32_t length = 0;
  int32_t substitutions = 0;
  UErrorCode error = U_ZERO_ERROR;
  u_strFromUTF8WithSub(reinterpret_cast<UChar*>(icu.data()),
                       static_cast<int32_t>(icu.size()), &length, utf8.data(),
                       static_cast<int32_t>(utf8.size()), 0xFFFD,
                       &substitutions, &error);
  Require(U_SUCCESS(error));
  icu.resize(static_cast<size_t>(length));
  Require(ours == icu);
  Require(well_formed == (substitutions == 0));

  // Well-formed text survives the way back unchanged.
  if (well_formed) Require(base::WideToUtf8(ours) == utf8);
}

void CheckWideToUtf8(std::u16string_view wide) {
  bool well_formed = false;
  const std::string ours = base::WideToUtf8(wide, well_formed);
  Require(base::WideToUtf8(wide) == ours);

  // One code unit never gives more than three bytes.
  std::string icu(3 * wide.size() + 1, '\0');
  int32_t length = 0;
  int32_t substitutions = 0;
  UErrorCode error = U_ZERO_ERROR;
  u_strToUTF8WithSub(icu.data(), static_cast<int32_t>(icu.size()), &length,
                     reinterpret_cast<const UChar*>(wide.data()),
                     static_cast<int32_t>(wide.size()), 0xFFFD, &substitutions,
                     &error);
  Require(U_SUCCESS(error));
  icu.resize(static_cast<size_t>(length));
  Require(ours == icu);
  Require(well_formed == (substitutions == 0));

  if (well_formed) Require(base::Utf8ToWide(ours) == wide);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  CheckUtf8ToWide(std::string_view(reinterpret_cast<const char*>(data), size));
  std::u16string wide(size / 2, u'\0');
  for (size_t i = 0; i < wide.size(); ++i) {
    wide[i] = static_cast<char16_t>(data[2 * i] | (data[2 * i + 1] << 8));
  }
  CheckWideToUtf8(wide);
  return 0;
}
