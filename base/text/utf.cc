#include "base/text/utf.h"

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

#include "base/immediate_crash.h"
#include "base/text/ascii.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
// On x86-64 the ASCII paths use AVX2 where the processor has it.
#if defined(__SSE2__) && defined(__x86_64__) && defined(__GNUC__)
#define ORVEX_UTF_AVX2 1
#include <cpuid.h>
#include <immintrin.h>
#endif

// A text that is all ASCII, the common case, is widened or narrowed straight
// into its result, which has exactly its size. Anything else is written into
// room for the worst case, never cleared: on the stack for short texts, and
// then copied into a text of exactly the right size, which costs one copy of
// the output but no separate counting pass; for long texts the room is the
// result itself, kept when little of it stays unused and copied like a short
// text's otherwise.
//
// With AVX2, text that mixes ASCII with two- and three-byte sequences (in
// UTF-8) or with units below U+0800 (in UTF-16), which is most text that is
// not ASCII, goes through fixed windows of 32 bytes or 16 units that are
// classified, checked and packed by shuffles from tables as a whole. Other
// text goes a character, or a run of characters of one length, at a time.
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

// Makes `text` `size` units long without clearing the new units, which the
// caller then writes before anything reads them. Clearing first would store
// every unit twice; for ASCII that is most of the work.
#if defined(__cpp_lib_string_resize_and_overwrite)
template <typename Text>
void ResizeForOverwrite(Text& text, size_t size) {
  text.resize_and_overwrite(size, [](auto*, size_t count) { return count; });
}
#elif defined(__GLIBCXX__) && _GLIBCXX_USE_CXX11_ABI
// libstdc++ before C++23 has no public form, but its strings set their
// length through a private member. An explicit instantiation may name it
// (access is not checked there) and hand it out through a friend.
template <typename Tag, typename Tag::Member kMember>
struct ExposeMember {
  friend typename Tag::Member MemberOf(Tag) { return kMember; }
};
struct NarrowSetLength {
  using Member = void (std::string::*)(std::string::size_type);
  friend Member MemberOf(NarrowSetLength);
};
struct WideSetLength {
  using Member = void (std::u16string::*)(std::u16string::size_type);
  friend Member MemberOf(WideSetLength);
};
template struct ExposeMember<NarrowSetLength, &std::string::_M_set_length>;
template struct ExposeMember<WideSetLength, &std::u16string::_M_set_length>;

inline void ResizeForOverwrite(std::string& text, size_t size) {
  text.reserve(size);
  (text.*MemberOf(NarrowSetLength{}))(size);
}
inline void ResizeForOverwrite(std::u16string& text, size_t size) {
  text.reserve(size);
  (text.*MemberOf(WideSetLength{}))(size);
}
#else
template <typename Text>
void ResizeForOverwrite(Text& text, size_t size) {
  text.resize(size);
}
#endif

// Returns the two written parts as one text.
template <typename Text, typename Unit>
Text Concatenate(const Unit* first, const Unit* first_end, const Unit* second,
                 const Unit* second_end) {
  using Char = typename Text::value_type;
  Text text;
  text.reserve(
      static_cast<size_t>((first_end - first) + (second_end - second)));
  text.append(reinterpret_cast<const Char*>(first),
              static_cast<size_t>(first_end - first));
  text.append(reinterpret_cast<const Char*>(second),
              static_cast<size_t>(second_end - second));
  return text;
}

// Where a conversion writes: on the stack for short texts, otherwise
// straight into the result, made large enough for the worst case. Never
// cleared.
template <typename Text>
class Output {
 public:
  using Unit = std::conditional_t<sizeof(typename Text::value_type) == 1,
                                  uint8_t, char16_t>;

  explicit Output(size_t units) {
    if (units <= kStackUnits) {
      data_ = stack_;
    } else {
      ResizeForOverwrite(text_, units);
      data_ = reinterpret_cast<Unit*>(text_.data());
    }
  }
  Unit* data() { return data_; }

  // Returns the text written from data() to `end`.
  Text Finish(const Unit* end) { return Finish(end, end, end); }

  // Returns the text written in two parts, from data() to `first_end` and
  // from `second` to `second_end`.
  Text Finish(const Unit* first_end, const Unit* second,
              const Unit* second_end) {
    const size_t first_size = static_cast<size_t>(first_end - data_);
    const size_t second_size = static_cast<size_t>(second_end - second);
    const size_t size = first_size + second_size;
    // The usual texts leave little of the room unused (about one unit for
    // each byte, or three bytes for each unit of CJK text), and keep it.
    // Where much would be left, the parts are copied into a text of their
    // size instead.
    if (data_ == stack_ || text_.capacity() - size > size / 8) {
      if (second == second_end) {
        return Text(reinterpret_cast<const typename Text::value_type*>(data_),
                    first_size);
      }
      return Concatenate<Text>(data_, first_end, second, second_end);
    }
    std::memmove(data_ + first_size, second, second_size * sizeof(Unit));
    text_.resize(size);
    return std::move(text_);
  }

 private:
  // Enough for a 4 KiB text in either direction.
  static constexpr size_t kStackUnits = 12 * 1024 / sizeof(Unit);
  Unit stack_[kStackUnits];
  Text text_;
  Unit* data_;
};

inline uint32_t Load32(const void* address) {
  uint32_t value;
  std::memcpy(&value, address, sizeof(value));
  return value;
}

#if defined(__SSE2__)
// Only the SSE2 paths store two bytes at a time.
inline void Store16(void* address, uint32_t value) {
  const uint16_t narrow = static_cast<uint16_t>(value);
  std::memcpy(address, &narrow, sizeof(narrow));
}
#endif

inline void Store32(void* address, uint32_t value) {
  std::memcpy(address, &value, sizeof(value));
}

#if defined(ORVEX_UTF_AVX2)
// A store takes 32 bytes instead of 16, and both directions are mostly
// bound by stores. Worth it from a few hundred units on, where the setup is
// paid back.
constexpr size_t kAvx2MinimumUnits = 512;

// Returns whether the processor has AVX2, and POPCNT, which every such
// processor has and the decoder uses with it, and whether the system saves
// the upper halves of the vector registers.
bool DetectAvx2() {
  unsigned eax = 0;
  unsigned ebx = 0;
  unsigned ecx = 0;
  unsigned edx = 0;
  if (__get_cpuid_max(0, nullptr) < 7) return false;
  __cpuid(1, eax, ebx, ecx, edx);
  constexpr unsigned kPopcnt = 1u << 23;
  constexpr unsigned kOsSavesState = 1u << 27;
  constexpr unsigned kAvx = 1u << 28;
  constexpr unsigned kNeeded = kPopcnt | kOsSavesState | kAvx;
  if ((ecx & kNeeded) != kNeeded) return false;
  unsigned enabled_low = 0;
  unsigned enabled_high = 0;
  __asm__("xgetbv" : "=a"(enabled_low), "=d"(enabled_high) : "c"(0));
  constexpr unsigned kVectorState = 0x6;  // XMM and YMM.
  if ((enabled_low & kVectorState) != kVectorState) return false;
  __cpuid_count(7, 0, eax, ebx, ecx, edx);
  constexpr unsigned kAvx2 = 1u << 5;
  return (ebx & kAvx2) != 0;
}

bool HasAvx2() {
  static const bool has_avx2 = DetectAvx2();
  return has_avx2;
}

