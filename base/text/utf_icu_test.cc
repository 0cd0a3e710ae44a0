// Compares both conversions with ICU's conversions with U+FFFD substitution
// on generated and exhaustive inputs.

#include <unicode/ustring.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "base/text/icu_reference_for_test.h"
#include "base/text/reference_utf8_for_test.h"
#include "base/text/utf.h"
#include "gtest/gtest.h"

namespace base {
namespace {

// A small fixed-seed generator, so every run sees the same inputs.
class Random {
 public:
  explicit Random(uint64_t seed) : state_(seed) {}
  uint64_t Next() {
    // splitmix64.
    uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  }
  // Returns a number in [low, high].
  uint32_t Between(uint32_t low, uint32_t high) {
    return low + static_cast<uint32_t>(Next() % (uint64_t{high} - low + 1));
  }

 private:
  uint64_t state_;
};

std::string Hex(std::string_view bytes) {
  std::string text;
  char piece[4];
  for (unsigned char byte : bytes) {
    std::snprintf(piece, sizeof(piece), "%02X ", byte);
    text += piece;
  }
  return text;
}

std::string Hex(std::u16string_view units) {
  std::string text;
  char piece[6];
  for (char16_t unit : units) {
    std::snprintf(piece, sizeof(piece), "%04X ", unit);
    text += piece;
  }
  return text;
}

// Runs both implementations on each input and keeps the first few
// disagreements for the failure message.
class Differ {
 public:
  void Utf8(std::string_view utf8) {
    ++inputs_;
    bool well_formed = false;
    const std::u16string ours = Utf8ToWide(utf8, well_formed);
    wide_buffer_.resize(utf8.size() + 1);
    int32_t length = 0;
    int32_t substitutions = 0;
    UErrorCode error = U_ZERO_ERROR;
    u_strFromUTF8WithSub(wide_buffer_.data(),
                         static_cast<int32_t>(wide_buffer_.size()), &length,
                         utf8.data(), static_cast<int32_t>(utf8.size()), 0xFFFD,
                         &substitutions, &error);
    ASSERT_TRUE(U_SUCCESS(error)) << Hex(utf8);
    const std::u16string_view icu(wide_buffer_.data(), length);
    if (ours != icu || well_formed != (substitutions == 0)) {
      Mismatch("UTF-8 " + Hex(utf8) + "\n  ours " + Hex(ours) +
               (well_formed ? "(well-formed)" : "(replaced)") + "\n  ICU  " +
               Hex(icu) + std::to_string(substitutions) + " substitutions");
    }
  }

  void Wide(std::u16string_view wide) {
    ++inputs_;
    bool well_formed = false;
    const std::string ours = WideToUtf8(wide, well_formed);
    narrow_buffer_.resize(wide.size() * 3 + 1);
    int32_t length = 0;
    int32_t substitutions = 0;
    UErrorCode error = U_ZERO_ERROR;
    u_strToUTF8WithSub(narrow_buffer_.data(),
                       static_cast<int32_t>(narrow_buffer_.size()), &length,
                       wide.data(), static_cast<int32_t>(wide.size()), 0xFFFD,
                       &substitutions, &error);
    ASSERT_TRUE(U_SUCCESS(error)) << Hex(wide);
    const std::string_view icu(narrow_buffer_.data(), length);
    if (ours != icu || well_formed != (substitutions == 0)) {
      Mismatch("UTF-16 " + Hex(wide) + "\n  ours " + Hex(ours) +
               (well_formed ? "(well-formed)" : "(replaced)") + "\n  ICU  " +
               Hex(icu) + std::to_string(substitutions) + " substitutions");
    }
  }

  size_t inputs() const { return inputs_; }
  size_t mismatches() const { return mismatches_; }
  const std::string& examples() const { return examples_; }

 private:
  void Mismatch(const std::string& description) {
    if (++mismatches_ <= 10) examples_ += description + "\n";
  }

