/*
 * Declares the stream that LogMessage fills with its prefix, the caller's text and the final line
 * break. Small integer types and string objects forward to a wider or view overload, so their
 * formatting is decided in one place.
 */
#ifndef BASE_LOG_LOG_STREAM_H_
#define BASE_LOG_LOG_STREAM_H_

#include <cstdint>
#include <string>
#include <string_view>

namespace base {

// A narrow text stream for log lines: integers print in decimal, texts as
// they are, wide texts as UTF-8, pointers in hexadecimal.
class LogStream {
 public:
  LogStream() = default;
  LogStream(const LogStream&) = delete;
  LogStream& operator=(const LogStream&) = delete;

  // Returns everything written so far.
  const std::string& str() const { return text_; }
  // Counts bytes, not characters. LogMessage takes it right after the prefix to know where the
  // caller's text starts.
  size_t size() const { return text_.size(); }

  LogStream& operator<<(std::string_view text);
  LogStream& operator<<(const char* text);
  LogStream& operator<<(const std::string& text) {
    return *this << std::string_view(text);
  }
  LogStream& operator<<(std::u16string_view text);
  LogStream& operator<<(const char16_t* text);
  LogStream& operator<<(const std::u16string& text) {
    return *this << std::u16string_view(text);
  }
  LogStream& operator<<(char c);
  LogStream& operator<<(bool value);
  // Signed and unsigned char print as numbers, unlike plain char: an unsigned char of 200 gives
  // "200".
  LogStream& operator<<(signed char value) { return *this << int{value}; }
  LogStream& operator<<(unsigned char value) {
    return *this << static_cast<unsigned>(value);
  }
  LogStream& operator<<(short value) { return *this << int{value}; }
  LogStream& operator<<(unsigned short value) {
    return *this << static_cast<unsigned>(value);
  }
  LogStream& operator<<(int value);
  LogStream& operator<<(unsigned value);
  LogStream& operator<<(long value);
  LogStream& operator<<(unsigned long value);
  LogStream& operator<<(long long value);
  LogStream& operator<<(unsigned long long value);
  LogStream& operator<<(double value);
  LogStream& operator<<(const void* pointer);

 private:
  // Insertions only append, so an offset taken from size() stays valid as the text grows.
  std::string text_;
};

}  // namespace base

#endif  // BASE_LOG_LOG_STREAM_H_
