#ifndef BASE_TEXT_ASCII_H_
#define BASE_TEXT_ASCII_H_

#include <string>
#include <string_view>

namespace base {

// Returns true when every byte (or code unit) is below 0x80.
bool IsAscii(std::string_view text);
bool IsAscii(std::u16string_view text);

// Returns the text with A-Z mapped to a-z; every other byte is unchanged.
std::string AsciiLower(std::string_view text);
// Returns the text with a-z mapped to A-Z; every other byte is unchanged.
std::string AsciiUpper(std::string_view text);

// Returns the code unit with A-Z mapped to a-z.
constexpr char16_t AsciiLowerUnit(char16_t unit) {
  return unit >= u'A' && unit <= u'Z'
             ? static_cast<char16_t>(unit + (u'a' - u'A'))
             : unit;
}
constexpr char AsciiLowerByte(char byte) {
  return byte >= 'A' && byte <= 'Z' ? static_cast<char>(byte + ('a' - 'A'))
                                    : byte;
}

}  // namespace base

#endif  // BASE_TEXT_ASCII_H_
