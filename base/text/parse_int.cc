#include "base/text/parse_int.h"

#include <cstdint>
#include <limits>
#include <string_view>

#include "base/text/trim.h"

namespace base {

bool ParseInt(std::string_view text, int32_t& value) {
  constexpr int32_t kMax = std::numeric_limits<int32_t>::max();
  constexpr int32_t kMin = std::numeric_limits<int32_t>::min();

  // Leading blanks are skipped but make the result false. A copy of the
  // set, not the shared constant itself: calling a member of the inline
  // constant would emit it here as a section of its own, which the
  // whole-program link folds away while GNU ld still looks for its symbol
  // (and warns at every program link).
  constexpr std::string_view kBlanks = kAsciiWhitespace;
  size_t blanks = 0;
  while (blanks < text.size() &&
         kBlanks.find(text[blanks]) != std::string_view::npos) {
    ++blanks;
  }
  bool valid = blanks == 0;
  text.remove_prefix(blanks);
  value = 0;
  if (text.empty()) return false;

  const bool negative = text.front() == '-';
  if (negative || text.front() == '+') text.remove_prefix(1);
  if (text.empty()) return false;

  int32_t accumulated = 0;
  for (char byte : text) {
    if (byte < '0' || byte > '9') {
      value = accumulated;
      return false;
    }
    const int32_t digit = byte - '0';
    if (negative) {
      if (accumulated < (kMin + digit) / 10) {
        value = kMin;
        return false;
      }
      accumulated = accumulated * 10 - digit;
    } else {
      if (accumulated > (kMax - digit) / 10) {
        value = kMax;
        return false;
      }
      accumulated = accumulated * 10 + digit;
    }
  }
  value = accumulated;
  return valid;
}

}  // namespace base