#endif  // defined(ORVEX_UTF_AVX2)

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
// and in `shape` all ones for each lane whose bytes are a lead from E0 to EF
// and two continuation bytes.
inline __m128i DecodeTriples(__m128i lanes, __m128i& shape) {
  shape = _mm_cmpeq_epi32(_mm_and_si128(lanes, _mm_set1_epi32(0x00C0C0F0)),
                          _mm_set1_epi32(0x008080E0));
  return _mm_or_si128(
      _mm_or_si128(
          _mm_slli_epi32(_mm_and_si128(lanes, _mm_set1_epi32(0x0F)), 12),
          _mm_and_si128(_mm_srli_epi32(lanes, 2), _mm_set1_epi32(0x0FC0))),
      _mm_and_si128(_mm_srli_epi32(lanes, 16), _mm_set1_epi32(0x3F)));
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
  __m128i shape_low;
  __m128i shape_high;
  const __m128i low = DecodeTriples(
      SpreadTriples(_mm_loadu_si128(reinterpret_cast<const __m128i*>(in))),
      shape_low);
  const __m128i high = DecodeTriples(
      SpreadTriples(_mm_loadu_si128(reinterpret_cast<const __m128i*>(in + 12))),
      shape_high);
  const __m128i units = PackUnits(low, high);
  _mm_storeu_si128(reinterpret_cast<__m128i*>(out), units);
  // Below U+0800 is overlong; U+D800 to U+DFFF are surrogates.
  const __m128i top = _mm_srli_epi16(units, 11);
  const __m128i bad = _mm_or_si128(_mm_cmpeq_epi16(top, _mm_setzero_si128()),
                                   _mm_cmpeq_epi16(top, _mm_set1_epi16(0x1B)));
  // Two mask bits per sequence. A whole block advances by a constant, so
  // that the next block's loads need not wait for this block's result.
  const unsigned valid = static_cast<unsigned>(_mm_movemask_epi8(
      _mm_andnot_si128(bad, _mm_packs_epi32(shape_low, shape_high))));
  if (valid == 0xFFFF) {
    in += 24;
    out += 8;
    return 8;
  }
  const int count = __builtin_ctz(~valid) / 2;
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
  const int count = __builtin_ctz(~valid) / 4;
  in += 4 * count;
  out += 2 * count;
  return count;
}

// Where decoding stands: the next byte to read and the next unit to write.
// Passed and returned by value, so that the callers' positions can stay in
// registers.
struct Utf8Position {
  const uint8_t* in;
  char16_t* out;
};

// Decodes sequences of two to four bytes, well-formed or not, and lone
// ASCII bytes between them, while at least 32 bytes remain. Returns at a
// run of ASCII or when fewer remain.
[[gnu::noinline]] Utf8Position DecodeMultiByteRun(const uint8_t* in,
                                                  const uint8_t* end,
                                                  char16_t* out,
                                                  bool& well_formed) {
  while (end - in >= 32) {
    const uint8_t lead = *in;
    if (lead < 0x80) {
      if (in[1] < 0x80) break;
      *out++ = lead;
      ++in;
      continue;
    }
    // Whole blocks go on straight into the next one.
    const uint8_t* const start = in;
    if ((lead & 0xF0) == 0xE0) {
      while (DecodeTripleBlock(in, out) == 8 && end - in >= 32) {
      }
    } else if ((lead & 0xF8) == 0xF0) {
      while (DecodeQuadBlock(in, out) == 4 && end - in >= 32) {
      }
    }
    if (in == start) {
      const uint8_t* next = DecodeWellFormed(in, out);
      in = next != nullptr ? next : DecodeSequence(in, end, out, well_formed);
    } else if (*in < 0x80 && in[1] >= 0x80) {
      // A block cut short by a lone ASCII byte, like a space between
      // words: taking the byte here saves a second wrong guess about where
      // the run goes on.
      *out++ = *in++;
    }
  }
  return {in, out};
}

#endif  // defined(__SSE2__)

// A part of the input and where its output goes.
struct Utf8Stream {
  const uint8_t* in;
  const uint8_t* end;
  char16_t* out;
};

#if defined(__SSE2__)

// The bytes a step may read.
constexpr ptrdiff_t kDecodeStepBytes = 32;

// Decodes whatever ASCII comes first, up to sixteen bytes, and then one more
// character or a run of longer sequences. At least kDecodeStepBytes must
// remain. Where the next step starts depends on this step's result, so the
// steps of one stream cannot overlap: the callers interleave two streams
// where they can.
[[gnu::always_inline]] inline void DecodeStep(const uint8_t*& in,
                                              const uint8_t* end,
                                              char16_t*& out,
                                              bool& well_formed) {
  // All sixteen units are written; what follows overwrites the extra ones.
  const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in));
  const __m128i zero = _mm_setzero_si128();
  _mm_storeu_si128(reinterpret_cast<__m128i*>(out),
                   _mm_unpacklo_epi8(bytes, zero));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 8),
                   _mm_unpackhi_epi8(bytes, zero));
  const int ascii =
      __builtin_ctz(static_cast<unsigned>(_mm_movemask_epi8(bytes)) | 0x10000u);
  in += ascii;
  out += ascii;
  // ASCII and two-byte sequences, which mix unpredictably in Latin text,
  // advance the position without a branch.
  const uint32_t next = Load32(in);
  // A lead from C2 to DF and a continuation byte.
  const uint32_t is_pair = (next & 0xC0FF) - 0x80C2 < 0x1E;
  if (((next & 0x80) & ~(is_pair << 7)) != 0) {
    const Utf8Position position = DecodeMultiByteRun(in, end, out, well_formed);
    in = position.in;
    out = position.out;
    return;
  }
  const uint32_t pair_unit = ((next & 0x1F) << 6) | ((next >> 8) & 0x3F);
  *out++ = static_cast<char16_t>(is_pair ? pair_unit : next & 0xFF);
  in += 1 + is_pair;
}

#if defined(ORVEX_UTF_AVX2)

// For each eight-bit mask of which of eight 16-bit lanes to keep: the
// shuffle that moves the kept lanes to the front in their order.
struct KeepShuffle {
  alignas(16) int8_t bytes[16];
};

constexpr KeepShuffle MakeKeepShuffle(unsigned keep) {
  KeepShuffle shuffle{};
  int size = 0;
  for (int lane = 0; lane < 8; ++lane) {
    if ((keep >> lane) & 1) {
      shuffle.bytes[size++] = static_cast<int8_t>(2 * lane);
      shuffle.bytes[size++] = static_cast<int8_t>(2 * lane + 1);
    }
  }
  for (int rest = size; rest < 16; ++rest) shuffle.bytes[rest] = -1;
  return shuffle;
}

template <unsigned... kMasks>
constexpr std::array<KeepShuffle, sizeof...(kMasks)> MakeKeepShuffles(
    std::integer_sequence<unsigned, kMasks...>) {
  return {MakeKeepShuffle(kMasks)...};
}

constexpr std::array<KeepShuffle, 256> kKeepShuffles =
    MakeKeepShuffles(std::make_integer_sequence<unsigned, 256>());

// The bytes DecodeMixedStep reads.
constexpr ptrdiff_t kMixedWindowBytes = 34;

// The decoder's 32-byte constants, kept in memory: it needs more of them
// than there are vector registers, and an operand in memory costs less than
// building the value again on each round, which is what the compiler does
// with _mm256_set1.
struct alignas(32) Splat {
  uint8_t bytes[32];
};

constexpr Splat SplatBytes(uint8_t value) {
  Splat splat{};
  for (uint8_t& byte : splat.bytes) byte = value;
  return splat;
}

constexpr Splat SplatUnits(uint16_t value) {
  Splat splat{};
  for (int i = 0; i < 32; i += 2) {
    splat.bytes[i] = static_cast<uint8_t>(value);
    splat.bytes[i + 1] = static_cast<uint8_t>(value >> 8);
  }
  return splat;
}

// Bytes compared as signed: each bound, and two leads. Units: masks and
// bounds.
struct MixedConstants {
  Splat above_bf = SplatBytes(0xBF);
  Splat above_c1 = SplatBytes(0xC1);
  Splat above_df = SplatBytes(0xDF);
  Splat above_ef = SplatBytes(0xEF);
  Splat above_9f = SplatBytes(0x9F);
  Splat byte_e0 = SplatBytes(0xE0);
  Splat byte_ed = SplatBytes(0xED);
  Splat unit_3f = SplatUnits(0x3F);
  Splat unit_1f = SplatUnits(0x1F);
  Splat unit_7f = SplatUnits(0x7F);
  Splat unit_df = SplatUnits(0xDF);
};

constexpr MixedConstants kMixedConstants;

