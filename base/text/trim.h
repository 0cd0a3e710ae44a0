#ifndef BASE_TEXT_TRIM_H_
#define BASE_TEXT_TRIM_H_

#include <string_view>

namespace base {

// Which ends of a text to trim; a bit set.
enum TrimSides : unsigned {
  kTrimLeading = 1,
  kTrimTrailing = 2,
  kTrimBoth = 3,
};

// The 25 UTF-16 white-space code units trimmed from command-line items and
// program paths.
extern const std::u16string_view kWideWhitespace;
// Tab, vertical tab, form feed, space, line feed and carriage return.
extern const std::string_view kAsciiWhitespace;

// Returns the part of `text` left after removing members of `set` from the
// requested sides. No copy is made.
std::u16string_view TrimCharacters(std::u16string_view text,
                                   std::u16string_view set, TrimSides sides);
std::string_view TrimCharacters(std::string_view text, std::string_view set,
                                TrimSides sides);

// Returns TrimCharacters with kWideWhitespace.
std::u16string_view TrimWhitespace(std::u16string_view text, TrimSides sides);

}  // namespace base

#endif  // BASE_TEXT_TRIM_H_
