// Throughput of the conversions and of IsAscii, side by side with ICU's
// conversions with U+FFFD substitution on the same inputs. Throughput counts
// the text's UTF-8 bytes in both directions, so figures of the two
// directions compare directly.
//
// Each iteration converts the next text of a pool of about 64 KiB of
// different texts of the class. Converting one short text over and over
// lets the branch predictor learn its every branch, which flatters branchy
// code (ICU's 4 KiB Latin figure by about a third on the machine this was
// written on) and is not what a program converting its texts sees.
//
// On a shared machine the load changes during a run; compare the two sides
// from runs with --benchmark_repetitions=5 and
// --benchmark_enable_random_interleaving=true, whose repetitions take turns.

#include <benchmark/benchmark.h>
#include <unicode/ustring.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "base/text/ascii.h"
#include "base/text/icu_reference_for_test.h"
#include "base/text/reference_utf8_for_test.h"
#include "base/text/utf.h"

namespace base {
namespace {

class Random {
 public:
  explicit Random(uint64_t seed) : state_(seed) {}
  uint32_t Between(uint32_t low, uint32_t high) {
    uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    z ^= z >> 31;
    return low + static_cast<uint32_t>(z % (uint64_t{high} - low + 1));
  }

 private:
  uint64_t state_;
};

enum class TextClass { kAscii, kLatin, kCjk, kEmoji, kDirty };

constexpr struct {
  TextClass text_class;
  const char* name;
} kClasses[] = {{TextClass::kAscii, "ascii"},
                {TextClass::kLatin, "latin"},
                {TextClass::kCjk, "cjk"},
                {TextClass::kEmoji, "emoji"},
                {TextClass::kDirty, "dirty"}};

constexpr size_t kSizes[] = {64, 4096, 1 << 20};

// Returns the next character of prose-like ASCII.
uint32_t AsciiCharacter(Random& random) {
  const uint32_t pick = random.Between(0, 99);
  if (pick < 16) return ' ';
  if (pick < 18) return random.Between(0, 1) ? ',' : '.';
  if (pick < 19) return '\n';
  if (pick < 22) return random.Between('A', 'Z');
  if (pick < 24) return random.Between('0', '9');
  return random.Between('a', 'z');
}

// Returns a UTF-8 text of exactly `size` bytes of the class; `seed` picks
// which one.
std::string MakeUtf8(TextClass text_class, size_t size, uint64_t seed) {
  Random random((seed * 1024 + size) * 8 + static_cast<uint64_t>(text_class));
  std::string text;
  while (text.size() < size) {
    const size_t before = text.size();
    switch (text_class) {
      case TextClass::kAscii:
        AppendReferenceUtf8(AsciiCharacter(random), text);
        break;
      case TextClass::kLatin:
      case TextClass::kDirty:
        // About one character in ten from Latin-1 and Latin Extended-A.
        AppendReferenceUtf8(random.Between(0, 9) == 0
                                ? random.Between(0xC0, 0x17F)
                                : AsciiCharacter(random),
                            text);
        break;
      case TextClass::kCjk:
        AppendReferenceUtf8(
            random.Between(0, 19) == 0 ? random.Between(0, 1) ? 0x3001 : 0x3002
            : random.Between(0, 29) == 0 ? ' '
                                         : random.Between(0x4E00, 0x9FA5),
            text);
        break;
      case TextClass::kEmoji:
        AppendReferenceUtf8(random.Between(0x1F300, 0x1F64F), text);
        break;
    }
    // The last character does not fit: pad with ASCII instead.
    if (text.size() > size) text.resize(before);
    if (text.size() == before) text.append(size - before, ' ');
  }
  if (text_class == TextClass::kDirty) {
    // About one byte in a hundred becomes a byte that is ill-formed where it
    // stands: a stray continuation byte, a lead that never starts a
    // sequence, or a lead with no continuation after it.
    constexpr uint8_t kBad[] = {0x80, 0x9F, 0xBF, 0xC0, 0xC1,
                                0xF5, 0xFF, 0xE2, 0xF0, 0xC3};
    for (size_t i = random.Between(0, 99); i < text.size();
         i += random.Between(50, 150)) {
      if (static_cast<uint8_t>(text[i]) >= 0x80) continue;
      const size_t next = i + 1;
      const uint8_t bad = kBad[random.Between(0, sizeof(kBad) - 1)];
      // A lead followed by ASCII is cut short; one followed by a
      // continuation byte would be well-formed.
      if (bad >= 0xC2 && next < text.size() &&
          static_cast<uint8_t>(text[next]) >= 0x80) {
        continue;
      }
      text[i] = static_cast<char>(bad);
    }
  }
  return text;
}

// Returns the text of the class as UTF-16. The dirty class has a lone
// surrogate for about one unit in a hundred.
std::u16string MakeWide(TextClass text_class, size_t size, uint64_t seed) {
  std::u16string wide = IcuUtf8ToWide(
      MakeUtf8(text_class == TextClass::kDirty ? TextClass::kLatin : text_class,
               size, seed));
  if (text_class == TextClass::kDirty) {
    Random random(seed * 1024 + size);
    for (size_t i = random.Between(0, 99); i < wide.size();
         i += random.Between(50, 150)) {
      wide[i] = static_cast<char16_t>(random.Between(0, 1)
                                          ? random.Between(0xD800, 0xDBFF)
                                          : random.Between(0xDC00, 0xDFFF));
    }
  }
  return wide;
}

// A pool of different texts of one class and size.
template <typename Text>
class Pool {
 public:
  template <typename Make>
  Pool(size_t size, Make make) {
    const size_t count = size < 65536 ? 65536 / size : 1;
    for (size_t i = 0; i < count; ++i) texts_.push_back(make(i));
  }

