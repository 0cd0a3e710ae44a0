/*
 * Bounded C string copy that measures the whole source first, so even a cut copy reports the full
 * length.
 */
#include "base/text/copy_bounded.h"

#include <cstddef>
#include <cstring>

#include "base/immediate_crash.h"

namespace base {

size_t CopyBounded(char* destination, const char* source, size_t size) {
  CHECK(source != nullptr);
  const size_t length = std::strlen(source);
  if (size == 0) return length;
  CHECK(destination != nullptr);
  // "abcdef" with size 4 copies 3 bytes.
  const size_t copied = length < size - 1 ? length : size - 1;
  std::memcpy(destination, source, copied);
  destination[copied] = '\0';
  return length;
}

}  // namespace base
