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
inline constexpr std::u16string_view kWideWhitespace =
    u"\t\v\f \n\r\x85\xA0\u1680"
    u"\u2000\u2001\u2002\u2003\u2004\u2005\u2006\u2007\u2008\u2009\u200A"
    u"\u2028\u2029\u202F\u205F\u3000";
// Tab, vertical tab, form feed, space, line feed and carriage return.
inline constexpr std::string_view kAsciiWhitespace = "\t\v\f \n\r";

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
