#ifndef BASE_TEXT_PARSE_INT_H_
#define BASE_TEXT_PARSE_INT_H_

#include <cstdint>
#include <string_view>

namespace base {

// Parses a decimal 32-bit integer. Writes the value accumulated so far (or
// the saturated value on overflow) to `value` in every case; returns true
// only for a clean number in range with no white space around it.
[[nodiscard]] bool ParseInt(std::string_view text, int32_t& value);

}  // namespace base

#endif  // BASE_TEXT_PARSE_INT_H_
