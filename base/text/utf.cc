#include "base/text/utf.h"

#include <bit>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

#include "base/immediate_crash.h"
#include "base/text/ascii.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

// Both conversions write into a scratch buffer sized for the worst case and
// then copy the result into a text of exactly the right size: that costs one
// copy of the output but neither a separate counting pass nor clearing room
// that is then overwritten.
//
// The fast paths read several bytes (or units) as one little-endian number
// and store whole words or vectors past the end of what they mean to write;
// the scratch buffer's slack takes those stores, and what follows overwrites
// them.

namespace base {
namespace {

constexpr char16_t kReplacementCharacter = 0xFFFD;

constexpr bool kLittleEndian = std::endian::native == std::endian::little;

// Room past the worst-case size of every scratch buffer.
constexpr size_t kSlack = 32;

// Scratch room: on the stack for short texts, on the heap otherwise. Never
// cleared.
template <typename Unit>
class ScratchBuffer {
 public:
  explicit ScratchBuffer(size_t units) {
    if (units <= kStackUnits) {
      data_ = stack_;
    } else {
      heap_.reset(new Unit[units]);
      data_ = heap_.get();
    }
  }
  Unit* data() { return data_; }

 private:
  static constexpr size_t kStackUnits = 4096 / sizeof(Unit);
  Unit stack_[kStackUnits];
  std::unique_ptr<Unit[]> heap_;
  Unit* data_;
};

inline uint32_t Load32(const void* address) {
  uint32_t value;
  std::memcpy(&value, address, sizeof(value));
  return value;
}

inline void Store16(void* address, uint32_t value) {
  const uint16_t narrow = static_cast<uint16_t>(value);
  std::memcpy(address, &narrow, sizeof(narrow));
}

inline void Store32(void* address, uint32_t value) {
  std::memcpy(address, &value, sizeof(value));
}

inline bool IsContinuation(uint8_t byte) { return (byte & 0xC0) == 0x80; }
inline bool IsHighSurrogate(uint32_t unit) { return (unit & 0xFC00) == 0xD800; }
inline bool IsLowSurrogate(uint32_t unit) { return (unit & 0xFC00) == 0xDC00; }

// ---------------------------------------------------------------------------
// UTF-8 to UTF-16.

// Decodes one sequence whose lead byte is 0x80 or above, reading nothing at
// or past `end`. Writes one or two units, advances `out` and returns where
// decoding resumes. An ill-formed sequence becomes one U+FFFD covering the
// lead byte and the bytes after it that still fitted.
inline const uint8_t* DecodeSequence(const uint8_t* in, const uint8_t* end,
                                     char16_t*& out, bool& well_formed) {
  const uint32_t lead = in[0];
  const size_t available = static_cast<size_t>(end - in);
  const uint8_t* resume;
  if (lead < 0xE0) {
    if (lead >= 0xC2 && available >= 2 && IsContinuation(in[1])) {
      *out++ = static_cast<char16_t>(((lead & 0x1F) << 6) | (in[1] & 0x3F));
      return in + 2;
    }
    resume = in + 1;
  } else if (lead < 0xF0) {
    // E0 would be overlong below A0; ED would encode a surrogate from A0.
    const uint8_t low = lead == 0xE0 ? 0xA0 : 0x80;
    const uint8_t high = lead == 0xED ? 0x9F : 0xBF;
    if (available < 2 || in[1] < low || in[1] > high) {
      resume = in + 1;
    } else if (available < 3 || !IsContinuation(in[2])) {
      resume = in + 2;
    } else {
      *out++ = static_cast<char16_t>(((lead & 0x0F) << 12) |
                                     ((in[1] & 0x3F) << 6) | (in[2] & 0x3F));
      return in + 3;
    }
  } else if (lead < 0xF5) {
    // F0 would be overlong below 90; F4 would pass U+10FFFF from 90.
    const uint8_t low = lead == 0xF0 ? 0x90 : 0x80;
    const uint8_t high = lead == 0xF4 ? 0x8F : 0xBF;
    if (available < 2 || in[1] < low || in[1] > high) {
      resume = in + 1;
    } else if (available < 3 || !IsContinuation(in[2])) {
      resume = in + 2;
    } else if (available < 4 || !IsContinuation(in[3])) {
      resume = in + 3;
    } else {
      const uint32_t code_point = ((lead & 0x07) << 18) |
                                  ((in[1] & 0x3F) << 12) |
                                  ((in[2] & 0x3F) << 6) | (in[3] & 0x3F);
      out[0] = static_cast<char16_t>(0xD7C0 + (code_point >> 10));
      out[1] = static_cast<char16_t>(0xDC00 + (code_point & 0x3FF));
      out += 2;
      return in + 4;
    }
  } else {
    resume = in + 1;
  }
  *out++ = kReplacementCharacter;
  well_formed = false;
  return resume;
}

// Decodes one well-formed sequence of two to four bytes from the four bytes
// at `in`, which must all be readable. Returns null, writing nothing, for
// anything else (ASCII included).
inline const uint8_t* DecodeWellFormed(const uint8_t* in, char16_t*& out) {
  // The bytes in reading order are the number's bytes from the lowest.
  const uint32_t bytes = Load32(in);
  if ((bytes & 0xC0E0) == 0x80C0) {
    // C0 and C1 would be overlong.
    if ((bytes & 0x1E) == 0) return nullptr;
    *out++ =
        static_cast<char16_t>(((bytes & 0x1F) << 6) | ((bytes >> 8) & 0x3F));
    return in + 2;
  }
  if ((bytes & 0xC0C0F0) == 0x8080E0) {
    const uint32_t code_point = ((bytes & 0x0F) << 12) |
                                ((bytes >> 2) & 0x0FC0) |
                                ((bytes >> 16) & 0x3F);
    // Overlong, or a surrogate.
    if (code_point < 0x800 || (code_point & 0xF800) == 0xD800) return nullptr;
    *out++ = static_cast<char16_t>(code_point);
    return in + 3;
  }
  if ((bytes & 0xC0C0C0F8) == 0x808080F0) {
    const uint32_t code_point =
        ((bytes & 0x07) << 18) | ((bytes & 0x3F00) << 4) |
        ((bytes >> 10) & 0x0FC0) | ((bytes >> 24) & 0x3F);
    // Overlong, or past U+10FFFF.
    if (code_point - 0x10000 > 0xFFFFF) return nullptr;
    out[0] = static_cast<char16_t>(0xD7C0 + (code_point >> 10));
    out[1] = static_cast<char16_t>(0xDC00 + (code_point & 0x3FF));
    out += 2;
    return in + 4;
  }
  return nullptr;
}

#if defined(__SSE2__)

// Spreads the first twelve bytes, four three-byte sequences, into one 32-bit
// lane each: lane k holds bytes 3k, 3k+1 and 3k+2 from its lowest byte, and
// zero on top.
inline __m128i SpreadTriples(__m128i bytes) {
  const __m128i low_half = _mm_set_epi32(0, 0, -1, -1);
  // The upper 64 bits start at byte 6 instead of byte 8.
  const __m128i halves =
      _mm_or_si128(_mm_and_si128(bytes, low_half),
                   _mm_andnot_si128(low_half, _mm_slli_si128(bytes, 2)));
  // In each half, bytes 3 to 5 move up to start the upper 32 bits.
  const __m128i first = _mm_set_epi32(0, 0x00FFFFFF, 0, 0x00FFFFFF);
  return _mm_or_si128(
      _mm_and_si128(halves, first),
      _mm_and_si128(_mm_slli_epi64(halves, 8), _mm_slli_epi64(first, 32)));
}

// Returns the code points of four three-byte sequences spread into lanes,
// and in `valid` all ones for each lane that is well-formed.
inline __m128i DecodeTriples(__m128i lanes, __m128i& valid) {
  const __m128i shape =
      _mm_cmpeq_epi32(_mm_and_si128(lanes, _mm_set1_epi32(0x00C0C0F0)),
                      _mm_set1_epi32(0x008080E0));
  const __m128i code_points = _mm_or_si128(
      _mm_or_si128(
          _mm_slli_epi32(_mm_and_si128(lanes, _mm_set1_epi32(0x0F)), 12),
          _mm_and_si128(_mm_srli_epi32(lanes, 2), _mm_set1_epi32(0x0FC0))),
      _mm_and_si128(_mm_srli_epi32(lanes, 16), _mm_set1_epi32(0x3F)));
  // Below U+0800 is overlong; U+D800 to U+DFFF are surrogates.
  const __m128i top = _mm_srli_epi32(code_points, 11);
  const __m128i bad = _mm_or_si128(_mm_cmpeq_epi32(top, _mm_setzero_si128()),
                                   _mm_cmpeq_epi32(top, _mm_set1_epi32(0x1B)));
  valid = _mm_andnot_si128(bad, shape);
  return code_points;
}

// Packs eight 32-bit lanes holding values up to 0xFFFF into 16-bit units.
inline __m128i PackUnits(__m128i low, __m128i high) {
  // The signed saturating pack keeps values of -0x8000 to 0x7FFF.
  const __m128i bias32 = _mm_set1_epi32(0x8000);
  const __m128i packed =
      _mm_packs_epi32(_mm_sub_epi32(low, bias32), _mm_sub_epi32(high, bias32));
  return _mm_xor_si128(packed, _mm_set1_epi16(static_cast<short>(0x8000)));
}

// Decodes the well-formed three-byte sequences among the first eight (24
// bytes; 28 must be readable) up to the first that is not. Returns how many
// it decoded; all eight units are stored.
inline int DecodeTripleBlock(const uint8_t*& in, char16_t*& out) {
  __m128i valid_low, valid_high;
  const __m128i low = DecodeTriples(
      SpreadTriples(_mm_loadu_si128(reinterpret_cast<const __m128i*>(in))),
      valid_low);
  const __m128i high = DecodeTriples(
      SpreadTriples(_mm_loadu_si128(reinterpret_cast<const __m128i*>(in + 12))),
      valid_high);
  _mm_storeu_si128(reinterpret_cast<__m128i*>(out), PackUnits(low, high));
  // Two mask bits per sequence. A whole block advances by a constant, so
  // that the next block's loads need not wait for this block's result.
  const unsigned valid = static_cast<unsigned>(
      _mm_movemask_epi8(_mm_packs_epi32(valid_low, valid_high)));
  if (valid == 0xFFFF) {
    in += 24;
    out += 8;
    return 8;
  }
  const int count = std::countr_one(valid) / 2;
  in += 3 * count;
  out += count;
  return count;
}

// Decodes the well-formed four-byte sequences among the first four (16
// bytes) up to the first that is not. Returns how many it decoded; all
// eight units are stored.
inline int DecodeQuadBlock(const uint8_t*& in, char16_t*& out) {
  const __m128i lanes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in));
  const __m128i shape = _mm_cmpeq_epi32(
      _mm_and_si128(lanes, _mm_set1_epi32(static_cast<int>(0xC0C0C0F8))),
      _mm_set1_epi32(static_cast<int>(0x808080F0)));
  const __m128i code_points = _mm_or_si128(
      _mm_or_si128(
          _mm_slli_epi32(_mm_and_si128(lanes, _mm_set1_epi32(0x07)), 18),
          _mm_slli_epi32(_mm_and_si128(lanes, _mm_set1_epi32(0x3F00)), 4)),
      _mm_or_si128(
          _mm_and_si128(_mm_srli_epi32(lanes, 10), _mm_set1_epi32(0x0FC0)),
          _mm_srli_epi32(_mm_and_si128(lanes, _mm_set1_epi32(0x3F000000)),
                         24)));
  // Above the supplementary planes, or overlong: outside 0 to 0xFFFFF once
  // 0x10000 is taken off.
  const __m128i offset = _mm_sub_epi32(code_points, _mm_set1_epi32(0x10000));
  const __m128i in_range =
      _mm_cmpeq_epi32(_mm_srli_epi32(offset, 20), _mm_setzero_si128());
  // The high surrogate in the low half of each lane comes first.
  const __m128i high_surrogates =
      _mm_add_epi32(_mm_srli_epi32(offset, 10), _mm_set1_epi32(0xD800));
  const __m128i low_surrogates =
      _mm_slli_epi32(_mm_or_si128(_mm_and_si128(offset, _mm_set1_epi32(0x3FF)),
                                  _mm_set1_epi32(0xDC00)),
                     16);
  _mm_storeu_si128(reinterpret_cast<__m128i*>(out),
                   _mm_or_si128(high_surrogates, low_surrogates));
  // Four mask bits per sequence.
  const unsigned valid =
      static_cast<unsigned>(_mm_movemask_epi8(_mm_and_si128(shape, in_range)));
  if (valid == 0xFFFF) {
    in += 16;
    out += 8;
    return 4;
  }
  const int count = std::countr_one(valid) / 4;
  in += 4 * count;
  out += 2 * count;
  return count;
}