// Returns the constants through a pointer the compiler cannot see through,
// so that it keeps them in memory.
inline const MixedConstants* MixedConstantsInMemory() {
  const MixedConstants* constants = &kMixedConstants;
  __asm__("" : "+r"(constants));
  return constants;
}

[[gnu::target("avx2,popcnt"), gnu::always_inline]] inline __m256i Load(
    const Splat& splat) {
  return _mm256_load_si256(reinterpret_cast<const __m256i*>(splat.bytes));
}

// Returns the units of the sixteen bytes at `in` as if a character started
// at each: an ASCII byte's own, and, where there are such leads, a two- or
// three-byte sequence's. Reads eighteen bytes.
template <bool kPairs, bool kTriples>
[[gnu::target("avx2,popcnt"), gnu::always_inline]] inline __m256i MixedUnits(
    const uint8_t* in, const MixedConstants& constants) {
  const __m256i first = _mm256_cvtepu8_epi16(
      _mm_loadu_si128(reinterpret_cast<const __m128i*>(in)));
  if constexpr (!kPairs && !kTriples) return first;
  const __m256i second = _mm256_and_si256(
      _mm256_cvtepu8_epi16(
          _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + 1))),
      Load(constants.unit_3f));
  const __m256i lead = _mm256_cmpgt_epi16(first, Load(constants.unit_7f));
  __m256i triple = _mm256_setzero_si256();
  if constexpr (kTriples) {
    const __m256i third = _mm256_and_si256(
        _mm256_cvtepu8_epi16(
            _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + 2))),
        Load(constants.unit_3f));
    // The 16-bit shift drops the lead's top four bits.
    triple = _mm256_or_si256(_mm256_or_si256(_mm256_slli_epi16(first, 12),
                                             _mm256_slli_epi16(second, 6)),
                             third);
    if constexpr (!kPairs) return _mm256_blendv_epi8(first, triple, lead);
  }
  const __m256i pair = _mm256_or_si256(
      _mm256_slli_epi16(_mm256_and_si256(first, Load(constants.unit_1f)), 6),
      second);
  if constexpr (kTriples) {
    return _mm256_blendv_epi8(
        _mm256_blendv_epi8(first, pair, lead), triple,
        _mm256_cmpgt_epi16(first, Load(constants.unit_df)));
  }
  return _mm256_blendv_epi8(first, pair, lead);
}

// Returns the shuffle that moves the kept lanes of eight to the front,
// from the keep mask times 16, which is the table entry's offset.
inline const __m128i* KeepShuffleAt(uint32_t offset) {
  return reinterpret_cast<const __m128i*>(
      reinterpret_cast<const uint8_t*>(kKeepShuffles.data()) + offset);
}

// Stores the units of the sixteen bytes at `in` whose bits are set in the
// masks of the first and the last eight, given times 16, at `low` and
// `high`. Sixteen units are stored from `low`.
template <bool kPairs, bool kTriples>
[[gnu::target("avx2,popcnt"), gnu::always_inline]] inline void StoreStarts(
    const uint8_t* in, uint32_t low_offset, uint32_t high_offset,
    const MixedConstants& constants, char16_t* low, char16_t* high) {
  const __m256i shuffle = _mm256_inserti128_si256(
      _mm256_castsi128_si256(_mm_load_si128(KeepShuffleAt(low_offset))),
      _mm_load_si128(KeepShuffleAt(high_offset)), 1);
  const __m256i packed =
      _mm256_shuffle_epi8(MixedUnits<kPairs, kTriples>(in, constants), shuffle);
  _mm_storeu_si128(reinterpret_cast<__m128i*>(low),
                   _mm256_castsi256_si128(packed));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(high),
                   _mm256_extracti128_si256(packed, 1));
}

// Stores the units of the 32 bytes at `in` whose bits are set in `starts`,
// in order, and advances `out` past them. 32 units are stored.
template <bool kPairs, bool kTriples>
[[gnu::target("avx2,popcnt"), gnu::always_inline]] inline void StoreAllStarts(
    const uint8_t* in, uint32_t starts, const MixedConstants& constants,
    char16_t*& out) {
  char16_t* const first = out;
  StoreStarts<kPairs, kTriples>(in, (starts << 4) & 0xFF0,
                                (starts >> 4) & 0xFF0, constants, first,
                                first + __builtin_popcount(starts & 0xFF));
  StoreStarts<kPairs, kTriples>(in + 16, (starts >> 12) & 0xFF0,
                                (starts >> 20) & 0xFF0, constants,
                                first + __builtin_popcount(starts & 0xFFFF),
                                first + __builtin_popcount(starts & 0xFFFFFF));
  out = first + __builtin_popcount(starts);
}

// Returns a mask of the bytes above `bound`, compared as signed.
[[gnu::target("avx2,popcnt"), gnu::always_inline]] inline uint32_t BytesAbove(
    __m256i bytes, const Splat& bound) {
  return static_cast<uint32_t>(
      _mm256_movemask_epi8(_mm256_cmpgt_epi8(bytes, Load(bound))));
}

// Where a stream decoded 32 bytes at a time stands. A window decodes every
// character that starts in it, also one whose last bytes lie in the next
// window; the next window then takes those as expected continuation bytes,
// so its place never waits for this one's result.
struct MixedPosition {
  const uint8_t* in;
  char16_t* out;
  // The continuation bytes at the start of the window that belong to the
  // last character of the one before, one bit each from bit 0.
  uint32_t carry = 0;
};

// The masks of a window's bytes by kind, one bit per byte.
struct ByteKinds {
  uint32_t other;  // Not ASCII.
  uint32_t continuation;
  uint32_t pair_lead;    // C2 to DF.
  uint32_t triple_lead;  // E0 to EF.
  uint32_t wrong;        // C0, C1, and F0 and above.
};

// Returns the kinds of the window's `bytes`, of which `other` are not ASCII.
[[gnu::target("avx2,popcnt"), gnu::always_inline]] inline ByteKinds KindsOf(
    __m256i bytes, uint32_t other, const MixedConstants& constants) {
  // Compared as signed, ASCII is above every bound here; the masks keep
  // the other bytes.
  const uint32_t leads = BytesAbove(bytes, constants.above_bf) & other;
  const uint32_t from_c2 = BytesAbove(bytes, constants.above_c1) & other;
  const uint32_t from_e0 = BytesAbove(bytes, constants.above_df) & other;
  const uint32_t from_f0 = BytesAbove(bytes, constants.above_ef) & other;
  return {other, other & ~leads, from_c2 & ~from_e0, from_e0 & ~from_f0,
          (leads & ~from_c2) | from_f0};
}

// Returns a mask of the leads E0 and ED whose next byte leaves the range
// they allow: from A0 for E0 (below is overlong), below A0 for ED (from
// there are surrogates).
[[gnu::target("avx2,popcnt"), gnu::always_inline]] inline uint32_t
BadTripleLeads(const uint8_t* in, __m256i bytes,
               const MixedConstants& constants) {
  const __m256i next_from_a0 = _mm256_cmpgt_epi8(
      _mm256_loadu_si256(reinterpret_cast<const __m256i*>(in + 1)),
      Load(constants.above_9f));
  return static_cast<uint32_t>(_mm256_movemask_epi8(_mm256_or_si256(
      _mm256_andnot_si256(next_from_a0,
                          _mm256_cmpeq_epi8(bytes, Load(constants.byte_e0))),
      _mm256_and_si256(next_from_a0,
                       _mm256_cmpeq_epi8(bytes, Load(constants.byte_ed))))));
}

// Takes back the character that the last window started and the current
// one cannot confirm: its unit is the last one written, and its lead is
// the last byte before `in`, or else the one before that.
inline void DropCarried(MixedPosition& position) {
  if (position.carry != 0) {
    position.in -= position.in[-1] >= 0xC0 ? 1 : 2;
    --position.out;
    position.carry = 0;
  }
}

// Where decoding stands after DecodeMixedPrefix, with nothing carried.
// Two pointers come back in registers (System V; Windows returns them
// through memory); a MixedPosition would come back through memory, and
// reading it back as soon as it was written, in pieces of other sizes,
// stalled the caller.
struct MixedResume {
  const uint8_t* in;
  char16_t* out;
};

