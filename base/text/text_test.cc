/*
 * Exercises the text helpers of base/text: trimming, conversion between UTF-8 and UTF-16, ASCII
 * tests and case mapping, prefix, suffix and equality comparison, joining, integer parsing and
 * bounded copying. Much of it is table driven: a row holds an input with its expected result, and
 * a loop runs the helper on it inside a SCOPED_TRACE that names the row. The conversion tests also
 * set their rows between ASCII fillers of many lengths, because code that works in blocks can fail
 * at one offset and pass at another. Other tests pass exact-size heap copies or views cut from
 * longer texts to catch reads past a view, and the death tests expect the process to stop on input
 * the helpers refuse.
 */
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/immediate_crash_for_test.h"
#include "base/text/ascii.h"
#include "base/text/compare.h"
#include "base/text/copy_bounded.h"
#include "base/text/join.h"
#include "base/text/parse_int.h"
#include "base/text/trim.h"
#include "base/text/utf.h"
#include "gtest/gtest.h"

namespace base {
namespace {

// Maps each byte to one UTF-16 unit without decoding, so it gives the matching text for ASCII
// only. Where char is signed, a byte from 0x80 on is sign-extended: 0xC3 becomes the unit 0xFFC3,
// not U+00C3.
std::u16string Widen(std::string_view ascii) {
  return std::u16string(ascii.begin(), ascii.end());
}

// An ASCII filler whose length places what follows at any offset of a block.
std::string Filler(size_t length) {
  std::string filler;
  // The letters repeat every 26 characters, and neither 16 nor 128 is a multiple of 26, so a block
  // that is dropped, repeated or swapped with its neighbour changes the text and shows up in a
  // comparison.
  for (size_t i = 0; i < length; ++i) filler += static_cast<char>('a' + i % 26);
  return filler;
}

// Returns the three byte texts one after another.
std::string JoinBytes(std::string_view before, std::string_view middle,
                      std::string_view after) {
  std::string joined;
  joined.reserve(before.size() + middle.size() + after.size());
  joined.append(before).append(middle).append(after);
  return joined;
}

// The lengths of ASCII text put before and after each case, so that the case
// lands at every offset of the 16-byte and 128-byte blocks and at the end.
std::vector<size_t> PrefixLengths() {
  std::vector<size_t> lengths;
  // Lengths 0 to 140 cover each offset of a 128-byte block and run 12 bytes into the next one.
  // Lengths 255 and 256 then put the case on the last byte of the second block and on the first
  // byte of the third.
  for (size_t length = 0; length <= 140; ++length) lengths.push_back(length);
  lengths.push_back(255);
  lengths.push_back(256);
  return lengths;
}
// With 0 the case ends the text, so a truncated sequence meets the end of the input; with the
// others it meets an ASCII letter. A suffix of 130 leaves more than one whole 128-byte block after
// the case.
constexpr size_t kSuffixLengths[] = {0, 1, 7, 16, 130};

TEST(TrimTest, Characters) {
  struct Case {
    std::string_view text;
    // The members in any order: "yx" takes 'x' and 'y' off the front of "xyzzy" and 'y' off its
    // end, leaving "zz". An empty set trims nothing.
    std::string_view set;
    TrimSides sides;
    std::string_view expected;
  } cases[] = {
      {"xxaxbxx", "x", kTrimBoth, "axb"},
      {"xxaxbxx", "x", kTrimLeading, "axbxx"},
      {"xxaxbxx", "x", kTrimTrailing, "xxaxb"},
      {"xyzzy", "yx", kTrimBoth, "zz"},
      {"abc", "", kTrimBoth, "abc"},
      {"xxxx", "x", kTrimBoth, ""},
      {"xxxx", "x", kTrimLeading, ""},
      {"xxxx", "x", kTrimTrailing, ""},
      {"", "x", kTrimBoth, ""},
      {"abc", "x", kTrimBoth, "abc"},
      {"x", "x", kTrimTrailing, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const std::string_view narrow = TrimCharacters(c.text, c.set, c.sides);
    EXPECT_EQ(narrow, c.expected);
    // The result views the original text.
    EXPECT_GE(narrow.data(), c.text.data());
    EXPECT_LE(narrow.data() + narrow.size(), c.text.data() + c.text.size());
    // The widened text needs a name because the trimmed result is a view into it. The widened set
    // may be a temporary, as it is needed only during the call.
    const std::u16string wide_text = Widen(c.text);
    const std::u16string_view wide =
        TrimCharacters(wide_text, Widen(c.set), c.sides);
    EXPECT_EQ(wide, Widen(c.expected));
    EXPECT_GE(wide.data(), wide_text.data());
  }
}

// Returns a copy of `text` in a heap block of exactly its size, so that
// AddressSanitizer reports any read past its end.
template <typename Char>
std::unique_ptr<Char[]> ExactCopy(std::basic_string_view<Char> text) {
  // The elements start uninitialised and there is no terminator, so a reader has to be given the
  // size as well as the pointer. An empty text gives a block of no elements.
  auto copy = std::make_unique_for_overwrite<Char[]>(text.size());
  std::copy(text.begin(), text.end(), copy.get());
  return copy;
}

// Trimming sees only its view: not the members of the set that follow it in
// a longer text, nor the bytes past an exact-size block.
TEST(TrimTest, ViewsCutFromLongerTexts) {
  struct Case {
    std::string_view longer;
    // Shorter than `longer` in each row, so there is a further character right behind the view. In
    // {"axx", 1} the view is "a" with two set members after it, which must not affect the result.
    size_t length;  // Of the view at the start of `longer`.
    TrimSides sides;
    std::string_view expected;
  } const cases[] = {
      {"xxx", 2, kTrimLeading, ""}, {"xxx", 2, kTrimTrailing, ""},
      {"xxx", 2, kTrimBoth, ""},    {"xax", 2, kTrimTrailing, "xa"},
      {"axx", 1, kTrimBoth, "a"},   {"xxa", 2, kTrimLeading, ""},
      {"ax", 0, kTrimBoth, ""},     {"xaxx", 3, kTrimBoth, "a"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.longer << " " << c.length);
    const std::string_view view = c.longer.substr(0, c.length);
    const std::string_view trimmed = TrimCharacters(view, "x", c.sides);
    EXPECT_EQ(trimmed, c.expected);
    // Comparing the text alone cannot place an empty result. For "xxx" cut to 2, a leading trim
    // that ran on to the third 'x' could still give an empty view, but one that ends past the end
    // of `view`.
    EXPECT_LE(trimmed.data() + trimmed.size(), view.data() + view.size());
    const std::unique_ptr<char[]> exact = ExactCopy(view);
    EXPECT_EQ(TrimCharacters(std::string_view(exact.get(), view.size()), "x",
                             c.sides),
              c.expected);

    const std::u16string wide_longer = Widen(c.longer);
    // The string is wrapped in a view before substr is called. The string's own substr would
    // return a temporary copy, and `wide_view` would be left pointing at freed storage.
    const std::u16string_view wide_view =
        std::u16string_view(wide_longer).substr(0, c.length);
    EXPECT_EQ(TrimCharacters(wide_view, u"x", c.sides), Widen(c.expected));
    const std::unique_ptr<char16_t[]> wide_exact = ExactCopy(wide_view);
    EXPECT_EQ(TrimCharacters(std::u16string_view(wide_exact.get(), c.length),
                             u"x", c.sides),
              Widen(c.expected));
  }
  // White space past the view, and an exact block of white space only.
  const std::u16string_view blank_after(u"a\u3000\u00A0", 1);
  EXPECT_EQ(TrimWhitespace(blank_after, kTrimBoth), u"a");
  const std::u16string_view blanks(u" \u2028\u0085");
  const std::unique_ptr<char16_t[]> exact = ExactCopy(blanks);
  // With nothing but blanks in the block, no other character stops the scan, so from either end it
  // has to stop at the bounds of the view.
  for (TrimSides sides : {kTrimLeading, kTrimTrailing, kTrimBoth}) {
    EXPECT_EQ(
        TrimWhitespace(std::u16string_view(exact.get(), blanks.size()), sides),
        u"");
  }
}

TEST(TrimTest, WhitespaceSet) {
  // Unicode's White_Space property, written out here rather than read
  // from the set: a unit swapped for another would keep the size.
  constexpr std::u16string_view kUnicodeWhiteSpace =
      u"\t\n\v\f\r \u0085\u00A0\u1680\u2000\u2001\u2002\u2003\u2004\u2005"
      u"\u2006\u2007\u2008\u2009\u200A\u2028\u2029\u202F\u205F\u3000";
  // Equal sizes and the loop below work together: if trimming goes by this set and all 25 distinct
  // units of the list are trimmed, a set of 25 has no room for another member.
  EXPECT_EQ(kWideWhitespace.size(), kUnicodeWhiteSpace.size());
  // This compares texts, not sets, so putting the same six blanks in another order fails here too.
  EXPECT_EQ(kAsciiWhitespace, std::string_view("\t\v\f \n\r"));
  for (char16_t member : kUnicodeWhiteSpace) {
    SCOPED_TRACE(static_cast<int>(member));
    // The member also stands between 'x' and 'y', where it has to stay: trimming works from the
    // ends and stops at the first unit outside the set.
    const std::u16string text = {member, member, u'x', member, u'y', member};
    EXPECT_EQ(TrimWhitespace(text, kTrimBoth),
              (std::u16string{u'x', member, u'y'}));
  }
  // Units that other definitions of white space include.
  for (char16_t outsider : {u'\0', u'\u200B', u'\u180E', u'\uFEFF', u'\u001C',
                            u'\u001F', u'\u0084', u'\u00A1', u'\u2060', u'x'}) {
    SCOPED_TRACE(static_cast<int>(outsider));
    // The space is shielded by the outsider on each side. Were the outsider trimmed, the space
    // would go as well and the result would be empty.
    const std::u16string text = {outsider, u' ', outsider};
    EXPECT_EQ(TrimWhitespace(text, kTrimBoth), text);
  }
}

TEST(TrimTest, Whitespace) {
  struct Case {
    std::u16string_view text;
    TrimSides sides;
    std::u16string_view expected;
  } cases[] = {
      {u" a b ", kTrimBoth, u"a b"},
      {u"\u00A0x\u3000", kTrimBoth, u"x"},
      {u"\t\r\n x \u2028", kTrimLeading, u"x \u2028"},
      {u"\t\r\n x \u2028", kTrimTrailing, u"\t\r\n x"},
      {u" \u2000\u200A ", kTrimBoth, u""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(TrimWhitespace(c.text, c.sides), c.expected);
  }
}

// A row of the UTF-8 to UTF-16 direction. `wide` is the whole expected output, with U+FFFD
// standing for each ill-formed piece, and `well_formed` is false in just the rows where such a
// replacement is made.
struct Utf8Case {
  std::string_view utf8;
  std::u16string_view wide;
  bool well_formed;
};

// A cut-off but so far valid start counts as one piece: F0 9F before E2 82 AC gives U+FFFD, then
// U+20AC. A byte that cannot continue the sequence ends it: E0 needs A0 to BF next, so E0 80 80
// gives three replacements, one for E0 and one for each stray 80. Literals are split where a
// letter that is also a hex digit follows an escape, since "\xC3A" would be read as a single
// escape.
const Utf8Case kUtf8Cases[] = {
    {"", u"", true},
    {"\xC3\xA9", u"\u00E9", true},
    {"\xC2\x80", u"\u0080", true},
    {"\xDF\xBF", u"\u07FF", true},
    {"\xE0\xA0\x80", u"\u0800", true},
    {"\xE2\x82\xAC", u"\u20AC", true},
    {"\xED\x9F\xBF", u"\uD7FF", true},
    {"\xEE\x80\x80", u"\uE000", true},
    {"\xEF\xBF\xBF", u"\uFFFF", true},
    {"\xF0\x90\x80\x80", u"\U00010000", true},
    {"\xF0\x9F\x98\x80", u"\xD83D\xDE00", true},
    {"\xF3\xBF\xBF\xBF", u"\U000FFFFF", true},
    {"\xF4\x8F\xBF\xBF", u"\U0010FFFF", true},
    // Truncated sequences: one replacement for what fitted.
    {"\xC3", u"\uFFFD", false},
    {"\xC3"
     "A",
     u"\uFFFD"
     "A",
     false},
    {"\xE2\x82", u"\uFFFD", false},
    {"\xE2\x82"
     "A",
     u"\uFFFD"
     "A",
     false},
    {"\xF0\x9F\x98", u"\uFFFD", false},
    {"\xF0\x9F\x98"
     "A",
     u"\uFFFD"
     "A",
     false},
    {"\xF0\x9F", u"\uFFFD", false},
    {"\xF0\x9F\xE2\x82\xAC", u"\uFFFD\u20AC", false},
    {"\xC2\xC2\xA9", u"\uFFFD\u00A9", false},
    // Bytes that never start a sequence.
    {"\x80", u"\uFFFD", false},
    {"\xBF\x80", u"\uFFFD\uFFFD", false},
    {"\xC0\x80", u"\uFFFD\uFFFD", false},
    {"\xC1\xBF", u"\uFFFD\uFFFD", false},
    {"\xF5\x80\x80\x80", u"\uFFFD\uFFFD\uFFFD\uFFFD", false},
    {"\xFF", u"\uFFFD", false},
    {"\xFE\xFF", u"\uFFFD\uFFFD", false},
    // Overlong forms, surrogates and code points beyond U+10FFFF.
    {"\xE0\x80\x80", u"\uFFFD\uFFFD\uFFFD", false},
    {"\xE0\x9F\xBF", u"\uFFFD\uFFFD\uFFFD", false},
    {"\xED\xA0\x80", u"\uFFFD\uFFFD\uFFFD", false},
    {"\xED\xBF\xBF", u"\uFFFD\uFFFD\uFFFD", false},
    {"\xF0\x8F\xBF\xBF", u"\uFFFD\uFFFD\uFFFD\uFFFD", false},
    {"\xF4\x90\x80\x80", u"\uFFFD\uFFFD\uFFFD\uFFFD", false},
    // A bad byte in the middle of a sequence ends it; the bad byte starts
    // over.
    {"\xE2"
     "A\xAC",
     u"\uFFFD"
     "A\uFFFD",
     false},
    {"\xF0\x9F"
     "A\x80",
     u"\uFFFD"
     "A\uFFFD",
     false},
    {"\xF0\x9F\x98\xC3\xA9", u"\uFFFD\u00E9", false},
    {"\xE2\x82\xAC\x82\xAC", u"\u20AC\uFFFD\uFFFD", false},
    {"a\xC3\xA9"
     "b\xE2\x82\xAC"
     "c",
     u"a\u00E9"
     "b\u20AC"
     "c",
     true},
};

TEST(UtfTest, Utf8ToWide) {
  for (const Utf8Case& c : kUtf8Cases) {
    // The 143 prefix lengths and 5 suffix lengths give 715 placements for each row.
    for (size_t prefix : PrefixLengths()) {
      for (size_t suffix : kSuffixLengths) {
        SCOPED_TRACE(::testing::PrintToString(c.utf8) + " after " +
                     std::to_string(prefix) + ", before " +
                     std::to_string(suffix));
        const std::string before = Filler(prefix);
        const std::string after = Filler(suffix);
        // Starts as the opposite of the expected flag, so a conversion that leaves the flag
        // unwritten fails.
        bool well_formed = !c.well_formed;
        const std::u16string wide =
            Utf8ToWide(JoinBytes(before, c.utf8, after), well_formed);
        // An assertion that ends the test, because one fault would otherwise be reported again for
        // hundreds of placements.
        ASSERT_EQ(wide, Widen(before) + std::u16string(c.wide) + Widen(after));
        ASSERT_EQ(well_formed, c.well_formed);
      }
    }
  }
}

TEST(UtfTest, Utf8ToWideSequencesInARow) {
  // Many sequences after one another, with no ASCII between them.
  const std::string utf8 = std::string("\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80") +
                           "\xC3" + "\xE2\x82\xC3\xA9" + "\xFF\xF4\x90";
  const std::u16string expected =
      u"\u00E9\u20AC\xD83D\xDE00\uFFFD\uFFFD\u00E9\uFFFD\uFFFD\uFFFD";
  std::string text;
  std::u16string wide;
  // One round is 17 bytes and 10 units. As 17 is odd, 40 rounds bring each sequence to all 16
  // offsets of a 16-byte vector. The last bytes of a round, F4 90, are two pieces, because F4
  // allows only 80 to 8F next; the stray 90 is then followed directly by the C3 of the next round.
  for (int i = 0; i < 40; ++i) {
    text += utf8;
    wide += expected;
  }
  bool well_formed = true;
  EXPECT_EQ(Utf8ToWide(text, well_formed), wide);
  EXPECT_FALSE(well_formed);
  // The form without a flag has to make the same replacements; it just does not report them.
  EXPECT_EQ(Utf8ToWide(text), wide);
}

// A row of the UTF-16 to UTF-8 direction. A surrogate without its partner comes out as EF BF BD,
// the three bytes of U+FFFD, and makes `well_formed` false.
struct WideCase {
  std::u16string_view wide;
  std::string_view utf8;
  bool well_formed;
};

// A pair is joined before it is encoded: D83D DE00 is 0x10000 + (0x3D << 10) + 0x200 = 0x1F600,
// which gives F0 9F 98 80. In D800 D800 DC00 the first unit is not followed by a low surrogate and
// is replaced alone, while the second still pairs with DC00.
const WideCase kWideCases[] = {
    {u"", "", true},
    {u"\u0080", "\xC2\x80", true},
    {u"\u00E9", "\xC3\xA9", true},
    {u"\u07FF", "\xDF\xBF", true},
    {u"\u0800", "\xE0\xA0\x80", true},
    {u"\uD7FF", "\xED\x9F\xBF", true},
    {u"\uE000", "\xEE\x80\x80", true},
    {u"\uFFFF", "\xEF\xBF\xBF", true},
    {u"\xD800\xDC00", "\xF0\x90\x80\x80", true},
    {u"\xD83D\xDE00", "\xF0\x9F\x98\x80", true},
    {u"\xDBFF\xDFFF", "\xF4\x8F\xBF\xBF", true},
    {u"\xDC00", "\xEF\xBF\xBD", false},
    {u"\xDFFF", "\xEF\xBF\xBD", false},
    {u"\xD800", "\xEF\xBF\xBD", false},
    {u"\xDBFF"
     "A",
     "\xEF\xBF\xBD"
     "A",
     false},
    {u"\xD800\xD800\xDC00", "\xEF\xBF\xBD\xF0\x90\x80\x80", false},
    {u"\xD800\xDC00\xDC00", "\xF0\x90\x80\x80\xEF\xBF\xBD", false},
    {u"\xDC00\xD800", "\xEF\xBF\xBD\xEF\xBF\xBD", false},
    {u"\xD800\u00E9", "\xEF\xBF\xBD\xC3\xA9", false},
    {u"a\u00E9"
     "b\u20AC"
     "c\xD83D\xDE00",
     "a\xC3\xA9"
     "b\xE2\x82\xAC"
     "c\xF0\x9F\x98\x80",
     true},
};

TEST(UtfTest, WideToUtf8) {
  for (const WideCase& c : kWideCases) {
    // The lengths count 16-bit units here, so a prefix of 64 already fills 128 bytes of input.
    for (size_t prefix : PrefixLengths()) {
      for (size_t suffix : kSuffixLengths) {
        SCOPED_TRACE(::testing::PrintToString(c.utf8) + " after " +
                     std::to_string(prefix) + ", before " +
                     std::to_string(suffix));
        const std::string before = Filler(prefix);
        const std::string after = Filler(suffix);
        bool well_formed = !c.well_formed;
        const std::string utf8 = WideToUtf8(
            Widen(before) + std::u16string(c.wide) + Widen(after), well_formed);
        ASSERT_EQ(utf8, JoinBytes(before, c.utf8, after));
        ASSERT_EQ(well_formed, c.well_formed);
      }
    }
  }
}

// ASCII texts of lengths around the vector widths and the size from which
// the ASCII paths switch to wider vectors, read at an odd offset too, whole
// and with one character that is not ASCII near the start, near the end and
// every 13th unit between.
TEST(UtfTest, AsciiTextsWithOneOtherCharacter) {
  std::vector<size_t> lengths;
  for (size_t length = 0; length <= 70; ++length) lengths.push_back(length);
  for (size_t length :
       {127, 128, 129, 511, 512, 513, 543, 544, 545, 1000, 4099}) {
    lengths.push_back(length);
  }
  // One character to put in place of a filler letter, for both directions. Ill-formed input does
  // not survive a round trip, so each direction has its own input and its own expected output. The
  // second row sets 0x7F, the highest ASCII value, right before the bad byte or unit, so a limit
  // that is off by one is noticed as well.
  struct Other {
    std::string_view utf8;
    std::u16string_view wide;
    std::u16string_view wide_read;  // `utf8` converted
    std::string_view utf8_read;     // `wide` converted
    bool well_formed;
  } const others[] = {
      {"\xC3\xA9", u"\u00E9", u"\u00E9", "\xC3\xA9", true},
      {"\x7F\xFF", u"\x7F\xD800", u"\x7F\xFFFD", "\x7F\xEF\xBF\xBD", false},
  };
  for (size_t length : lengths) {
    // With offset 1 the view starts one byte into the buffer, which changes the alignment of the
    // bytes that Utf8ToWide reads. The wide text and the joined texts are fresh strings, so for
    // them only the letters change.
    for (size_t offset : {0, 1}) {
      const std::string buffer = Filler(length + offset);
      const std::string_view ascii = std::string_view(buffer).substr(offset);
      const std::u16string wide_ascii = Widen(ascii);
      SCOPED_TRACE("length " + std::to_string(length) + " at offset " +
                   std::to_string(offset));
      bool well_formed = false;
      ASSERT_EQ(Utf8ToWide(ascii, well_formed), wide_ascii);
      ASSERT_TRUE(well_formed);
      well_formed = false;
      ASSERT_EQ(WideToUtf8(std::u16string_view(wide_ascii), well_formed),
                ascii);
      ASSERT_TRUE(well_formed);
      for (size_t position = 0; position < length; ++position) {
        // Keeps the running time down for long texts. For length 1000 the positions tried are 0 to
        // 40, then the multiples of 13 from 52 on, and all of 960 to 999; up to length 70 each
        // position is tried.
        if (length > 70 && position > 40 && position % 13 != 0 &&
            position + 40 < length) {
          continue;
        }
        for (const Other& other : others) {
          SCOPED_TRACE("at " + std::to_string(position) + ": " +
                       ::testing::PrintToString(other.utf8));
          const std::string_view before = ascii.substr(0, position);
          // Skips the letter at `position`, which the other character replaces.
          const std::string_view after = ascii.substr(position + 1);
          ASSERT_EQ(
              Utf8ToWide(JoinBytes(before, other.utf8, after), well_formed),
              Widen(before) + std::u16string(other.wide_read) + Widen(after));
          ASSERT_EQ(well_formed, other.well_formed);
          ASSERT_EQ(WideToUtf8(Widen(before) + std::u16string(other.wide) +
                                   Widen(after),
                               well_formed),
                    JoinBytes(before, other.utf8_read, after));
          ASSERT_EQ(well_formed, other.well_formed);
        }
      }
    }
  }
}

TEST(UtfTest, RoundTripOfWellFormedText) {
  for (const Utf8Case& c : kUtf8Cases) {
    // A replaced piece cannot be turned back: a lone C3 becomes U+FFFD, which is written as EF BF
    // BD.
    if (!c.well_formed) continue;
    bool well_formed = false;
    EXPECT_EQ(WideToUtf8(Utf8ToWide(c.utf8), well_formed), c.utf8);
    EXPECT_TRUE(well_formed);
  }
}

TEST(AsciiTest, IsAsciiFindsAHighBitAnywhere) {
  // The lengths lie around the word, the 16-byte vector and the 128-byte block, for bytes as for
  // units (64 units are 128 bytes). They reach each way of reading the tail: with 8-byte words, 7
  // bytes are read as pieces of 4, 2 and 1, and 9 bytes as a word at offset 0 and an overlapping
  // one at offset 1.
  for (size_t length : {1, 2, 7, 8, 9, 15, 16, 17, 63, 64, 65, 127, 128, 129,
                        255, 256, 257, 300}) {
    std::string narrow = Filler(length);
    std::u16string wide = Widen(narrow);
    EXPECT_TRUE(IsAscii(narrow));
    EXPECT_TRUE(IsAscii(wide));
    for (size_t position = 0; position < length; ++position) {
      SCOPED_TRACE(std::to_string(length) + " at " + std::to_string(position));
      for (uint8_t byte : {0x80, 0xC3, 0xFF}) {
        narrow[position] = static_cast<char>(byte);
        EXPECT_FALSE(IsAscii(narrow));
      }
      narrow[position] = '\x7F';
      EXPECT_TRUE(IsAscii(narrow));
      // Puts an ASCII letter back, so that at the next position the byte under test is again the
      // only one with a high bit.
      narrow[position] = 'a';
      // 0x0100 has no bit set in its low byte.
      for (char16_t unit : {u'\u0080', u'\u0100', u'\u8000', u'\uFFFF'}) {
        wide[position] = unit;
        EXPECT_FALSE(IsAscii(wide));
      }
      wide[position] = u'\x7F';
      EXPECT_TRUE(IsAscii(wide));
      wide[position] = u'a';
    }
  }
  // A default view has a null pointer and size 0. No block, word or smaller piece is loaded for
  // it, and a text without a high bit counts as ASCII.
  EXPECT_TRUE(IsAscii(std::string_view()));
  EXPECT_TRUE(IsAscii(std::u16string_view()));
}

TEST(AsciiTest, CaseMapping) {
  std::string all_bytes;
  // The byte at index i has the value i, so after mapping the index still tells which value went
  // in.
  for (int byte = 0; byte < 256; ++byte) all_bytes += static_cast<char>(byte);
  const std::string lower = AsciiLower(all_bytes);
  const std::string upper = AsciiUpper(all_bytes);
  ASSERT_EQ(lower.size(), 256u);
  ASSERT_EQ(upper.size(), 256u);
  for (int byte = 0; byte < 256; ++byte) {
    SCOPED_TRACE(byte);
    const bool is_upper = byte >= 'A' && byte <= 'Z';
    const bool is_lower = byte >= 'a' && byte <= 'z';
    // The cast matters where char is signed: byte 0x80 would otherwise compare as -128 against
    // 128. The distance 32 is 'a' - 'A', so 'Q' (81) becomes 'q' (113).
    EXPECT_EQ(static_cast<uint8_t>(lower[byte]), is_upper ? byte + 32 : byte);
    EXPECT_EQ(static_cast<uint8_t>(upper[byte]), is_lower ? byte - 32 : byte);
  }
  // The accented letter is two bytes, both above 0x7F, so it keeps its case while the ASCII
  // letters around it change.
  EXPECT_EQ(AsciiLower("Caf\xC3\x89 ABC"), "caf\xC3\x89 abc");
  EXPECT_EQ(AsciiUpper("caf\xC3\xA9 abc"), "CAF\xC3\xA9 ABC");
  EXPECT_EQ(AsciiLowerUnit(u'Q'), u'q');
  EXPECT_EQ(AsciiLowerUnit(u'\u00C9'), u'\u00C9');
  // '[' is 0x5B, directly after 'Z', so it catches an upper bound that is one too high.
  EXPECT_EQ(AsciiLowerByte('['), '[');
}

TEST(CompareTest, PrefixesAndSuffixes) {
  struct Case {
    std::string_view text;
    // Tried both as a prefix and as a suffix of the same text. It may be longer than the text, as
    // "Abcd" is for "Abc", and then matches at neither end. The pairs that must not fold differ by
    // 0x20 just as letter cases do: '@' and '`', '[' and '{', 0x89 and 0xA9. Folding by that bit
    // alone would take them for equal.
    std::string_view affix;
    CaseMode mode;
    bool starts;
    bool ends;
  } cases[] = {
      {"Abc", "aB", CaseMode::kExact, false, false},
      {"Abc", "aB", CaseMode::kAsciiInsensitive, true, false},
      {"Abc", "Ab", CaseMode::kExact, true, false},
      {"Abc", "BC", CaseMode::kAsciiInsensitive, false, true},
      {"Abc", "bc", CaseMode::kExact, false, true},
      {"Abc", "", CaseMode::kExact, true, true},
      {"", "", CaseMode::kAsciiInsensitive, true, true},
      {"", "a", CaseMode::kAsciiInsensitive, false, false},
      {"Abc", "Abcd", CaseMode::kAsciiInsensitive, false, false},
      {"Abc", "ABC", CaseMode::kAsciiInsensitive, true, true},
      // Only letters fold: '@' and '`' sit next to 'A' and 'a'.
      {"@x", "`X", CaseMode::kAsciiInsensitive, false, false},
      {"[", "{", CaseMode::kAsciiInsensitive, false, false},
      {"\xC3\xA9", "\xC3\x89", CaseMode::kAsciiInsensitive, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.text) + " / " + std::string(c.affix));
    EXPECT_EQ(StartsWith(c.text, c.affix, c.mode), c.starts);
    EXPECT_EQ(EndsWith(c.text, c.affix, c.mode), c.ends);
    // Widen does not decode, so the row with C3 A9 does not test U+00E9 here; the two checks after
    // the loop do that with real units.
    EXPECT_EQ(StartsWith(Widen(c.text), Widen(c.affix), c.mode), c.starts);
  }
  EXPECT_FALSE(
      StartsWith(u"\u00E9t\u00E9", u"\u00C9", CaseMode::kAsciiInsensitive));
  // The accented letter matches itself exactly, and only the ASCII 't' is folded to match 'T'.
  EXPECT_TRUE(
      StartsWith(u"\u00E9t\u00E9", u"\u00E9T", CaseMode::kAsciiInsensitive));
}

TEST(CompareTest, EqualTexts) {
  EXPECT_TRUE(EqualTexts(u"Program Files", u"pROGRAM fILES",
                         CaseMode::kAsciiInsensitive));
  EXPECT_FALSE(
      EqualTexts(u"Program Files", u"pROGRAM fILES", CaseMode::kExact));
  EXPECT_TRUE(EqualTexts(u"same", u"same", CaseMode::kExact));
  // Lengths are unequal in both orders here and in the next check, so a comparison that stops at
  // the end of either text would be caught.
  EXPECT_FALSE(EqualTexts(u"abc", u"ab", CaseMode::kAsciiInsensitive));
  EXPECT_FALSE(EqualTexts(u"ab", u"abc", CaseMode::kAsciiInsensitive));
  EXPECT_FALSE(EqualTexts(u"\u00E9", u"\u00C9", CaseMode::kAsciiInsensitive));
  EXPECT_TRUE(EqualTexts(u"", u"", CaseMode::kExact));
}

TEST(JoinTest, JoinsAndAppendsInOrder) {
  EXPECT_EQ(JoinTexts({}), u"");
  EXPECT_EQ(JoinTexts({u"a", u"", u"bc", u"\u00E9"}), u"abc\u00E9");
  // Long enough to need heap storage, so joining and appending both have to make room and not just
  // fill the small buffer inside the string object.
  const std::u16string long_piece(1000, u'x');
  EXPECT_EQ(JoinTexts({long_piece, u"y"}), long_piece + u"y");

  std::u16string text = u"start";
  AppendTexts(text, {});
  EXPECT_EQ(text, u"start");
  AppendTexts(text, {u" ", long_piece, u"", u"end"});
  EXPECT_EQ(text, u"start " + long_piece + u"end");
}

TEST(JoinDeathTest, PieceInsideTheTextStops) {
  std::u16string text = u"a text long enough to live outside the object";
  // Makes spare room for the second check. The text has 45 units, so the view that starts 10 units
  // past its end covers units 55 to 59, inside the reserved 200.
  text.reserve(200);
  // The piece "x" lies elsewhere and passes; the text itself is then refused. AppendTexts checks
  // all pieces before it reserves or copies anything.
  EXPECT_IMMEDIATE_CRASH(AppendTexts(text, {u"x", text}), "^$");
  // The spare room past the end is part of the storage too.
  EXPECT_IMMEDIATE_CRASH(
      AppendTexts(text,
                  {std::u16string_view(text.data() + text.size() + 10, 5)}),
      "^$");
}

TEST(JoinDeathTest, LengthNoTextCanHoldStops) {
  const char16_t unit = u'x';
  // Two such pieces exceed the limit by at least one unit. The first still fits; for the second,
  // the room left is smaller than its size, a test that cannot wrap round as a plain sum could.
  // Only one unit backs each view, which is enough because the lengths are added up before any
  // unit is copied.
  const size_t half = std::u16string().max_size() / 2 + 1;
  EXPECT_IMMEDIATE_CRASH(JoinTexts({std::u16string_view(&unit, half),
                                    std::u16string_view(&unit, half)}),
                         "^$");
}

TEST(ParseIntTest, Cases) {
  constexpr int32_t kMax = std::numeric_limits<int32_t>::max();
  constexpr int32_t kMin = std::numeric_limits<int32_t>::min();
  struct Case {
    std::string_view text;
    // Expected even where the result is false: the number read up to the first bad character, or
    // the nearest limit. In "2147483648" nine digits give 214748364, which is more than (kMax - 8)
    // / 10 = 214748363, so the value becomes kMax; with a final 7 the bound is 214748364 and the
    // number fits.
    int32_t value;
    bool result;
  } cases[] = {
      {"42", 42, true},
      {"0", 0, true},
      {"007", 7, true},
      {"-0", 0, true},
      {"+7", 7, true},
      {" 42", 42, false},
      {"\t\v\f\n\r42", 42, false},
      {"42 ", 42, false},
      {"42\n", 42, false},
      {"2147483647", kMax, true},
      {"-2147483648", kMin, true},
      {"2147483648", kMax, false},
      {"-2147483649", kMin, false},
      {"21474836470", kMax, false},
      {"99999999999999999999", kMax, false},
      {"-99999999999999999999", kMin, false},
      {"12a", 12, false},
      {"-12a", -12, false},
      {"0x10", 0, false},
      {"", 0, false},
      {"  ", 0, false},
      {"+", 0, false},
      {"-", 0, false},
      {" -", 0, false},
      {"--1", 0, false},
      {"+-1", 0, false},
      {"++1", 0, false},
      {"- 1", 0, false},
      {"1 2", 1, false},
      {std::string_view("1\0"
                        "2",
                        3),
       1, false},
      {"\xC2\xA0"
       "1",
       0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.text));
    // No row expects this value, so it would show a path that returns without writing `value`,
    // such as the one for an empty text.
    int32_t value = 12345;
    EXPECT_EQ(ParseInt(c.text, value), c.result);
    EXPECT_EQ(value, c.value);
  }
}

// Parsing sees only its view: the digits or blanks that follow it in a
// longer text do not count, and an exact-size block is not read past.
TEST(ParseIntTest, ViewsCutFromLongerTexts) {
  struct Case {
    std::string_view longer;
    // Where the view ends. "+1" cut to 1 is a sign without digits, giving 0 and false, while
    // "2147483647" cut to 9 is the clean number 214748364.
    size_t length;
    int32_t value;
    bool clean;
  } const cases[] = {
      {"429", 2, 42, true},
      {"42 ", 2, 42, true},
      {"-7x", 2, -7, true},
      {"+1", 1, 0, false},
      {"-", 0, 0, false},
      {" 5", 1, 0, false},
      {"2147483647", 9, 214748364, true},
      {"-21474836489", 11, -2147483648, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.longer << " " << c.length);
    const std::string_view view = c.longer.substr(0, c.length);
    const std::unique_ptr<char[]> exact = ExactCopy(view);
    // The first text has further characters behind it, which would change the result if they were
    // read; the second ends with its heap block.
    for (const std::string_view text :
         {view, std::string_view(exact.get(), view.size())}) {
      int32_t value = 99;
      EXPECT_EQ(ParseInt(text, value), c.clean);
      EXPECT_EQ(value, c.value);
    }
  }
}

// Each of the six ASCII blanks, at either end, makes a number unclean; the
// wide set's other members are not blanks here.
TEST(ParseIntTest, EveryAsciiBlankAtEitherEnd) {
  for (const char blank : kAsciiWhitespace) {
    SCOPED_TRACE(static_cast<int>(blank));
    int32_t value = 0;
    // A leading blank is skipped and the digits are still read; a trailing one ends the digit
    // loop. Both ways the value is 42 and the result false.
    EXPECT_FALSE(ParseInt(std::string(1, blank) + "42", value));
    EXPECT_EQ(value, 42);
    EXPECT_FALSE(ParseInt("42" + std::string(1, blank), value));
    EXPECT_EQ(value, 42);
  }
  int32_t value = 0;
  // C2 A0 is the UTF-8 form of U+00A0. Its first byte is neither an ASCII blank nor a digit, so
  // parsing stops there with 0 and does not reach the 42.
  EXPECT_FALSE(
      ParseInt("\xC2\xA0"
               "42",
               value));
  EXPECT_EQ(value, 0);
}

TEST(CopyBoundedTest, Cases) {
  struct Case {
    const char* source;
    size_t size;
    // What the buffer holds up to its terminator: at most size - 1 bytes, so size 6 cuts "abcdef"
    // to "abcde" and size 7 is the smallest that holds it whole.
    std::string_view written;
  } cases[] = {
      {"abcdef", 4, "abc"},   {"abcdef", 7, "abcdef"},
      {"abcdef", 6, "abcde"}, {"abcdef", 100, "abcdef"},
      {"abcdef", 1, ""},      {"", 5, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.source) + " into " + std::to_string(c.size));
    char buffer[128];
    // The fill makes stray writes visible. For "abcdef" into 4, the terminator is at index 3 and
    // index 4 must still be '#', which also rules out padding the rest with zeros.
    std::memset(buffer, '#', sizeof(buffer));
    EXPECT_EQ(CopyBounded(buffer, c.source, c.size), std::strlen(c.source));
    EXPECT_EQ(std::string_view(buffer), c.written);
    // Nothing past the terminator is touched.
    EXPECT_EQ(buffer[c.written.size() + 1], '#');
  }
  char untouched = '#';
  // With size 0 not even a terminator is written, yet the full length of the source is returned.
  EXPECT_EQ(CopyBounded(&untouched, "abc", 0), 3u);
  EXPECT_EQ(untouched, '#');
}

TEST(CopyBoundedDeathTest, NullSourceStops) {
  char buffer[4];
  EXPECT_IMMEDIATE_CRASH(CopyBounded(buffer, nullptr, sizeof(buffer)), "^$");
  // A null source stops the process even when nothing could be written.
  EXPECT_IMMEDIATE_CRASH(CopyBounded(buffer, nullptr, 0), "^$");
}

TEST(UtfDeathTest, LengthNoTextCanHoldStops) {
  const char byte = 'a';
  const char16_t unit = u'a';
  // One more than a UTF-16 string can hold. Only one element stands behind each view, so the
  // conversions have to stop because of the length, before they read on.
  const size_t too_long = std::u16string().max_size() + 1;
  EXPECT_IMMEDIATE_CRASH(Utf8ToWide(std::string_view(&byte, too_long)), "^$");
  EXPECT_IMMEDIATE_CRASH(WideToUtf8(std::u16string_view(&unit, too_long)),
                         "^$");
}

}  // namespace
}  // namespace base