// Decodes sequences of two to four bytes, well-formed or not, while at
// least 32 bytes remain. Returns at the first ASCII byte or when fewer
// remain.
const uint8_t* DecodeMultiByteRun(const uint8_t* in, const uint8_t* end,
                                  char16_t*& out, bool& well_formed) {
  while (end - in >= 32) {
    const uint8_t lead = *in;
    if (lead < 0x80) break;
    if ((lead & 0xF0) == 0xE0) {
      if (DecodeTripleBlock(in, out) != 0) continue;
    } else if ((lead & 0xF8) == 0xF0) {
      if (DecodeQuadBlock(in, out) != 0) continue;
    }
    const uint8_t* next = DecodeWellFormed(in, out);
    in = next != nullptr ? next : DecodeSequence(in, end, out, well_formed);
  }
  return in;
}

#endif  // defined(__SSE2__)

// Decodes the whole input into `out`, which has room for one unit per input
// byte (no sequence yields more units than it has bytes) and kSlack more.
// Returns the end of what was written.
char16_t* DecodeUtf8(const uint8_t* in, const uint8_t* end, char16_t* out,
                     bool& well_formed) {
  if constexpr (kLittleEndian) {
#if defined(__SSE2__)
    const __m128i zero = _mm_setzero_si128();
    while (end - in >= 32) {
      // Whatever ASCII comes first, up to sixteen bytes; all sixteen are
      // written, and what follows overwrites the rest.
      const __m128i bytes =
          _mm_loadu_si128(reinterpret_cast<const __m128i*>(in));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(out),
                       _mm_unpacklo_epi8(bytes, zero));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 8),
                       _mm_unpackhi_epi8(bytes, zero));
      const int ascii = std::countr_zero(
          static_cast<unsigned>(_mm_movemask_epi8(bytes)) | 0x10000u);
      in += ascii;
      out += ascii;
      // Then one more character. ASCII and two-byte sequences, which mix
      // unpredictably in Latin text, are told apart without a branch.
      const uint32_t next = Load32(in);
      const bool is_ascii = (next & 0x80) == 0;
      const bool is_pair = (next & 0xC0E0) == 0x80C0 && (next & 0x1E) != 0;
      if (!is_ascii && !is_pair) {
        in = DecodeMultiByteRun(in, end, out, well_formed);
        continue;
      }
      *out++ = static_cast<char16_t>(
          is_ascii ? next & 0x7F : ((next & 0x1F) << 6) | ((next >> 8) & 0x3F));
      in += is_ascii ? 1 : 2;
    }