// The rare case of DecodeMixedStep: a window at `in` with a byte that is
// not ASCII or part of a well-formed sequence of two or three bytes, one bit
// each in `wrong`. Decodes the characters before the first such byte, then
// the character there. Returns where decoding stands. Takes only what fits
// in registers and finds the window's kinds again, for the same reason.
[[gnu::target("avx2,popcnt"), gnu::noinline]] MixedResume DecodeMixedPrefix(
    const uint8_t* in, char16_t* out, uint32_t carry, uint32_t wrong,
    const uint8_t* end, bool& well_formed) {
  MixedPosition position{in, out, carry};
  if ((wrong & carry) != 0) {
    DropCarried(position);
  } else {
    const MixedConstants& constants = *MixedConstantsInMemory();
    const __m256i bytes =
        _mm256_loadu_si256(reinterpret_cast<const __m256i*>(in));
    const ByteKinds kinds = KindsOf(
        bytes, static_cast<uint32_t>(_mm256_movemask_epi8(bytes)), constants);
    // The characters that end before the first wrong byte are whole; the
    // carried one ends at the last carried byte.
    const uint64_t before_wrong = (uint64_t{1} << __builtin_ctz(wrong)) - 1;
    const uint32_t ends = static_cast<uint32_t>(
        (~kinds.other | (kinds.pair_lead << 1) | (kinds.triple_lead << 2) |
         ((carry + 1) >> 1)) &
        before_wrong);
    if (ends != 0) {
      const int size = 32 - __builtin_clz(ends);
      const uint32_t starts = static_cast<uint32_t>(
          ~kinds.continuation & ((uint64_t{1} << size) - 1));
      StoreAllStarts<true, true>(in, starts, constants, position.out);
      position.in = in + size;
    }
  }
  // Most often one ill-formed byte or sequence, decoded here; four-byte
  // sequences go on in DecodeStep, which takes runs of them.
  if (static_cast<uint8_t>(*position.in - 0xF0) > 4 ||
      end - position.in < kDecodeStepBytes) {
    position.in = DecodeSequence(position.in, end, position.out, well_formed);
  } else {
    DecodeStep(position.in, end, position.out, well_formed);
  }
  return {position.in, position.out};
}

// Decodes the next 32 bytes when they are ASCII and well-formed sequences
// of two or three bytes, in any order: Latin text, and CJK text with
// spaces between. Otherwise decodes what comes before the first byte that
// is not, and then the character there. Reads kMixedWindowBytes and stores
// 32 units.
[[gnu::target("avx2,popcnt"), gnu::always_inline]] inline void DecodeMixedStep(
    MixedPosition& position, const uint8_t* end,
    const MixedConstants& constants, bool& well_formed) {
  const uint8_t* const in = position.in;
  const __m256i bytes =
      _mm256_loadu_si256(reinterpret_cast<const __m256i*>(in));
  const uint32_t other = static_cast<uint32_t>(_mm256_movemask_epi8(bytes));
  if ((other | position.carry) == 0) {
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(position.out),
                        MixedUnits<false, false>(in, constants));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(position.out + 16),
                        MixedUnits<false, false>(in + 16, constants));
    position.in = in + 32;
    position.out += 32;
    return;
  }
  const ByteKinds kinds = KindsOf(bytes, other, constants);
  const uint64_t expected =
      (uint64_t{kinds.pair_lead | kinds.triple_lead} << 1) |
      (uint64_t{kinds.triple_lead} << 2) | position.carry;
  uint32_t wrong =
      kinds.wrong | (kinds.continuation ^ static_cast<uint32_t>(expected));
  if (kinds.triple_lead != 0) wrong |= BadTripleLeads(in, bytes, constants);
  if (wrong != 0) [[unlikely]] {
    const MixedResume resume = DecodeMixedPrefix(
        in, position.out, position.carry, wrong, end, well_formed);
    position = {resume.in, resume.out};
    return;
  }
  const uint32_t starts = ~kinds.continuation;
  if (kinds.triple_lead == 0) {
    StoreAllStarts<true, false>(in, starts, constants, position.out);
  } else if (kinds.pair_lead == 0) {
    StoreAllStarts<false, true>(in, starts, constants, position.out);
  } else {
    StoreAllStarts<true, true>(in, starts, constants, position.out);
  }
  position.in = in + 32;
  position.carry = static_cast<uint32_t>(expected >> 32);
}

// Decodes the stream with DecodeMixedStep while kMixedWindowBytes remain.
[[gnu::target("avx2,popcnt")]] void DecodeMixed(Utf8Stream& stream,
                                                bool& well_formed) {
  const uint8_t* const end = stream.end;
  MixedPosition position{stream.in, stream.out};
  const MixedConstants& constants = *MixedConstantsInMemory();
  while (end - position.in >= kMixedWindowBytes) {
    DecodeMixedStep(position, end, constants, well_formed);
  }
  DropCarried(position);
  stream.in = position.in;
  stream.out = position.out;
}

#endif  // defined(ORVEX_UTF_AVX2)

#endif  // defined(__SSE2__)

// Returns whether DecodeRest takes the vector path of DecodeMixed.
inline bool HasMixedDecoder() {
#if defined(ORVEX_UTF_AVX2)
  return HasAvx2();
#else
  return false;
#endif
}

// Decodes the rest of the stream. Its output has room for one unit per
// input byte (no sequence yields more units than it has bytes) and kSlack
// more.
void DecodeRest(Utf8Stream& stream, bool& well_formed) {
#if defined(ORVEX_UTF_AVX2)
  if (HasAvx2()) DecodeMixed(stream, well_formed);
#endif
  const uint8_t* in = stream.in;
  const uint8_t* const end = stream.end;
  char16_t* out = stream.out;
  if constexpr (kLittleEndian) {
#if defined(__SSE2__)
    while (end - in >= kDecodeStepBytes) {
      DecodeStep(in, end, out, well_formed);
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
      continue;
    }
    const uint8_t* next =
        kLittleEndian && end - in >= 4 ? DecodeWellFormed(in, out) : nullptr;
    in = next != nullptr ? next : DecodeSequence(in, end, out, well_formed);
  }
  stream.in = in;
  stream.out = out;
}

// Decodes two streams in turns: each step's position depends on the
// previous step's result, so one stream alone leaves the processor waiting,
// and two independent ones fill the gaps.
void DecodeInterleaved(Utf8Stream& first, Utf8Stream& second,
                       bool& well_formed) {
#if defined(__SSE2__)
  if constexpr (kLittleEndian) {
    const uint8_t* first_in = first.in;
    const uint8_t* second_in = second.in;
    char16_t* first_out = first.out;
    char16_t* second_out = second.out;
    while (first.end - first_in >= kDecodeStepBytes &&
           second.end - second_in >= kDecodeStepBytes) {
      DecodeStep(first_in, first.end, first_out, well_formed);
      DecodeStep(second_in, second.end, second_out, well_formed);
    }
    first = {first_in, first.end, first_out};
    second = {second_in, second.end, second_out};
  }
#endif
  DecodeRest(first, well_formed);
  DecodeRest(second, well_formed);
}