  std::vector<char16_t> wide_buffer_;
  std::vector<char> narrow_buffer_;
  size_t inputs_ = 0;
  size_t mismatches_ = 0;
  std::string examples_;
};

// Returns a scalar value from a random encoded length.
uint32_t RandomCodePoint(Random& random) {
  switch (random.Between(0, 3)) {
    case 0:
      return random.Between(0, 0x7F);
    case 1:
      return random.Between(0x80, 0x7FF);
    case 2: {
      const uint32_t code_point = random.Between(0x800, 0xFFFF);
      return code_point >= 0xD800 && code_point <= 0xDFFF ? code_point - 0x800
                                                          : code_point;
    }
    default:
      return random.Between(0x10000, 0x10FFFF);
  }
}

// Bytes around every boundary of the lead and second-byte ranges.
constexpr uint8_t kEdgeBytes[] = {0x00, 0x41, 0x7F, 0x80, 0x8F, 0x90, 0x9F,
                                  0xA0, 0xBF, 0xC0, 0xC1, 0xC2, 0xDF, 0xE0,
                                  0xED, 0xEF, 0xF0, 0xF4, 0xF5, 0xFF};

// Appends one piece of possibly ill-formed UTF-8.
void AppendUtf8Piece(Random& random, std::string& out) {
  switch (random.Between(0, 11)) {
    case 0: {  // An ASCII run, sometimes long enough for whole blocks.
      const uint32_t length = random.Between(0, 3) == 0 ? random.Between(1, 300)
                                                        : random.Between(1, 20);
      for (uint32_t i = 0; i < length; ++i) {
        out += static_cast<char>(random.Between(0, 0x7F));
      }
      break;
    }
    case 1:
    case 2:
    case 3:
      AppendReferenceUtf8(RandomCodePoint(random), out);
      break;
    case 4: {  // A well-formed sequence with its end cut off.
      std::string sequence;
      AppendReferenceUtf8(random.Between(0, 1)
                              ? random.Between(0x800, 0xD7FF)
                              : random.Between(0x10000, 0x10FFFF),
                          sequence);
      out += sequence.substr(0, random.Between(1, sequence.size() - 1));
      break;
    }
    case 5: {  // Overlong forms of small code points.
      const uint32_t code_point = random.Between(0, 0xFFFF);
      switch (random.Between(0, 2)) {
        case 0:
          out += static_cast<char>(0xC0 | ((code_point >> 6) & 0x01));
          out += static_cast<char>(0x80 | (code_point & 0x3F));
          break;
        case 1:
          out += '\xE0';
          out += static_cast<char>(0x80 | ((code_point >> 6) & 0x1F));
          out += static_cast<char>(0x80 | (code_point & 0x3F));
          break;
        default:
          out += '\xF0';
          out += static_cast<char>(0x80 | ((code_point >> 12) & 0x0F));
          out += static_cast<char>(0x80 | ((code_point >> 6) & 0x3F));
          out += static_cast<char>(0x80 | (code_point & 0x3F));
          break;
      }
      break;
    }
    case 6:  // A surrogate written as UTF-8.
      out += '\xED';
      out += static_cast<char>(random.Between(0xA0, 0xBF));
      out += static_cast<char>(random.Between(0x80, 0xBF));
      break;
    case 7: {  // Beyond U+10FFFF, or leads that never start a sequence.
      out += static_cast<char>(
          random.Between(0, 1) ? 0xF4 : random.Between(0xF5, 0xFF));
      out += static_cast<char>(random.Between(0x80, 0xBF));
      out += static_cast<char>(random.Between(0x80, 0xBF));
      out += static_cast<char>(random.Between(0x80, 0xBF));
      break;
    }
    case 8:  // Stray continuation bytes.
      for (uint32_t i = random.Between(1, 4); i > 0; --i) {
        out += static_cast<char>(random.Between(0x80, 0xBF));
      }
      break;
    case 9:
      out += static_cast<char>(
          kEdgeBytes[random.Between(0, sizeof(kEdgeBytes) - 1)]);
      break;
    default:
      out += static_cast<char>(random.Between(0x80, 0xFF));
      break;
  }
}

// Returns a code point of the given encoded length, often one at the edge
// of its range.
uint32_t CodePointOfLength(Random& random, int length) {
  static constexpr uint32_t kEdges[][6] = {
      {0x00, 0x01, 0x41, 0x7E, 0x7F, 0x20},
      {0x80, 0x81, 0x7FF, 0x7FE, 0xE9, 0x100},
      {0x800, 0xD7FF, 0xE000, 0xFFFF, 0xFFFD, 0x4E00},
      {0x10000, 0x10FFFF, 0x1F600, 0xFFFFF, 0x100000, 0x10FFFE}};
  static constexpr uint32_t kLow[] = {0, 0x80, 0x800, 0x10000};
  static constexpr uint32_t kHigh[] = {0x7F, 0x7FF, 0xFFFF, 0x10FFFF};
  if (random.Between(0, 7) == 0)
    return kEdges[length - 1][random.Between(0, 5)];
  uint32_t code_point = random.Between(kLow[length - 1], kHigh[length - 1]);
  if (code_point >= 0xD800 && code_point <= 0xDFFF) code_point -= 0x800;
  return code_point;
}

// Appends runs of characters of one encoded length each, long enough for
// the paths that take many characters at a time.
void AppendRuns(Random& random, std::string& out) {
  for (uint32_t runs = random.Between(1, 6); runs > 0; --runs) {
    const int length = static_cast<int>(random.Between(1, 4));
    for (uint32_t count = random.Between(1, 40); count > 0; --count) {
      AppendReferenceUtf8(CodePointOfLength(random, length), out);
    }
  }
}

TEST(UtfIcuTest, Utf8ToWideAgreesWithIcu) {
  Differ differ;
  // Every text of one and two bytes.
  for (uint32_t first = 0; first < 256; ++first) {
    const char one[] = {static_cast<char>(first)};
    differ.Utf8(std::string_view(one, 1));
    for (uint32_t second = 0; second < 256; ++second) {
      const char two[] = {static_cast<char>(first), static_cast<char>(second)};
      differ.Utf8(std::string_view(two, 2));
    }
  }
  // Every lead from 0xC0 on followed by two edge bytes, and every lead that
  // may start a four-byte sequence followed by three, each also followed by
  // ASCII.
  for (uint32_t lead = 0xC0; lead < 0x100; ++lead) {
    for (uint8_t second : kEdgeBytes) {
      for (uint8_t third : kEdgeBytes) {
        const char bytes[] = {static_cast<char>(lead),
                              static_cast<char>(second),
                              static_cast<char>(third), 'z'};
        differ.Utf8(std::string_view(bytes, 3));
        differ.Utf8(std::string_view(bytes, 4));
        if (lead < 0xF0 || lead > 0xF7) continue;
        for (uint8_t fourth : kEdgeBytes) {
          const char longer[] = {
              static_cast<char>(lead), static_cast<char>(second),
              static_cast<char>(third), static_cast<char>(fourth), 'z'};
          differ.Utf8(std::string_view(longer, 4));
          differ.Utf8(std::string_view(longer, 5));
        }
      }
    }
  }
  // Every byte from 0x80 on in place of, and in front of, every byte of
  // mixed well-formed texts, at several offsets from a block start.
  Random random(0x5EED0001);
  for (int text = 0; text < 12; ++text) {
    std::string base(text * 11, 'a');
    for (int piece = 0; piece < 6; ++piece) {
      AppendReferenceUtf8(RandomCodePoint(random), base);
    }
    for (size_t position = text * 11; position < base.size(); ++position) {
      for (uint32_t byte = 0x80; byte < 0x100; ++byte) {
        std::string replaced = base;
        replaced[position] = static_cast<char>(byte);
        differ.Utf8(replaced);
        std::string inserted = base;
        inserted.insert(position, 1, static_cast<char>(byte));
        differ.Utf8(inserted);
      }
    }
  }
  // Texts made of random pieces, short and long.
  std::string text;
  for (int i = 0; i < 500000; ++i) {
    text.clear();
    for (uint32_t pieces = random.Between(1, i % 8 == 0 ? 60 : 8); pieces > 0;
         --pieces) {
      AppendUtf8Piece(random, text);
    }
    differ.Utf8(text);
  }
  // Runs of one length, some with a few bytes changed, dropped or added.
  for (int i = 0; i < 200000; ++i) {
    text.clear();
    AppendRuns(random, text);
    for (uint32_t changes = random.Between(0, 3); changes > 0; --changes) {
      const size_t position = random.Between(0, text.size() - 1);
      const char byte = static_cast<char>(
          random.Between(0, 1)
              ? kEdgeBytes[random.Between(0, sizeof(kEdgeBytes) - 1)]
              : random.Between(0, 0xFF));
      switch (random.Between(0, 2)) {
        case 0:
          text[position] = byte;
          break;
        case 1:
          text.erase(position, 1);
          break;
        default:
          text.insert(position, 1, byte);
          break;
      }
      if (text.empty()) break;
    }
    differ.Utf8(text);
  }
  // Random bytes, mostly high.
  for (int i = 0; i < 100000; ++i) {
    text.clear();
    for (uint32_t length = random.Between(0, 40); length > 0; --length) {
      text += static_cast<char>(random.Between(0, 3) == 0
                                    ? random.Between(0, 0x7F)
                                    : random.Between(0x80, 0xFF));
    }
    differ.Utf8(text);
  }
  EXPECT_GE(differ.inputs(), 1000000u);
  EXPECT_EQ(differ.mismatches(), 0u) << differ.examples();
}

// Long texts, converted straight into their results, of mixes that leave
// little or much of the worst-case room unused, around the size from which
// the room is no longer on the stack. A result keeps at most an eighth of
// its size as unused room.
TEST(UtfIcuTest, LongTextsAgreeWithIcu) {
  // Chances in percent of a character of one to four bytes; the last mix
  // is random pieces, ill-formed ones among them.
  constexpr uint32_t kMixes[][4] = {
      {90, 10, 0, 0}, {10, 0, 90, 0}, {0, 0, 0, 100}, {30, 30, 30, 10}, {}};
  constexpr size_t kSizes[] = {4000, 4100, 6100, 7000, 13000, 70000, 300000};
  Differ differ;
  Random random(0x5EED0003);
  for (const auto& mix : kMixes) {
    for (size_t size : kSizes) {
      std::string text;
      while (text.size() < size) {
        if (mix[0] + mix[1] + mix[2] + mix[3] == 0) {
          AppendUtf8Piece(random, text);
          continue;
        }
        uint32_t pick = random.Between(0, 99);
        int length = 1;
        while (pick >= mix[length - 1]) pick -= mix[length++ - 1];
        AppendReferenceUtf8(CodePointOfLength(random, length), text);
      }
      differ.Utf8(text);
      std::u16string wide = IcuUtf8ToWide(text);
      for (size_t i = random.Between(0, 999); i < wide.size();
           i += random.Between(1, 2000)) {
        wide[i] = static_cast<char16_t>(random.Between(0xD800, 0xDFFF));
      }
      differ.Wide(wide);
      const std::u16string ours_wide = Utf8ToWide(text);
      EXPECT_LE(ours_wide.capacity() - ours_wide.size(), ours_wide.size() / 8)
          << size;
      const std::string ours_utf8 = WideToUtf8(wide);
      EXPECT_LE(ours_utf8.capacity() - ours_utf8.size(), ours_utf8.size() / 8)
          << size;
    }
  }
  EXPECT_EQ(differ.mismatches(), 0u) << differ.examples();
}

// Appends one piece of possibly ill-formed UTF-16.
void AppendWidePiece(Random& random, std::u16string& out) {
  switch (random.Between(0, 8)) {
    case 0: {
      const uint32_t length = random.Between(0, 3) == 0 ? random.Between(1, 150)
                                                        : random.Between(1, 12);
      for (uint32_t i = 0; i < length; ++i) {
        out += static_cast<char16_t>(random.Between(0, 0x7F));
      }
      break;
    }
    case 1:
      out += static_cast<char16_t>(random.Between(0x80, 0x7FF));
      break;
    case 2:
      out += static_cast<char16_t>(random.Between(0x800, 0xD7FF));
      break;
    case 3:
      out += static_cast<char16_t>(random.Between(0xE000, 0xFFFF));
      break;
    case 4:  // A well-formed pair.
      out += static_cast<char16_t>(random.Between(0xD800, 0xDBFF));
      out += static_cast<char16_t>(random.Between(0xDC00, 0xDFFF));
      break;
    case 5:
      out += static_cast<char16_t>(random.Between(0xD800, 0xDBFF));
      break;
    case 6:
      out += static_cast<char16_t>(random.Between(0xDC00, 0xDFFF));
      break;
    case 7:  // A pair in the wrong order.
      out += static_cast<char16_t>(random.Between(0xDC00, 0xDFFF));
      out += static_cast<char16_t>(random.Between(0xD800, 0xDBFF));
      break;
    default:
      out += static_cast<char16_t>(random.Between(0, 0xFFFF));
      break;
  }
}

TEST(UtfIcuTest, WideToUtf8AgreesWithIcu) {
  Differ differ;
  for (uint32_t unit = 0; unit < 0x10000; ++unit) {
    const char16_t one[] = {static_cast<char16_t>(unit)};
    differ.Wide(std::u16string_view(one, 1));
  }
  constexpr char16_t kEdgeUnits[] = {
      0x0000, 0x007F, 0x0080, 0x07FF, 0x0800, 0xD7FF, 0xD800, 0xDBFF,
      0xDC00, 0xDFFF, 0xE000, 0xFFFD, 0xFFFF, 0x0041, 0x00E9, 0xD83D};
  for (char16_t first : kEdgeUnits) {
    for (char16_t second : kEdgeUnits) {
      for (char16_t third : kEdgeUnits) {
        const char16_t units[] = {first, second, third};
        differ.Wide(std::u16string_view(units, 2));
        differ.Wide(std::u16string_view(units, 3));
      }
    }
  }
  Random random(0x5EED0002);
  std::u16string text;
  // Runs of one encoded length, some with a few units changed, dropped or
  // added.
  for (int i = 0; i < 200000; ++i) {
    std::string utf8;
    AppendRuns(random, utf8);
    text = IcuUtf8ToWide(utf8);
    for (uint32_t changes = random.Between(0, 3); changes > 0; --changes) {
      const size_t position = random.Between(0, text.size() - 1);
      const char16_t unit = static_cast<char16_t>(
          random.Between(0, 1) ? random.Between(0xD800, 0xDFFF)
                               : random.Between(0, 0xFFFF));
      switch (random.Between(0, 2)) {
        case 0:
          text[position] = unit;
          break;
        case 1:
          text.erase(position, 1);
          break;
        default:
          text.insert(position, 1, unit);
          break;
      }
      if (text.empty()) break;
    }
    differ.Wide(text);
  }
  for (int i = 0; i < 450000; ++i) {
    text.clear();
    for (uint32_t pieces = random.Between(1, i % 8 == 0 ? 60 : 8); pieces > 0;
         --pieces) {
      AppendWidePiece(random, text);
    }
    differ.Wide(text);
  }
  for (int i = 0; i < 330000; ++i) {
    text.clear();
    for (uint32_t length = random.Between(0, 24); length > 0; --length) {
      text += static_cast<char16_t>(random.Between(0, 1)
                                        ? random.Between(0xD800, 0xDFFF)
                                        : random.Between(0, 0xFFFF));
    }
    differ.Wide(text);
  }
  EXPECT_GE(differ.inputs(), 1000000u);
  EXPECT_EQ(differ.mismatches(), 0u) << differ.examples();
}

}  // namespace
}  // namespace base
