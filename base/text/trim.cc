/*
 * Trims by narrowing a view from its ends: the public functions forward to one template, and each
 * result points into the caller's text, which must outlive it.
 */
#include "base/text/trim.h"

#include <string_view>

namespace base {
namespace {

template <typename Char>
std::basic_string_view<Char> Trim(std::basic_string_view<Char> text,
                                  std::basic_string_view<Char> set,
                                  TrimSides sides) {
  size_t begin = 0;
  size_t end = text.size();
  if (sides & kTrimLeading) {
    while (begin < end && set.find(text[begin]) != set.npos) ++begin;
  }
  // Stopping at `begin` keeps the range valid when the leading loop has consumed everything; the
  // result is then empty.
  if (sides & kTrimTrailing) {
    while (end > begin && set.find(text[end - 1]) != set.npos) --end;
  }
  // With kTrimBoth and a set holding a space, "  a " gives begin 2 and end 3, leaving "a".
  return text.substr(begin, end - begin);
}

}  // namespace

std::u16string_view TrimCharacters(std::u16string_view text,
                                   std::u16string_view set, TrimSides sides) {
  return Trim(text, set, sides);
}

// Matching is by single bytes, so each byte of `set` counts as a member by itself.
std::string_view TrimCharacters(std::string_view text, std::string_view set,
                                TrimSides sides) {
  return Trim(text, set, sides);
}

std::u16string_view TrimWhitespace(std::u16string_view text, TrimSides sides) {
  return Trim(text, kWideWhitespace, sides);
}

}  // namespace base
