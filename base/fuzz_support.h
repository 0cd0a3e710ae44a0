#ifndef BASE_FUZZ_SUPPORT_H_
#define BASE_FUZZ_SUPPORT_H_

// What every fuzz target shares. Include it from the target's one source
// file only: it defines the sanitizer options of the fuzzer binary.

#include <cstddef>
#include <cstdint>
#include <string>

// A failed check in the code under test ends with a breakpoint trap; let the
// sanitizer report it so that the fuzzer keeps the input.
extern "C" const char* __asan_default_options() { return "handle_sigtrap=1"; }

namespace fuzz_support {

// Ends with an invalid instruction, which the fuzzer reports with the input.
inline void Require(bool condition) {
  if (!condition) __builtin_trap();
}

// Returns the input as UTF-16: a byte below 0x80 is itself; a byte from 0x80
// on takes the next byte along and makes one arbitrary code unit, so that
// every code unit, lone surrogates included, is reachable.
inline std::u16string DecodeWideInput(const uint8_t* data, size_t size) {
  std::u16string text;
  for (size_t i = 0; i < size; ++i) {
    if (data[i] < 0x80 || i + 1 == size) {
      text.push_back(data[i]);
    } else {
      text.push_back(static_cast<char16_t>(((data[i] & 0x7F) << 9) |
                                           (data[i + 1] << 1) | (data[i] & 1)));
      ++i;
    }
  }
  return text;
}

}  // namespace fuzz_support

#endif  // BASE_FUZZ_SUPPORT_H_
