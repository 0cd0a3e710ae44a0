#ifndef BASE_TEXT_REFERENCE_UTF8_FOR_TEST_H_
#define BASE_TEXT_REFERENCE_UTF8_FOR_TEST_H_

// The plainest UTF-8 encoder, for tests and tools that make or check UTF-8
// without the conversions under test: a fault there must not hide itself by
// shaping the expectation too.

#include <cstdint>
#include <string>

namespace base {

// Appends the UTF-8 bytes of `code_point`, which must be below 0x110000.
// Surrogates are encoded like any other value, as three bytes that
// well-formed UTF-8 never holds.
inline void AppendReferenceUtf8(uint32_t code_point, std::string& out) {
  if (code_point < 0x80) {
    out += static_cast<char>(code_point);
  } else if (code_point < 0x800) {
    out += static_cast<char>(0xC0 | (code_point >> 6));
    out += static_cast<char>(0x80 | (code_point & 0x3F));
  } else if (code_point < 0x10000) {
    out += static_cast<char>(0xE0 | (code_point >> 12));
    out += static_cast<char>(0x80 | ((code_point >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code_point & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (code_point >> 18));
    out += static_cast<char>(0x80 | ((code_point >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((code_point >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code_point & 0x3F));
  }
}

}  // namespace base

#endif  // BASE_TEXT_REFERENCE_UTF8_FOR_TEST_H_
