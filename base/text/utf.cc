#include "base/text/utf.h"

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "base/immediate_crash.h"
#include "base/text/ascii.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace base {
namespace {

constexpr char16_t kReplacementCharacter = 0xFFFD;

using Word = uintptr_t;
constexpr Word kWordHighBits = ~Word{0} / 0xFF * 0x80;

inline bool IsContinuation(uint8_t byte) { return (byte & 0xC0) == 0x80; }

inline int CountTrailingZeros(unsigned mask) { return __builtin_ctz(mask); }

// Decodes one sequence whose lead byte is 0x80 or above; `end` bounds the
// input. Writes one or two units, advances `out` and returns where decoding
// resumes. An ill-formed sequence becomes one U+FFFD covering the lead byte
// and the bytes after it that still fitted.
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
      out[0] = static_cast<char16_t>(0xD800 + ((code_point - 0x10000) >> 10));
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

// Decodes the whole input into `out`, which has room for one unit per input
// byte (no sequence yields more units than it has bytes). Returns the end of
// what was written.
char16_t* DecodeUtf8(const uint8_t* in, const uint8_t* end, char16_t* out,
                     bool& well_formed) {
  while (in < end) {
    if (*in < 0x80) {
      // ASCII runs are copied many bytes at a time. Whole blocks are
      // written even when only their start is ASCII: the room for one unit
      // per byte covers them, and the next sequence overwrites the rest.
#if defined(__SSE2__)
      const __m128i zero = _mm_setzero_si128();
      while (end - in >= 16) {
        const __m128i bytes =
            _mm_loadu_si128(reinterpret_cast<const __m128i*>(in));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out),
                         _mm_unpacklo_epi8(bytes, zero));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 8),
                         _mm_unpackhi_epi8(bytes, zero));
        const unsigned high = static_cast<unsigned>(_mm_movemask_epi8(bytes));
        if (high != 0) {
          const int ascii = CountTrailingZeros(high);
          in += ascii;
          out += ascii;
          break;
        }
        in += 16;
        out += 16;
      }
#else
      while (static_cast<size_t>(end - in) >= sizeof(Word)) {
        Word word;
        std::memcpy(&word, in, sizeof(word));
        if (word & kWordHighBits) break;
        for (size_t i = 0; i < sizeof(Word); ++i) out[i] = in[i];
        in += sizeof(Word);
        out += sizeof(Word);
      }
#endif
      while (in < end && *in < 0x80) *out++ = *in++;
      continue;
    }
    do {
      in = DecodeSequence(in, end, out, well_formed);
    } while (in < end && *in >= 0x80);
  }
  return out;
}

// Returns the UTF-8 length of `wide`, U+FFFD counted for lone surrogates.
size_t EncodedLength(const char16_t* in, const char16_t* end) {
  size_t length = 0;
  for (; in < end; ++in) {
    const char16_t unit = *in;
    if (unit < 0x80) {
      length += 1;
    } else if (unit < 0x800) {
      length += 2;
    } else if (unit >= 0xD800 && unit <= 0xDBFF && end - in >= 2 &&
               in[1] >= 0xDC00 && in[1] <= 0xDFFF) {
      length += 4;
      ++in;
    } else {
      length += 3;
    }
  }
  return length;
}

// Encodes the whole input into `out`, which has exactly the room
// EncodedLength asks for.
void EncodeUtf8(const char16_t* in, const char16_t* end, uint8_t* out,
                bool& well_formed) {
  while (in < end) {
    if (*in < 0x80) {
      // Eight units at a time while they are ASCII. The eight bytes are
      // always stored: what follows needs at least one byte per unit.
#if defined(__SSE2__)
      const __m128i high_bits = _mm_set1_epi16(static_cast<short>(0xFF80));
      const __m128i zero = _mm_setzero_si128();
      while (end - in >= 8) {
        const __m128i units =
            _mm_loadu_si128(reinterpret_cast<const __m128i*>(in));
        _mm_storel_epi64(reinterpret_cast<__m128i*>(out),
                         _mm_packus_epi16(units, units));
        const unsigned ascii = static_cast<unsigned>(_mm_movemask_epi8(
            _mm_cmpeq_epi16(_mm_and_si128(units, high_bits), zero)));
        if (ascii != 0xFFFF) {
          const int count = CountTrailingZeros(~ascii) / 2;
          in += count;
          out += count;
          break;
        }
        in += 8;
        out += 8;
      }
#endif
      while (in < end && *in < 0x80) *out++ = static_cast<uint8_t>(*in++);
      continue;
    }
    do {
      const uint32_t unit = *in;
      if (unit < 0x800) {
        out[0] = static_cast<uint8_t>(0xC0 | (unit >> 6));
        out[1] = static_cast<uint8_t>(0x80 | (unit & 0x3F));
        out += 2;
        ++in;
      } else if ((unit & 0xF800) != 0xD800) {
        out[0] = static_cast<uint8_t>(0xE0 | (unit >> 12));
        out[1] = static_cast<uint8_t>(0x80 | ((unit >> 6) & 0x3F));
        out[2] = static_cast<uint8_t>(0x80 | (unit & 0x3F));
        out += 3;
        ++in;
      } else if (unit <= 0xDBFF && end - in >= 2 &&
                 (in[1] & 0xFC00) == 0xDC00) {
        const uint32_t code_point =
            0x10000 + ((unit - 0xD800) << 10) + (in[1] - 0xDC00);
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
    } while (in < end && *in >= 0x80);
  }
}

}  // namespace

std::u16string Utf8ToWide(std::string_view utf8) {
  bool well_formed;
  return Utf8ToWide(utf8, well_formed);
}

std::u16string Utf8ToWide(std::string_view utf8, bool& well_formed) {
  CHECK(utf8.size() <= std::u16string().max_size());
  const uint8_t* in = reinterpret_cast<const uint8_t*>(utf8.data());
  well_formed = true;
  if (IsAscii(utf8)) return std::u16string(in, in + utf8.size());
  std::u16string result(utf8.size(), u'\0');
  const size_t length = static_cast<size_t>(
      DecodeUtf8(in, in + utf8.size(), result.data(), well_formed) -
      result.data());
  result.resize(length);
  // Three-byte text needs a third of the room made; give the rest back.
  if (length < result.capacity() / 2) result.shrink_to_fit();
  return result;
}

std::string WideToUtf8(std::u16string_view wide) {
  bool well_formed;
  return WideToUtf8(wide, well_formed);
}

std::string WideToUtf8(std::u16string_view wide, bool& well_formed) {
  CHECK(wide.size() <= std::u16string().max_size());
  well_formed = true;
  const char16_t* in = wide.data();
  const char16_t* end = in + wide.size();
  if (IsAscii(wide)) return std::string(in, end);
  const size_t length = EncodedLength(in, end);
  CHECK(length <= std::string().max_size());
  std::string result(length, '\0');
  EncodeUtf8(in, end, reinterpret_cast<uint8_t*>(result.data()), well_formed);
  return result;
}

}  // namespace base