// Returns where a text of `size` bytes (at least four) can be cut in two
// near its middle without cutting into any sequence or maximal subpart:
// before a byte that is not a continuation byte, or after three
// continuation bytes, which no sequence started before them can extend.
size_t Utf8SplitPoint(const uint8_t* text, size_t size) {
  size_t split = size / 2;
  for (int step = 0; step < 3 && IsContinuation(text[split]); ++step) ++split;
  return split;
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

// Returns the UTF-8 bytes of eight units from U+0800 on: in `first_two` the
// lead and the first continuation byte of each unit, in `last` the second
// continuation byte, one unit per 16-bit lane.
inline void EncodeTriples(__m128i units, __m128i& first_two, __m128i& last) {
  const __m128i low_six = _mm_set1_epi16(0x3F);
  const __m128i lead =
      _mm_or_si128(_mm_srli_epi16(units, 12), _mm_set1_epi16(0xE0));
  const __m128i middle = _mm_or_si128(
      _mm_and_si128(_mm_srli_epi16(units, 6), low_six), _mm_set1_epi16(0x80));
  first_two = _mm_or_si128(lead, _mm_slli_epi16(middle, 8));
  last = _mm_or_si128(_mm_and_si128(units, low_six), _mm_set1_epi16(0x80));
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
  __m128i first_two;
  __m128i last;
  EncodeTriples(units, first_two, last);
  // One unit's three bytes per 32-bit lane, then twelve bytes in a row.
  _mm_storeu_si128(reinterpret_cast<__m128i*>(out),
                   GatherTriples(_mm_unpacklo_epi16(first_two, last)));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 12),
                   GatherTriples(_mm_unpackhi_epi16(first_two, last)));
  // Two mask bits per unit.
  const unsigned invalid =
      static_cast<unsigned>(_mm_movemask_epi8(short_or_surrogate));
  if (invalid == 0) {
    in += 8;
    out += 24;
    return 8;
  }
  const int count = __builtin_ctz(invalid) / 2;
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
  // Four mask bits per pair; the complement is never zero.
  const unsigned valid = static_cast<unsigned>(_mm_movemask_epi8(shape));
  if (valid == 0xFFFF) {
    in += 8;
    out += 16;
    return 4;
  }
  const int count = __builtin_ctz(~valid) / 4;
  in += 2 * count;
  out += 4 * count;
  return count;
}

// Where encoding stands: the next unit to read and the next byte to write.
struct WidePosition {
  const char16_t* in;
  uint8_t* out;
};

#if defined(ORVEX_UTF_AVX2)

// For each four-bit mask of which of four units are ASCII: the shuffle that
// packs their bytes (one for an ASCII unit, three for any other) from their
// 32-bit lanes, and how many bytes that makes.
struct MixedShuffle {
  alignas(16) int8_t bytes[16];
  int size;
};

constexpr MixedShuffle MakeMixedShuffle(unsigned ascii) {
  MixedShuffle shuffle{};
  int size = 0;
  for (int unit = 0; unit < 4; ++unit) {
    const int count = (ascii >> unit) & 1 ? 1 : 3;
    for (int byte = 0; byte < count; ++byte) {
      shuffle.bytes[size++] = static_cast<int8_t>(4 * unit + byte);
    }
  }
  for (int rest = size; rest < 16; ++rest) shuffle.bytes[rest] = -1;
  shuffle.size = size;
  return shuffle;
}

template <unsigned... kMasks>
constexpr std::array<MixedShuffle, sizeof...(kMasks)> MakeMixedShuffles(
    std::integer_sequence<unsigned, kMasks...>) {
  return {MakeMixedShuffle(kMasks)...};
}

constexpr std::array<MixedShuffle, 16> kMixedShuffles =
    MakeMixedShuffles(std::make_integer_sequence<unsigned, 16>());

// Encodes blocks of eight units that are each ASCII or from U+0800 on and
// not a surrogate, in any order, while at least 16 units remain: text like
// CJK with spaces between, whose runs of one length are short. Returns where
// encoding stands; up to 28 bytes are stored past it.
[[gnu::target("avx2")]] WidePosition EncodeMixedRun(const char16_t* in,
                                                    const char16_t* end,
                                                    uint8_t* out) {
  while (end - in >= 16) {
    const __m128i units = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in));
    const __m128i top =
        _mm_and_si128(units, _mm_set1_epi16(static_cast<short>(0xF800)));
    const __m128i ascii = _mm_cmpeq_epi16(
        _mm_and_si128(units, _mm_set1_epi16(static_cast<short>(0xFF80))),
        _mm_setzero_si128());
    // Two-byte units and surrogates are for the other paths.
    const __m128i other = _mm_andnot_si128(
        ascii,
        _mm_or_si128(
            _mm_cmpeq_epi16(top, _mm_setzero_si128()),
            _mm_cmpeq_epi16(top, _mm_set1_epi16(static_cast<short>(0xD800)))));
    if (_mm_movemask_epi8(other) != 0) break;
    __m128i first_two;
    __m128i last;
    EncodeTriples(units, first_two, last);
    // An ASCII unit's lane starts with the unit itself.
    first_two = _mm_blendv_epi8(first_two, units, ascii);
    const unsigned ascii_bits = static_cast<unsigned>(
        _mm_movemask_epi8(_mm_packs_epi16(ascii, ascii)) & 0xFF);
    const MixedShuffle& low = kMixedShuffles[ascii_bits & 0xF];
    const MixedShuffle& high = kMixedShuffles[ascii_bits >> 4];
    _mm_storeu_si128(
        reinterpret_cast<__m128i*>(out),
        _mm_shuffle_epi8(
            _mm_unpacklo_epi16(first_two, last),
            _mm_load_si128(reinterpret_cast<const __m128i*>(low.bytes))));
    _mm_storeu_si128(
        reinterpret_cast<__m128i*>(out + low.size),
        _mm_shuffle_epi8(
            _mm_unpackhi_epi16(first_two, last),
            _mm_load_si128(reinterpret_cast<const __m128i*>(high.bytes))));
    in += 8;
    out += low.size + high.size;
  }
  return {in, out};
}

#endif  // defined(ORVEX_UTF_AVX2)

// The units EncodeLongRun may read at each position: a block's eight, and
// one more.
constexpr ptrdiff_t kLongRunUnits = 9;

// Encodes units from U+0800 on, surrogates, and lone ASCII units between
// them, while at least kLongRunUnits remain. Returns at anything else or
// when fewer remain.
[[gnu::noinline]] WidePosition EncodeLongRun(const char16_t* in,
                                             const char16_t* end, uint8_t* out,
                                             bool& well_formed) {
#if defined(ORVEX_UTF_AVX2)
  const bool avx2 = HasAvx2();
#endif
  while (end - in >= kLongRunUnits) {
    const uint32_t unit = *in;
    if (unit < 0x800) {
      if (unit >= 0x80 || in[1] < 0x800) break;
      *out++ = static_cast<uint8_t>(unit);
      ++in;
      continue;
    }
    // Whole blocks go on straight into the next one.
    const char16_t* const start = in;
    if (IsHighSurrogate(unit)) {
      while (EncodePairBlock(in, out) == 4 && end - in >= kLongRunUnits) {
      }
    } else {
#if defined(ORVEX_UTF_AVX2)
      if (avx2 && end - in >= 16) {
        const WidePosition position = EncodeMixedRun(in, end, out);
        if (position.in != in) {
          in = position.in;
          out = position.out;
          continue;
        }
      }
#endif
      while (EncodeTripleBlock(in, out) == 8 && end - in >= kLongRunUnits) {
      }
    }
    if (in == start) {
      in = EncodeLongUnit(in, end, out, well_formed);
    } else if (end - in >= 2 && *in < 0x80 && in[1] >= 0x800) {
      // See DecodeMultiByteRun.
      *out++ = static_cast<uint8_t>(*in++);
    }
  }
  return {in, out};
}

#endif  // defined(__SSE2__)

// A part of the input and where its output goes.
struct WideStream {
  const char16_t* in;
  const char16_t* end;
  uint8_t* out;
};

#if defined(__SSE2__)

// The units a step may read: sixteen, and then as many as EncodeLongRun
// needs, which it then has even when nothing before was ASCII.
constexpr ptrdiff_t kEncodeStepUnits = 16 + kLongRunUnits;