#else
    using Word = uintptr_t;
    constexpr Word kHighBits = ~Word{0} / 0xFF * 0x80;
    while (end - in >= 4) {
      // ASCII a word at a time, then well-formed sequences four bytes at a
      // time; whatever stops both is left to the careful loop below.
      while (static_cast<size_t>(end - in) >= sizeof(Word)) {
        Word word;
        std::memcpy(&word, in, sizeof(word));
        if (word & kHighBits) break;
        for (size_t i = 0; i < sizeof(Word); ++i) out[i] = in[i];
        in += sizeof(Word);
        out += sizeof(Word);
      }
      while (in < end && *in < 0x80) *out++ = *in++;
      while (end - in >= 4) {
        const uint8_t* next = DecodeWellFormed(in, out);
        if (next == nullptr) break;
        in = next;
      }
      if (end - in >= 4 && *in >= 0x80) {
        in = DecodeSequence(in, end, out, well_formed);
      }
    }
#endif
  }
  while (in < end) {
    if (*in < 0x80) {
      *out++ = *in++;
    } else {
      in = DecodeSequence(in, end, out, well_formed);
    }
  }
  return out;
}

// ---------------------------------------------------------------------------
// UTF-16 to UTF-8.

// Encodes one unit from U+0800 on, or a surrogate pair, reading nothing at
// or past `end`. Writes three or four bytes (and may store one byte more),
// advances `out` and returns where encoding resumes.
inline const char16_t* EncodeLongUnit(const char16_t* in, const char16_t* end,
                                      uint8_t*& out, bool& well_formed) {
  const uint32_t unit = *in;
  if ((unit & 0xF800) != 0xD800) {
    Store32(out, 0x8080E0 | (unit >> 12) | ((unit << 2) & 0x3F00) |
                     ((unit & 0x3F) << 16));
    out += 3;
    return in + 1;
  }
  if (IsHighSurrogate(unit) && end - in >= 2 && IsLowSurrogate(in[1])) {
    const uint32_t code_point = (unit << 10) + in[1] - 0x35FDC00;
    Store32(out,
            0x808080F0 | (code_point >> 18) | ((code_point >> 4) & 0x3F00) |
                ((code_point << 10) & 0x3F0000) | ((code_point & 0x3F) << 24));
    out += 4;
    return in + 2;
  }
  out[0] = 0xEF;
  out[1] = 0xBF;
  out[2] = 0xBD;
  out += 3;
  well_formed = false;
  return in + 1;
}