  // Returns the texts in turn.
  const Text& Next() {
    const Text& text = texts_[next_];
    next_ = next_ + 1 == texts_.size() ? 0 : next_ + 1;
    return text;
  }

  // Returns the UTF-8 size of the first `iterations` texts handed out.
  int64_t Utf8Bytes(int64_t iterations) const {
    int64_t pool_bytes = 0;
    for (const Text& text : texts_) pool_bytes += Utf8Size(text);
    const int64_t count = static_cast<int64_t>(texts_.size());
    int64_t bytes = iterations / count * pool_bytes;
    for (int64_t i = 0; i < iterations % count; ++i) {
      bytes += Utf8Size(texts_[i]);
    }
    return bytes;
  }

  size_t MaxSize() const {
    size_t largest = 0;
    for (const Text& text : texts_) largest = std::max(largest, text.size());
    return largest;
  }

 private:
  static int64_t Utf8Size(const std::string& text) { return text.size(); }
  static int64_t Utf8Size(const std::u16string& text) {
    return WideToUtf8(text).size();
  }

  std::vector<Text> texts_;
  size_t next_ = 0;
};

Pool<std::string> Utf8Pool(TextClass text_class, size_t size) {
  return Pool<std::string>(
      size, [&](size_t seed) { return MakeUtf8(text_class, size, seed); });
}

Pool<std::u16string> WidePool(TextClass text_class, size_t size) {
  return Pool<std::u16string>(
      size, [&](size_t seed) { return MakeWide(text_class, size, seed); });
}

void Utf8ToWideOurs(benchmark::State& state, TextClass text_class,
                    size_t size) {
  Pool<std::string> pool = Utf8Pool(text_class, size);
  for (auto _ : state) {
    bool well_formed;
    std::u16string wide = Utf8ToWide(pool.Next(), well_formed);
    benchmark::DoNotOptimize(wide.data());
    benchmark::DoNotOptimize(well_formed);
  }
  state.SetBytesProcessed(pool.Utf8Bytes(state.iterations()));
}

// ICU writes into room made once, outside the timed loop: its best case.
void Utf8ToWideIcu(benchmark::State& state, TextClass text_class, size_t size) {
  Pool<std::string> pool = Utf8Pool(text_class, size);
  std::vector<UChar> wide(pool.MaxSize() + 1);
  for (auto _ : state) {
    const std::string& utf8 = pool.Next();
    int32_t length = 0;
    int32_t substitutions = 0;
    UErrorCode error = U_ZERO_ERROR;
    u_strFromUTF8WithSub(
        wide.data(), static_cast<int32_t>(wide.size()), &length, utf8.data(),
        static_cast<int32_t>(utf8.size()), 0xFFFD, &substitutions, &error);
    benchmark::DoNotOptimize(wide.data());
    benchmark::DoNotOptimize(substitutions);
  }
  state.SetBytesProcessed(pool.Utf8Bytes(state.iterations()));
}

void WideToUtf8Ours(benchmark::State& state, TextClass text_class,
                    size_t size) {
  Pool<std::u16string> pool = WidePool(text_class, size);
  for (auto _ : state) {
    bool well_formed;
    std::string utf8 = WideToUtf8(pool.Next(), well_formed);
    benchmark::DoNotOptimize(utf8.data());
    benchmark::DoNotOptimize(well_formed);
  }
  state.SetBytesProcessed(pool.Utf8Bytes(state.iterations()));
}

void WideToUtf8Icu(benchmark::State& state, TextClass text_class, size_t size) {
  Pool<std::u16string> pool = WidePool(text_class, size);
  std::vector<char> utf8(pool.MaxSize() * 3 + 1);
  for (auto _ : state) {
    const std::u16string& wide = pool.Next();
    int32_t length = 0;
    int32_t substitutions = 0;
    UErrorCode error = U_ZERO_ERROR;
    u_strToUTF8WithSub(utf8.data(), static_cast<int32_t>(utf8.size()), &length,
                       wide.data(), static_cast<int32_t>(wide.size()), 0xFFFD,
                       &substitutions, &error);
    benchmark::DoNotOptimize(utf8.data());
    benchmark::DoNotOptimize(substitutions);
  }
  state.SetBytesProcessed(pool.Utf8Bytes(state.iterations()));
}

// IsAscii over a whole ASCII text: the worst case, nothing stops it early.
// Throughput counts the bytes read.
void IsAsciiNarrow(benchmark::State& state, size_t size) {
  const std::string text = MakeUtf8(TextClass::kAscii, size, 0);
  for (auto _ : state) benchmark::DoNotOptimize(IsAscii(text));
  state.SetBytesProcessed(state.iterations() * text.size());
}

void IsAsciiWide(benchmark::State& state, size_t size) {
  const std::u16string text = MakeWide(TextClass::kAscii, size, 0);
  for (auto _ : state) benchmark::DoNotOptimize(IsAscii(text));
  state.SetBytesProcessed(state.iterations() * text.size() * sizeof(char16_t));
}

void RegisterAll() {
  for (const auto& text_class : kClasses) {
    for (size_t size : kSizes) {
      const std::string suffix =
          std::string("/") + text_class.name + "/" + std::to_string(size);
      benchmark::RegisterBenchmark(("Utf8ToWide/ours" + suffix).c_str(),
                                   Utf8ToWideOurs, text_class.text_class, size);
      benchmark::RegisterBenchmark(("Utf8ToWide/icu" + suffix).c_str(),
                                   Utf8ToWideIcu, text_class.text_class, size);
      benchmark::RegisterBenchmark(("WideToUtf8/ours" + suffix).c_str(),
                                   WideToUtf8Ours, text_class.text_class, size);
      benchmark::RegisterBenchmark(("WideToUtf8/icu" + suffix).c_str(),
                                   WideToUtf8Icu, text_class.text_class, size);
    }
  }
  for (size_t size : kSizes) {
    benchmark::RegisterBenchmark(
        ("IsAscii/narrow/" + std::to_string(size)).c_str(), IsAsciiNarrow,
        size);
    benchmark::RegisterBenchmark(
        ("IsAscii/wide/" + std::to_string(size)).c_str(), IsAsciiWide, size);
  }
}

}  // namespace
}  // namespace base

int main(int argc, char** argv) {
  base::RegisterAll();
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
