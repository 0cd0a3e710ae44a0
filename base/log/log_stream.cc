/*
 * Turns each inserted value into narrow text at the end of text_ and returns the stream, so
 * insertions chain. Integers and pointers go through AppendInteger, and wide text is converted to
 * UTF-8 first.
 */
#include "base/log/log_stream.h"

#include <charconv>

#include "base/text/utf.h"

namespace base {
namespace {

template <typename Integer>
void AppendInteger(std::string& text, Integer value, int base = 10) {
  // 24 characters hold the longest 64-bit results: 20 in decimal, sign included, and 16 in
  // hexadecimal. A much smaller base, such as 2, would not fit.
  char digits[24];
  auto result = std::to_chars(digits, digits + sizeof(digits), value, base);
  // to_chars writes no terminating zero, so result.ptr marks the end.
  text.append(digits, result.ptr);
}

}  // namespace

LogStream& LogStream::operator<<(std::string_view text) {
  text_.append(text);
  return *this;
}

LogStream& LogStream::operator<<(const char* text) {
  // A null text prints as nothing rather than crashing the report.
  if (text) text_.append(text);
  return *this;
}

LogStream& LogStream::operator<<(std::u16string_view text) {
  text_.append(WideToUtf8(text));
  return *this;
}

LogStream& LogStream::operator<<(const char16_t* text) {
  // Building a view from a null pointer is undefined, so null is skipped and prints nothing.
  if (text) *this << std::u16string_view(text);
  return *this;
}

LogStream& LogStream::operator<<(char c) {
  text_.push_back(c);
  return *this;
}

LogStream& LogStream::operator<<(bool value) {
  text_.append(value ? "true" : "false");
  return *this;
}

LogStream& LogStream::operator<<(int value) {
  AppendInteger(text_, value);
  return *this;
}
LogStream& LogStream::operator<<(unsigned value) {
  AppendInteger(text_, value);
  return *this;
}
LogStream& LogStream::operator<<(long value) {
  AppendInteger(text_, value);
  return *this;
}
LogStream& LogStream::operator<<(unsigned long value) {
  AppendInteger(text_, value);
  return *this;
}
LogStream& LogStream::operator<<(long long value) {
  AppendInteger(text_, value);
  return *this;
}
LogStream& LogStream::operator<<(unsigned long long value) {
  AppendInteger(text_, value);
  return *this;
}

// Digits are lower case without leading zeros: 0x1f prints as "0x1f", null as "0x0".
LogStream& LogStream::operator<<(const void* pointer) {
  text_.append("0x");
  AppendInteger(text_, reinterpret_cast<uintptr_t>(pointer), 16);
  return *this;
}

}  // namespace base
