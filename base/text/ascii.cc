#include "base/text/ascii.h"

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace base {
namespace {

// The machine word the portable path tests at a time.
using Word = uintptr_t;

// Every byte of the word with the given value.
constexpr Word Repeat(uint8_t byte) { return ~Word{0} / 0xFF * byte; }

Word LoadWord(const void* address) {
  Word word;
  std::memcpy(&word, address, sizeof(word));
  return word;
}

// Both forms look at 128 bytes per block and give up at the first block with
// a high bit: the OR of a block is one test, and a non-ASCII text is usually
// recognised within its first block.
constexpr size_t kBlockBytes = 128;

// Returns true when some byte of the 128-byte block has a bit of
// `high_bits`.
#if defined(__SSE2__)
inline bool BlockHasBits(const char* block, __m128i high_bits) {
  const __m128i* vectors = reinterpret_cast<const __m128i*>(block);
  __m128i any =
      _mm_or_si128(_mm_or_si128(_mm_or_si128(_mm_loadu_si128(vectors + 0),
                                             _mm_loadu_si128(vectors + 1)),
                                _mm_or_si128(_mm_loadu_si128(vectors + 2),
                                             _mm_loadu_si128(vectors + 3))),
                   _mm_or_si128(_mm_or_si128(_mm_loadu_si128(vectors + 4),
                                             _mm_loadu_si128(vectors + 5)),
                                _mm_or_si128(_mm_loadu_si128(vectors + 6),
                                             _mm_loadu_si128(vectors + 7))));
  any = _mm_and_si128(any, high_bits);
  return _mm_movemask_epi8(_mm_cmpeq_epi8(any, _mm_setzero_si128())) != 0xFFFF;
}
#else
inline bool BlockHasBits(const char* block, Word high_bits) {
  Word any = 0;
  for (size_t offset = 0; offset < kBlockBytes; offset += sizeof(Word)) {
    any |= LoadWord(block + offset);
  }
  return (any & high_bits) != 0;
}
#endif

// Returns true when no word of the `size` bytes at `bytes` has a bit of
// `high_bits`.
bool BytesClear(const char* bytes, size_t size, Word high_bits) {
#if defined(__SSE2__)
  const __m128i vector_bits =
      _mm_set1_epi64x(static_cast<long long>(static_cast<uint64_t>(
          sizeof(Word) == 8 ? high_bits
                            : (uint64_t{high_bits} << 32) | high_bits)));
#else
  const Word vector_bits = high_bits;
#endif
  while (size >= kBlockBytes) {
    if (BlockHasBits(bytes, vector_bits)) return false;
    bytes += kBlockBytes;
    size -= kBlockBytes;
  }
  Word any = 0;
  if (size >= sizeof(Word)) {
    // The last word overlaps the one before it. A wide text's words start
    // at even offsets either way, so each 16-bit slice is still one unit.
    for (size_t offset = 0; offset + sizeof(Word) < size;
         offset += sizeof(Word)) {
      any |= LoadWord(bytes + offset);
    }
    any |= LoadWord(bytes + size - sizeof(Word));
  } else {
    // Fewer bytes than a word, each piece kept at its offset.
    size_t offset = 0;
    if (sizeof(Word) == 8 && (size & 4) != 0) {
      uint32_t piece;
      std::memcpy(&piece, bytes, sizeof(piece));
      any |= piece;
      offset = 4;
    }
    if ((size & 2) != 0) {
      uint16_t piece;
      std::memcpy(&piece, bytes + offset, sizeof(piece));
      any |= Word{piece} << (8 * offset);
      offset += 2;
    }
    if ((size & 1) != 0) {
      any |= Word{static_cast<uint8_t>(bytes[offset])} << (8 * offset);
    }
  }
  return (any & high_bits) == 0;
}

}  // namespace

bool IsAscii(std::string_view text) {
  return BytesClear(text.data(), text.size(), Repeat(0x80));
}

bool IsAscii(std::u16string_view text) {
  // Each 16-bit slice of a word is one code unit; 0xFF80 covers the bits a
  // unit from 0x80 on has.
  Word high_bits = 0;
  for (size_t i = 0; i < sizeof(Word) / 2; ++i) {
    high_bits = (high_bits << 16) | 0xFF80;
  }
  return BytesClear(reinterpret_cast<const char*>(text.data()),
                    text.size() * sizeof(char16_t), high_bits);
}

std::string AsciiLower(std::string_view text) {
  std::string result(text);
  for (char& byte : result) byte = AsciiLowerByte(byte);
  return result;
}

std::string AsciiUpper(std::string_view text) {
  std::string result(text);
  for (char& byte : result) {
    if (byte >= 'a' && byte <= 'z')
      byte = static_cast<char>(byte - ('a' - 'A'));
  }
  return result;
}

}  // namespace base