// Encodes whatever ASCII comes first, up to sixteen units, and then one
// more unit or a run of units from U+0800 on. At least kEncodeStepUnits
// must remain.
[[gnu::always_inline]] inline void EncodeStep(const char16_t*& in,
                                              const char16_t* end,
                                              uint8_t*& out,
                                              bool& well_formed) {
  // All sixteen bytes are written; what follows overwrites the extra ones.
  const __m128i low = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in));
  const __m128i high =
      _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + 8));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(out),
                   _mm_packus_epi16(low, high));
  const __m128i high_bits = _mm_set1_epi16(static_cast<short>(0xFF80));
  const __m128i zero = _mm_setzero_si128();
  const unsigned ascii = static_cast<unsigned>(_mm_movemask_epi8(
      _mm_packs_epi16(_mm_cmpeq_epi16(_mm_and_si128(low, high_bits), zero),
                      _mm_cmpeq_epi16(_mm_and_si128(high, high_bits), zero))));
  // One mask bit per unit; the complement is never zero.
  const int count = __builtin_ctz(~ascii);
  in += count;
  out += count;
  const uint32_t unit = *in;
  if (unit >= 0x800) {
    const WidePosition position = EncodeLongRun(in, end, out, well_formed);
    in = position.in;
    out = position.out;
    return;
  }
  // ASCII and two-byte units, which mix unpredictably in Latin text, are
  // told apart without a branch.
  const uint32_t is_pair = (unit + 0xFF80) >> 16;
  const uint32_t pair_bytes = 0x80C0 | (unit >> 6) | ((unit & 0x3F) << 8);
  Store16(out, unit ^ ((unit ^ pair_bytes) & (0 - is_pair)));
  out += 1 + is_pair;
  ++in;
}

#endif  // defined(__SSE2__)

#if defined(ORVEX_UTF_AVX2)

// For each eight-bit mask of which of eight units are from U+0080 to
// U+07FF, the rest being ASCII: the shuffle that packs their bytes (the
// low byte of each 16-bit lane, and the high one for the two-byte units).
struct PairShuffle {
  alignas(16) int8_t bytes[16];
};

constexpr PairShuffle MakePairShuffle(unsigned two_bytes) {
  PairShuffle shuffle{};
  int size = 0;
  for (int unit = 0; unit < 8; ++unit) {
    shuffle.bytes[size++] = static_cast<int8_t>(2 * unit);
    if ((two_bytes >> unit) & 1) {
      shuffle.bytes[size++] = static_cast<int8_t>(2 * unit + 1);
    }
  }
  for (int rest = size; rest < 16; ++rest) shuffle.bytes[rest] = -1;
  return shuffle;
}

template <unsigned... kMasks>
constexpr std::array<PairShuffle, sizeof...(kMasks)> MakePairShuffles(
    std::integer_sequence<unsigned, kMasks...>) {
  return {MakePairShuffle(kMasks)...};
}

constexpr std::array<PairShuffle, 256> kPairShuffles =
    MakePairShuffles(std::make_integer_sequence<unsigned, 256>());

// The units EncodeShortStep may read: a window, and then what EncodeStep
// needs after a window cut short.
constexpr ptrdiff_t kShortStepUnits = 16 + kEncodeStepUnits;

// Encodes the next sixteen units when each is below U+0800: ASCII and
// two-byte units mixed, like Latin text. Otherwise encodes the units before
// the first that is not, and then that unit or a step with EncodeStep. At
// least kShortStepUnits must remain; up to 32 bytes are stored past the
// result.
[[gnu::target("avx2,popcnt"), gnu::always_inline]] inline void EncodeShortStep(
    const char16_t*& in, const char16_t* end, uint8_t*& out,
    bool& well_formed) {
  const __m256i units =
      _mm256_loadu_si256(reinterpret_cast<const __m256i*>(in));
  const __m256i ascii = _mm256_cmpeq_epi16(
      _mm256_and_si256(units, _mm256_set1_epi16(static_cast<short>(0xFF80))),
      _mm256_setzero_si256());
  // Two bytes: 110xxxxx from the top five bits, 10xxxxxx from the low six.
  const __m256i pair = _mm256_or_si256(
      _mm256_or_si256(_mm256_srli_epi16(units, 6),
                      _mm256_slli_epi16(
                          _mm256_and_si256(units, _mm256_set1_epi16(0x3F)), 8)),
      _mm256_set1_epi16(static_cast<short>(0x80C0)));
  const __m256i bytes = _mm256_blendv_epi8(pair, units, ascii);
  const uint32_t two_bytes =
      ~static_cast<uint32_t>(_mm_movemask_epi8(_mm_packs_epi16(
          _mm256_castsi256_si128(ascii), _mm256_extracti128_si256(ascii, 1)))) &
      0xFFFF;
  const unsigned low = two_bytes & 0xFF;
  const unsigned high = two_bytes >> 8;
  const __m256i packed = _mm256_shuffle_epi8(
      bytes,
      _mm256_inserti128_si256(
          _mm256_castsi128_si256(_mm_load_si128(
              reinterpret_cast<const __m128i*>(kPairShuffles[low].bytes))),
          _mm_load_si128(
              reinterpret_cast<const __m128i*>(kPairShuffles[high].bytes)),
          1));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(out),
                   _mm256_castsi256_si128(packed));
  _mm_storeu_si128(
      reinterpret_cast<__m128i*>(out + 8 + __builtin_popcount(low)),
      _mm256_extracti128_si256(packed, 1));
  const __m256i long_bits = _mm256_set1_epi16(static_cast<short>(0xF800));
  if (_mm256_testz_si256(units, long_bits)) [[likely]] {
    in += 16;
    out += 16 + __builtin_popcount(two_bytes);
    return;
  }
  // The bytes of the units before the first long one are in place.
  const __m256i short_lanes = _mm256_cmpeq_epi16(
      _mm256_and_si256(units, long_bits), _mm256_setzero_si256());
  const uint32_t short_units = static_cast<uint32_t>(_mm_movemask_epi8(
      _mm_packs_epi16(_mm256_castsi256_si128(short_lanes),
                      _mm256_extracti128_si256(short_lanes, 1))));
  const int count = __builtin_ctz(~short_units);
  in += count;
  out += count + __builtin_popcount(two_bytes & ((1u << count) - 1));
  // A long unit alone between short ones, like a lone surrogate in Latin
  // text, is encoded here; runs of them go on in EncodeStep.
  if (in[1] < 0x800) {
    in = EncodeLongUnit(in, end, out, well_formed);
  } else {
    EncodeStep(in, end, out, well_formed);
  }
}

// Encodes the stream with EncodeShortStep while kShortStepUnits remain.
[[gnu::target("avx2,popcnt")]] void EncodeShort(WideStream& stream,
                                                bool& well_formed) {
  const char16_t* in = stream.in;
  const char16_t* const end = stream.end;
  uint8_t* out = stream.out;
  while (end - in >= kShortStepUnits) {
    EncodeShortStep(in, end, out, well_formed);
  }
  stream.in = in;
  stream.out = out;
}

// Encodes two streams in turns with EncodeShortStep while kShortStepUnits
// remain in each; see EncodeInterleaved.
[[gnu::target("avx2,popcnt")]] void EncodeShortInterleaved(WideStream& first,
                                                           WideStream& second,
                                                           bool& well_formed) {
  const char16_t* first_in = first.in;
  const char16_t* second_in = second.in;
  const char16_t* const first_end = first.end;
  const char16_t* const second_end = second.end;
  uint8_t* first_out = first.out;
  uint8_t* second_out = second.out;
  while (first_end - first_in >= kShortStepUnits &&
         second_end - second_in >= kShortStepUnits) {
    EncodeShortStep(first_in, first_end, first_out, well_formed);
    EncodeShortStep(second_in, second_end, second_out, well_formed);
  }
  first = {first_in, first_end, first_out};
  second = {second_in, second_end, second_out};
}

#endif  // defined(ORVEX_UTF_AVX2)

// Encodes the rest of the stream. Its output has room for three bytes per
// unit (no unit yields more; a pair yields four for two units) and kSlack
// more.
void EncodeRest(WideStream& stream, bool& well_formed) {
#if defined(ORVEX_UTF_AVX2)
  if (HasAvx2()) EncodeShort(stream, well_formed);
#endif
  const char16_t* in = stream.in;
  const char16_t* const end = stream.end;
  uint8_t* out = stream.out;
#if defined(__SSE2__)
  if constexpr (kLittleEndian) {
    while (end - in >= kEncodeStepUnits) {
      EncodeStep(in, end, out, well_formed);
    }
  }
#endif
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
#if defined(__SSE2__)
      if (end - in >= kLongRunUnits) {
        const WidePosition position = EncodeLongRun(in, end, out, well_formed);
        in = position.in;
        out = position.out;
        continue;
      }
#endif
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
  stream.in = in;
  stream.out = out;
}

