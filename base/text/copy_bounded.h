#ifndef BASE_TEXT_COPY_BOUNDED_H_
#define BASE_TEXT_COPY_BOUNDED_H_

#include <cstddef>

namespace base {

// Copies at most size - 1 bytes of the NUL-terminated `source` into
// `destination` and terminates it when size >= 1. Returns the full length of
// `source`, so a result of `size` or more means the copy was cut short.
size_t CopyBounded(char* destination, const char* source, size_t size);

}  // namespace base

#endif  // BASE_TEXT_COPY_BOUNDED_H_
