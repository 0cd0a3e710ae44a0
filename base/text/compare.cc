/*
 * Prefix, suffix and equality tests for narrow and wide text. The public functions compare lengths
 * first and pass two views of equal length to one shared template. That order keeps substr in
 * range and lets one index walk both views.
 */
#include "base/text/compare.h"

#include <string_view>

#include "base/text/ascii.h"

namespace base {
namespace {

// Folds by range, so 'Q' (0x51) becomes 'q' (0x71) while '[' (0x5B) stays as it is.
template <typename Char>
constexpr Char LowerElement(Char element) {
  return element >= Char('A') && element <= Char('Z')
             ? Char(element + (Char('a') - Char('A')))
             : element;
}

// Both texts have the same length.
template <typename Char>
bool EqualSameLength(std::basic_string_view<Char> a,
                     std::basic_string_view<Char> b, CaseMode mode) {
  if (mode == CaseMode::kExact) return a == b;
  for (size_t i = 0; i < a.size(); ++i) {
    if (LowerElement(a[i]) != LowerElement(b[i])) return false;
  }
  return true;
}

}  // namespace

bool StartsWith(std::string_view text, std::string_view prefix, CaseMode mode) {
  return text.size() >= prefix.size() &&
         EqualSameLength(text.substr(0, prefix.size()), prefix, mode);
}

bool StartsWith(std::u16string_view text, std::u16string_view prefix,
                CaseMode mode) {
  return text.size() >= prefix.size() &&
         EqualSameLength(text.substr(0, prefix.size()), prefix, mode);
}

bool EndsWith(std::string_view text, std::string_view suffix, CaseMode mode) {
  // For "Abc" and "bc" the tail starts at 3 - 2 = 1; a longer suffix would wrap the subtraction.
  return text.size() >= suffix.size() &&
         EqualSameLength(text.substr(text.size() - suffix.size()), suffix,
                         mode);
}

bool EqualTexts(std::u16string_view a, std::u16string_view b, CaseMode mode) {
  return a.size() == b.size() && EqualSameLength(a, b, mode);
}

}  // namespace base