// Encodes two streams in turns, for the reason DecodeInterleaved gives.
void EncodeInterleaved(WideStream& first, WideStream& second,
                       bool& well_formed) {
#if defined(ORVEX_UTF_AVX2)
  if (HasAvx2()) {
    EncodeShortInterleaved(first, second, well_formed);
    EncodeRest(first, well_formed);
    EncodeRest(second, well_formed);
    return;
  }
#endif
#if defined(__SSE2__)
  if constexpr (kLittleEndian) {
    const char16_t* first_in = first.in;
    const char16_t* second_in = second.in;
    uint8_t* first_out = first.out;
    uint8_t* second_out = second.out;
    while (first.end - first_in >= kEncodeStepUnits &&
           second.end - second_in >= kEncodeStepUnits) {
      EncodeStep(first_in, first.end, first_out, well_formed);
      EncodeStep(second_in, second.end, second_out, well_formed);
    }
    first = {first_in, first.end, first_out};
    second = {second_in, second.end, second_out};
  }
#endif
  EncodeRest(first, well_formed);
  EncodeRest(second, well_formed);
}

// Returns where a text of `size` units (at least two) can be cut in two
// near its middle without separating a surrogate pair.
size_t WideSplitPoint(const char16_t* text, size_t size) {
  size_t split = size / 2;
  if (IsLowSurrogate(text[split]) && IsHighSurrogate(text[split - 1])) {
    ++split;
  }
  return split;
}

// Texts from this size on are converted as two interleaved halves.
constexpr size_t kInterleaveSize = 256;

// ---------------------------------------------------------------------------
// Pure ASCII, the common case: widened or narrowed straight into the result.

// Both directions look at this many units before making room for the
// result: a text that is not ASCII usually shows it early, and then the
// room would be wasted.
constexpr size_t kAsciiProbeUnits = 32;

#if defined(__SSE2__)

// Widens the 16 bytes at `in` into 16 units at `out` if they are ASCII.
inline bool WidenAscii16(const uint8_t* in, char16_t* out) {
  const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in));
  if (_mm_movemask_epi8(bytes) != 0) return false;
  const __m128i zero = _mm_setzero_si128();
  _mm_storeu_si128(reinterpret_cast<__m128i*>(out),
                   _mm_unpacklo_epi8(bytes, zero));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 8),
                   _mm_unpackhi_epi8(bytes, zero));
  return true;
}

// Widens the 8 bytes at `in` into 8 units at `out` if they are ASCII.
inline bool WidenAscii8(const uint8_t* in, char16_t* out) {
  const __m128i bytes = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(in));
  if (_mm_movemask_epi8(bytes) != 0) return false;
  _mm_storeu_si128(reinterpret_cast<__m128i*>(out),
                   _mm_unpacklo_epi8(bytes, _mm_setzero_si128()));
  return true;
}

#if defined(ORVEX_UTF_AVX2)

// Widens the 32 bytes in `bytes` into 32 units at `out`, which is on a
// 32-byte boundary when `Aligned`.
template <bool Aligned>
[[gnu::target("avx2")]] inline void StoreWidened(__m256i bytes, char16_t* out) {
  const __m256i low = _mm256_cvtepu8_epi16(_mm256_castsi256_si128(bytes));
  const __m256i high = _mm256_cvtepu8_epi16(_mm256_extracti128_si256(bytes, 1));
  __m256i* const units = reinterpret_cast<__m256i*>(out);
  if constexpr (Aligned) {
    _mm256_store_si256(units, low);
    _mm256_store_si256(units + 1, high);
  } else {
    _mm256_storeu_si256(units, low);
    _mm256_storeu_si256(units + 1, high);
  }
}

// WidenAscii for at least 32 bytes, with 32-byte stores on 32-byte
// boundaries: a store across a cache line costs two.
[[gnu::target("avx2")]] bool WidenAsciiAvx2(const uint8_t* in, size_t size,
                                            char16_t* out) {
  // The first 16 units, then on from the first unit at a boundary (at most
  // 15 on; the units between are stored twice).
  const __m128i head = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in));
  if (_mm_movemask_epi8(head) != 0) return false;
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(out),
                      _mm256_cvtepu8_epi16(head));
  size_t done =
      ((32 - (reinterpret_cast<uintptr_t>(out) & 31)) & 31) / sizeof(char16_t);
  // Four loads ahead of their eight stores. With one load per two stores,
  // a load often waits on a store to an address 4 KiB away (the processor
  // compares only the low 12 bits), and where the input and the output lie
  // decides how often: it made the time of one text swing by 1.7x.
  for (; done + 128 <= size; done += 128) {
    const __m256i* const vectors = reinterpret_cast<const __m256i*>(in + done);
    const __m256i first = _mm256_loadu_si256(vectors);
    const __m256i second = _mm256_loadu_si256(vectors + 1);
    const __m256i third = _mm256_loadu_si256(vectors + 2);
    const __m256i fourth = _mm256_loadu_si256(vectors + 3);
    if (_mm256_movemask_epi8(_mm256_or_si256(_mm256_or_si256(first, second),
                                             _mm256_or_si256(third, fourth))) !=
        0) {
      return false;
    }
    StoreWidened<true>(first, out + done);
    StoreWidened<true>(second, out + done + 32);
    StoreWidened<true>(third, out + done + 64);
    StoreWidened<true>(fourth, out + done + 96);
  }
  for (; done + 32 <= size; done += 32) {
    const __m256i bytes =
        _mm256_loadu_si256(reinterpret_cast<const __m256i*>(in + done));
    if (_mm256_movemask_epi8(bytes) != 0) return false;
    StoreWidened<true>(bytes, out + done);
  }
  // The last 32, overlapping what came before.
  if (done < size) {
    const __m256i bytes =
        _mm256_loadu_si256(reinterpret_cast<const __m256i*>(in + size - 32));
    if (_mm256_movemask_epi8(bytes) != 0) return false;
    StoreWidened<false>(bytes, out + size - 32);
  }
  return true;
}
#endif  // defined(ORVEX_UTF_AVX2)

#endif  // defined(__SSE2__)

// Writes the `size` bytes at `in` as units to `out` when all are ASCII and
// returns true; otherwise returns false with `out` partly written.
bool WidenAscii(const uint8_t* in, size_t size, char16_t* out) {
#if defined(__SSE2__)
#if defined(ORVEX_UTF_AVX2)
  if (size >= kAvx2MinimumUnits && HasAvx2()) {
    return WidenAsciiAvx2(in, size, out);
  }
#endif
  if (size >= 16) {
    size_t done = 0;
    for (; done + 32 <= size; done += 32) {
      // One test for both halves.
      const __m128i first =
          _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + done));
      const __m128i second =
          _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + done + 16));
      if (_mm_movemask_epi8(_mm_or_si128(first, second)) != 0) return false;
      const __m128i zero = _mm_setzero_si128();
      __m128i* const units = reinterpret_cast<__m128i*>(out + done);
      _mm_storeu_si128(units, _mm_unpacklo_epi8(first, zero));
      _mm_storeu_si128(units + 1, _mm_unpackhi_epi8(first, zero));
      _mm_storeu_si128(units + 2, _mm_unpacklo_epi8(second, zero));
      _mm_storeu_si128(units + 3, _mm_unpackhi_epi8(second, zero));
    }
    if (done + 16 <= size) {
      if (!WidenAscii16(in + done, out + done)) return false;
      done += 16;
    }
    // The last 16, overlapping what came before.
    return done == size || WidenAscii16(in + size - 16, out + size - 16);
  }
  if (size >= 8) {
    return WidenAscii8(in, out) && WidenAscii8(in + size - 8, out + size - 8);
  }
