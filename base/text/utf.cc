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
#include "base/text/resize_for_overwrite.h"

// The conversions come in three parts by instruction level, which this file
// includes and chooses between: utf_scalar.inc (any processor),
// utf_sse2.inc (where the compiler targets SSE2) and utf_avx2.inc (x86-64;
// used where the processor has AVX2, and left out of builds that define
// ORVEX_UTF_NO_AVX2, which convert only short texts).
#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__SSE2__) && defined(__x86_64__) && defined(__GNUC__) && \
    !defined(ORVEX_UTF_NO_AVX2)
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

// A part of the input and where its output goes, in either direction.
struct Utf8Stream {
  const uint8_t* in;
  const uint8_t* end;
  char16_t* out;
};
struct WideStream {
  const char16_t* in;
  const char16_t* end;
  uint8_t* out;
};

#include "base/text/utf_scalar.inc"
#if defined(__SSE2__)
#include "base/text/utf_sse2.inc"
#endif
#if defined(ORVEX_UTF_AVX2)
#include "base/text/utf_avx2.inc"
#endif

// ---------------------------------------------------------------------------
// UTF-8 to UTF-16.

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
    DecodeWords(in, end, out, well_formed);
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

// Writes the `size` bytes at `in` as units to `out` when all are ASCII and
// returns true; otherwise returns false with `out` partly written.
bool WidenAscii(const uint8_t* in, size_t size, char16_t* out) {
#if defined(ORVEX_UTF_AVX2)
  if (size >= kAvx2MinimumUnits && HasAvx2()) {
    return WidenAsciiAvx2(in, size, out);
  }
#endif
#if defined(__SSE2__)
  if (size >= 8) return WidenAsciiSse2(in, size, out);
#endif
  return WidenAsciiScalar(in, size, out);
}

// Writes the `size` units at `in` as bytes to `out` when all are ASCII and
// returns true; otherwise returns false with `out` partly written.
bool NarrowAscii(const char16_t* in, size_t size, uint8_t* out) {
#if defined(ORVEX_UTF_AVX2)
  if (size >= kAvx2MinimumUnits && HasAvx2()) {
    return NarrowAsciiAvx2(in, size, out);
  }
#endif
#if defined(__SSE2__)
  if (size >= 8) return NarrowAsciiSse2(in, size, out);
#endif
  return NarrowAsciiScalar(in, size, out);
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
