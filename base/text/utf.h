#ifndef BASE_TEXT_UTF_H_
#define BASE_TEXT_UTF_H_

#include <string>
#include <string_view>

namespace base {

// Returns `utf8` as UTF-16. Each maximal ill-formed subpart becomes one
// U+FFFD. The second form sets `well_formed` to whether nothing was replaced.
std::u16string Utf8ToWide(std::string_view utf8);
std::u16string Utf8ToWide(std::string_view utf8, bool& well_formed);

// Returns `wide` as UTF-8. Each unpaired surrogate becomes U+FFFD. The second
// form sets `well_formed` to whether nothing was replaced.
std::string WideToUtf8(std::u16string_view wide);
std::string WideToUtf8(std::u16string_view wide, bool& well_formed);

}  // namespace base

#endif  // BASE_TEXT_UTF_H_