#if defined(__SSE2__)

// Returns the UTF-8 bytes of four units from U+0800 on, one unit per 32-bit
// lane, from its lowest byte.
inline __m128i EncodeTriples(__m128i units) {
  return _mm_or_si128(
      _mm_or_si128(_mm_set1_epi32(0x008080E0), _mm_srli_epi32(units, 12)),
      _mm_or_si128(
          _mm_and_si128(_mm_slli_epi32(units, 2), _mm_set1_epi32(0x3F00)),
          _mm_slli_epi32(_mm_and_si128(units, _mm_set1_epi32(0x3F)), 16)));
}

// Gathers the low three bytes of each 32-bit lane into the first twelve
// bytes.
inline __m128i GatherTriples(__m128i lanes) {
  // In each half, the upper lane's bytes move down next to the lower's.
  const __m128i first = _mm_set_epi32(0, 0x00FFFFFF, 0, 0x00FFFFFF);
  const __m128i halves =
      _mm_or_si128(_mm_and_si128(lanes, first),
                   _mm_srli_epi64(_mm_andnot_si128(first, lanes), 8));
  // The upper half's six bytes move down to start at byte 6.
  const __m128i low_half = _mm_set_epi32(0, 0, -1, -1);
  return _mm_or_si128(_mm_and_si128(halves, low_half),
                      _mm_srli_si128(_mm_andnot_si128(low_half, halves), 2));
}

