// Kept apart from the other insertions: the C library's formatter that it
// needs comes into a program only when something streams a floating-point
// value (the linker takes in whole object files, and the formatter's).

#include <cstdio>

#include "base/log/log_stream.h"

namespace base {

LogStream& LogStream::operator<<(double value) {
  char digits[32];
  int length = std::snprintf(digits, sizeof(digits), "%g", value);
  if (length > 0) text_.append(digits, static_cast<size_t>(length));
  return *this;
}

}  // namespace base
