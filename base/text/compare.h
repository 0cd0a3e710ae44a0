#ifndef BASE_TEXT_COMPARE_H_
#define BASE_TEXT_COMPARE_H_

#include <string_view>

namespace base {

enum class CaseMode {
  kExact,
  // Only A-Z and a-z compare equal across case.
  kAsciiInsensitive,
};

// Returns true when `text` begins with `prefix`; an empty prefix matches.
bool StartsWith(std::string_view text, std::string_view prefix,
                CaseMode mode = CaseMode::kExact);
bool StartsWith(std::u16string_view text, std::u16string_view prefix,
                CaseMode mode = CaseMode::kExact);

// Returns true when `text` ends with `suffix`; an empty suffix matches.
bool EndsWith(std::string_view text, std::string_view suffix,
              CaseMode mode = CaseMode::kExact);

// Returns true when the texts have the same length and are equal under
// `mode`.
bool EqualTexts(std::u16string_view a, std::u16string_view b, CaseMode mode);

}  // namespace base

#endif  // BASE_TEXT_COMPARE_H_