#endif
  uint8_t any = 0;
  for (size_t i = 0; i < size; ++i) {
    any |= in[i];
    out[i] = in[i];
  }
  return any < 0x80;
}

#if defined(__SSE2__)

// Returns whether all eight units are ASCII; given the OR of several
// vectors, whether all of theirs are.
inline bool AsciiUnits(__m128i units) {
  const __m128i high =
      _mm_and_si128(units, _mm_set1_epi16(static_cast<short>(0xFF80)));
  return _mm_movemask_epi8(_mm_cmpeq_epi16(high, _mm_setzero_si128())) ==
         0xFFFF;
}

// Narrows the 16 units at `in` into 16 bytes at `out` if they are ASCII.
inline bool NarrowAscii16(const char16_t* in, uint8_t* out) {
  const __m128i first = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in));
  const __m128i second =
      _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + 8));
  if (!AsciiUnits(_mm_or_si128(first, second))) return false;
  _mm_storeu_si128(reinterpret_cast<__m128i*>(out),
                   _mm_packus_epi16(first, second));
  return true;
}

// Narrows the 8 units at `in` into 8 bytes at `out` if they are ASCII.
inline bool NarrowAscii8(const char16_t* in, uint8_t* out) {
  const __m128i units = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in));
  if (!AsciiUnits(units)) return false;
  _mm_storel_epi64(reinterpret_cast<__m128i*>(out),
                   _mm_packus_epi16(units, units));
  return true;
}

#if defined(ORVEX_UTF_AVX2)

// Narrows 32 units at `in` into 32 bytes if they are ASCII.
[[gnu::target("avx2")]] inline bool NarrowAscii32(const char16_t* in,
                                                  __m256i& bytes) {
  const __m256i first =
      _mm256_loadu_si256(reinterpret_cast<const __m256i*>(in));
  const __m256i second =
      _mm256_loadu_si256(reinterpret_cast<const __m256i*>(in + 16));
  if (!_mm256_testz_si256(_mm256_or_si256(first, second),
                          _mm256_set1_epi16(static_cast<short>(0xFF80)))) {
    return false;
  }
  // The pack works within 128-bit lanes; the permutation puts the four
  // 64-bit results back in order.
  bytes = _mm256_permute4x64_epi64(_mm256_packus_epi16(first, second), 0xD8);
  return true;
}

// NarrowAscii for at least 32 units, with 32-byte stores on 32-byte
// boundaries.
[[gnu::target("avx2")]] bool NarrowAsciiAvx2(const char16_t* in, size_t size,
                                             uint8_t* out) {
  __m256i bytes;
  if (!NarrowAscii32(in, bytes)) return false;
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(out), bytes);
  size_t done = (32 - (reinterpret_cast<uintptr_t>(out) & 31)) & 31;
  // Two blocks a turn keep the loads ahead of the stores, for the reason
  // WidenAsciiAvx2 gives.
  __m256i next;
  for (; done + 64 <= size; done += 64) {
    if (!NarrowAscii32(in + done, bytes) ||
        !NarrowAscii32(in + done + 32, next)) {
      return false;
    }
    _mm256_store_si256(reinterpret_cast<__m256i*>(out + done), bytes);
    _mm256_store_si256(reinterpret_cast<__m256i*>(out + done + 32), next);
  }
  if (done + 32 <= size) {
    if (!NarrowAscii32(in + done, bytes)) return false;
    _mm256_store_si256(reinterpret_cast<__m256i*>(out + done), bytes);
    done += 32;
  }
  if (done < size) {
    if (!NarrowAscii32(in + size - 32, bytes)) return false;
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + size - 32), bytes);
  }
  return true;
}

#endif  // defined(ORVEX_UTF_AVX2)

#endif  // defined(__SSE2__)

// Writes the `size` units at `in` as bytes to `out` when all are ASCII and
// returns true; otherwise returns false with `out` partly written.
bool NarrowAscii(const char16_t* in, size_t size, uint8_t* out) {
#if defined(__SSE2__)
#if defined(ORVEX_UTF_AVX2)
  if (size >= kAvx2MinimumUnits && HasAvx2()) {
    return NarrowAsciiAvx2(in, size, out);
  }
#endif
  if (size >= 16) {
    size_t done = 0;
    for (; done + 32 <= size; done += 32) {
      const __m128i* const units = reinterpret_cast<const __m128i*>(in + done);
      const __m128i first = _mm_loadu_si128(units);
      const __m128i second = _mm_loadu_si128(units + 1);
      const __m128i third = _mm_loadu_si128(units + 2);
      const __m128i fourth = _mm_loadu_si128(units + 3);
      if (!AsciiUnits(_mm_or_si128(_mm_or_si128(first, second),
                                   _mm_or_si128(third, fourth)))) {
        return false;
      }
      _mm_storeu_si128(reinterpret_cast<__m128i*>(out + done),
                       _mm_packus_epi16(first, second));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(out + done + 16),
                       _mm_packus_epi16(third, fourth));
    }
    if (done + 16 <= size) {
      if (!NarrowAscii16(in + done, out + done)) return false;
      done += 16;
    }
    return done == size || NarrowAscii16(in + size - 16, out + size - 16);
  }
  if (size >= 8) {
    return NarrowAscii8(in, out) && NarrowAscii8(in + size - 8, out + size - 8);
  }
#endif
  char16_t any = 0;
  for (size_t i = 0; i < size; ++i) {
    any |= in[i];
    out[i] = static_cast<uint8_t>(in[i]);
  }
  return any < 0x80;
}

}  // namespace

std::u16string Utf8ToWide(std::string_view utf8) {
  bool well_formed;
  return Utf8ToWide(utf8, well_formed);
}

std::u16string Utf8ToWide(std::string_view utf8, bool& well_formed) {
  const size_t size = utf8.size();
  CHECK(size <= std::u16string().max_size() - 2 * kSlack);
  const uint8_t* in = reinterpret_cast<const uint8_t*>(utf8.data());
  well_formed = true;
  if (IsAscii(utf8.substr(0, kAsciiProbeUnits))) {
    std::u16string wide;
    ResizeForOverwrite(wide, size);
    if (WidenAscii(in, size, wide.data())) return wide;
  }
  Output<std::u16string> output(size + 2 * kSlack);
  Utf8Stream first{in, in + size, output.data()};
  // The windows of the vector path do not wait on each other, so one
  // stream keeps the processor busy.
  if (size < kInterleaveSize || HasMixedDecoder()) {
    DecodeRest(first, well_formed);
    return output.Finish(first.out);
  }
  const size_t split = Utf8SplitPoint(in, size);
  first.end = in + split;
  char16_t* const second_start = output.data() + split + kSlack;
  Utf8Stream second{in + split, in + size, second_start};
  DecodeInterleaved(first, second, well_formed);
  return output.Finish(first.out, second_start, second.out);
}

std::string WideToUtf8(std::u16string_view wide) {
  bool well_formed;
  return WideToUtf8(wide, well_formed);
}

std::string WideToUtf8(std::u16string_view wide, bool& well_formed) {
  const size_t size = wide.size();
  CHECK(size <= (std::string().max_size() - 2 * kSlack) / 3);
  well_formed = true;
  const char16_t* in = wide.data();
  if (IsAscii(wide.substr(0, kAsciiProbeUnits))) {
    std::string utf8;
    ResizeForOverwrite(utf8, size);
    if (NarrowAscii(in, size, reinterpret_cast<uint8_t*>(utf8.data()))) {
      return utf8;
    }
  }
  Output<std::string> output(3 * size + 2 * kSlack);
  WideStream first{in, in + size, output.data()};
  if (size < kInterleaveSize) {
    EncodeRest(first, well_formed);
    return output.Finish(first.out);
  }
  const size_t split = WideSplitPoint(in, size);
  first.end = in + split;
  uint8_t* const second_start = output.data() + 3 * split + kSlack;
  WideStream second{in + split, in + size, second_start};
  EncodeInterleaved(first, second, well_formed);
  return output.Finish(first.out, second_start, second.out);
}

}  // namespace base
