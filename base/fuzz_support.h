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

// Appends the code unit that the input makes at `data[i]`: a byte below
// 0x80 is itself; a byte from 0x80 on takes the next byte along and makes
// one arbitrary code unit, so that every code unit, lone surrogates
// included, is reachable. Returns the index of the last byte it took.
inline size_t AppendWideUnit(const uint8_t* data, size_t size, size_t i,
                             std::u16string& text) {
  if (data[i] < 0x80 || i + 1 == size) {
    text.push_back(data[i]);
    return i;
  }
  text.push_back(static_cast<char16_t>(((data[i] & 0x7F) << 9) |
                                       (data[i + 1] << 1) | (data[i] & 1)));
  return i + 1;
}

// Returns the input as UTF-16, unit by unit as AppendWideUnit reads it.
inline std::u16string DecodeWideInput(const uint8_t* data, size_t size) {
  std::u16string text;
  for (size_t i = 0; i < size; ++i) i = AppendWideUnit(data, size, i, text);
  return text;
}

}  // namespace fuzz_support

#endif  // BASE_FUZZ_SUPPORT_H_