// Encodes the units among the first eight that are from U+0800 on and not
// surrogates, up to the first that is not, three bytes each. Returns how
// many it encoded; 28 bytes are stored.
inline int EncodeTripleBlock(const char16_t*& in, uint8_t*& out) {
  const __m128i units = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in));
  const __m128i top =
      _mm_and_si128(units, _mm_set1_epi16(static_cast<short>(0xF800)));
  const __m128i short_or_surrogate = _mm_or_si128(
      _mm_cmpeq_epi16(top, _mm_setzero_si128()),
      _mm_cmpeq_epi16(top, _mm_set1_epi16(static_cast<short>(0xD800))));
  const __m128i zero = _mm_setzero_si128();
  _mm_storeu_si128(
      reinterpret_cast<__m128i*>(out),
      GatherTriples(EncodeTriples(_mm_unpacklo_epi16(units, zero))));
  _mm_storeu_si128(
      reinterpret_cast<__m128i*>(out + 12),
      GatherTriples(EncodeTriples(_mm_unpackhi_epi16(units, zero))));
  // Two mask bits per unit.
  const unsigned invalid =
      static_cast<unsigned>(_mm_movemask_epi8(short_or_surrogate));
  if (invalid == 0) {
    in += 8;
    out += 24;
    return 8;
  }
  const int count = std::countr_zero(invalid) / 2;
  in += count;
  out += 3 * count;
  return count;
}

// Encodes the surrogate pairs among the first four pairs of units, up to
// the first pair that is not one, four bytes each. Returns how many it
// encoded; 16 bytes are stored.
inline int EncodePairBlock(const char16_t*& in, uint8_t*& out) {
  const __m128i lanes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in));
  const __m128i shape = _mm_cmpeq_epi32(
      _mm_and_si128(lanes, _mm_set1_epi32(static_cast<int>(0xFC00FC00))),
      _mm_set1_epi32(static_cast<int>(0xDC00D800)));
  const __m128i code_points = _mm_add_epi32(
      _mm_or_si128(
          _mm_slli_epi32(_mm_and_si128(lanes, _mm_set1_epi32(0x3FF)), 10),
          _mm_and_si128(_mm_srli_epi32(lanes, 16), _mm_set1_epi32(0x3FF))),
      _mm_set1_epi32(0x10000));
  const __m128i bytes = _mm_or_si128(
      _mm_or_si128(_mm_or_si128(_mm_set1_epi32(static_cast<int>(0x808080F0)),
                                _mm_srli_epi32(code_points, 18)),
                   _mm_and_si128(_mm_srli_epi32(code_points, 4),
                                 _mm_set1_epi32(0x3F00))),
      _mm_or_si128(_mm_and_si128(_mm_slli_epi32(code_points, 10),
                                 _mm_set1_epi32(0x3F0000)),
                   _mm_and_si128(_mm_slli_epi32(code_points, 24),
                                 _mm_set1_epi32(0x3F000000))));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(out), bytes);
  // Four mask bits per pair.
  const unsigned valid = static_cast<unsigned>(_mm_movemask_epi8(shape));
  if (valid == 0xFFFF) {
    in += 8;
    out += 16;
    return 4;
  }
  const int count = std::countr_one(valid) / 4;
  in += 2 * count;
  out += 4 * count;
  return count;
}

// Encodes units from U+0800 on, and surrogates, while at least 16 units
// remain. Returns at the first unit below U+0800 or when fewer remain.
const char16_t* EncodeLongRun(const char16_t* in, const char16_t* end,
                              uint8_t*& out, bool& well_formed) {
  while (end - in >= 16) {
    const uint32_t unit = *in;
    if (unit < 0x800) break;
    if (IsHighSurrogate(unit)) {
      if (EncodePairBlock(in, out) != 0) continue;
    } else if (EncodeTripleBlock(in, out) != 0) {
      continue;
    }
    in = EncodeLongUnit(in, end, out, well_formed);
  }
  return in;
}

#endif  // defined(__SSE2__)

// Encodes the whole input into `out`, which has room for three bytes per
// unit (no unit yields more; a pair yields four for two units) and kSlack
// more. Returns the end of what was written.
uint8_t* EncodeUtf8(const char16_t* in, const char16_t* end, uint8_t* out,
                    bool& well_formed) {
  if constexpr (kLittleEndian) {
#if defined(__SSE2__)
    const __m128i high_bits = _mm_set1_epi16(static_cast<short>(0xFF80));
    const __m128i zero = _mm_setzero_si128();
    while (end - in >= 16) {
      // Whatever ASCII comes first, up to eight units; all eight bytes are
      // written, and what follows overwrites the rest.
      const __m128i units =
          _mm_loadu_si128(reinterpret_cast<const __m128i*>(in));
      _mm_storel_epi64(reinterpret_cast<__m128i*>(out),
                       _mm_packus_epi16(units, units));
      const unsigned ascii = static_cast<unsigned>(_mm_movemask_epi8(
          _mm_cmpeq_epi16(_mm_and_si128(units, high_bits), zero)));
      const int count = std::countr_zero(~ascii) / 2;
      in += count;
      out += count;
      // Then one more unit. ASCII and two-byte units, which mix
      // unpredictably in Latin text, are told apart without a branch.
      const uint32_t unit = *in;
      if (unit >= 0x800) {
        in = EncodeLongRun(in, end, out, well_formed);
        continue;
      }
      const bool is_ascii = unit < 0x80;
      Store16(out,
              is_ascii ? unit : 0x80C0 | (unit >> 6) | ((unit & 0x3F) << 8));
      out += is_ascii ? 1 : 2;
      ++in;
    }
#endif
  }
  while (in < end) {
    const uint32_t unit = *in;
    if (unit < 0x80) {
      *out++ = static_cast<uint8_t>(unit);
      ++in;
    } else if (unit < 0x800) {
      out[0] = static_cast<uint8_t>(0xC0 | (unit >> 6));
      out[1] = static_cast<uint8_t>(0x80 | (unit & 0x3F));
      out += 2;
      ++in;
    } else if (kLittleEndian) {
      in = EncodeLongUnit(in, end, out, well_formed);
    } else if ((unit & 0xF800) != 0xD800) {
      out[0] = static_cast<uint8_t>(0xE0 | (unit >> 12));
      out[1] = static_cast<uint8_t>(0x80 | ((unit >> 6) & 0x3F));
      out[2] = static_cast<uint8_t>(0x80 | (unit & 0x3F));
      out += 3;
      ++in;
    } else if (IsHighSurrogate(unit) && end - in >= 2 &&
               IsLowSurrogate(in[1])) {
      const uint32_t code_point = (unit << 10) + in[1] - 0x35FDC00;
      out[0] = static_cast<uint8_t>(0xF0 | (code_point >> 18));
      out[1] = static_cast<uint8_t>(0x80 | ((code_point >> 12) & 0x3F));
      out[2] = static_cast<uint8_t>(0x80 | ((code_point >> 6) & 0x3F));
      out[3] = static_cast<uint8_t>(0x80 | (code_point & 0x3F));
      out += 4;
      in += 2;
    } else {
      out[0] = 0xEF;
      out[1] = 0xBF;
      out[2] = 0xBD;
      out += 3;
      ++in;
      well_formed = false;
    }
  }
  return out;
}

}  // namespace

std::u16string Utf8ToWide(std::string_view utf8) {
  bool well_formed;
  return Utf8ToWide(utf8, well_formed);
}

std::u16string Utf8ToWide(std::string_view utf8, bool& well_formed) {
  CHECK(utf8.size() <= std::u16string().max_size() - kSlack);
  const uint8_t* in = reinterpret_cast<const uint8_t*>(utf8.data());
  well_formed = true;
  if (IsAscii(utf8)) return std::u16string(in, in + utf8.size());
  ScratchBuffer<char16_t> scratch(utf8.size() + kSlack);
  const char16_t* written =
      DecodeUtf8(in, in + utf8.size(), scratch.data(), well_formed);
  return std::u16string(scratch.data(),
                        static_cast<size_t>(written - scratch.data()));
}

std::string WideToUtf8(std::u16string_view wide) {
  bool well_formed;
  return WideToUtf8(wide, well_formed);
}

std::string WideToUtf8(std::u16string_view wide, bool& well_formed) {
  CHECK(wide.size() <= (std::string().max_size() - kSlack) / 3);
  well_formed = true;
  const char16_t* in = wide.data();
  const char16_t* end = in + wide.size();
  if (IsAscii(wide)) return std::string(in, end);
  ScratchBuffer<uint8_t> scratch(3 * wide.size() + kSlack);
  const uint8_t* written = EncodeUtf8(in, end, scratch.data(), well_formed);
  return std::string(reinterpret_cast<const char*>(scratch.data()),
                     static_cast<size_t>(written - scratch.data()));
}

}  // namespace base
