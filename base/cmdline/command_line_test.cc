#include "base/cmdline/command_line.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/cmdline/quote_item.h"
#include "base/cmdline/random_command_text_for_test.h"
#include "base/cmdline/switch_item.h"
#include "base/files/file_path.h"
#include "base/immediate_crash_for_test.h"
#include "base/text/trim.h"

namespace base {
namespace {

using Items = std::vector<std::u16string>;
using namespace std::string_literals;

// Having a prefix and being a switch are separate results. A bare "--" has prefix length 2 but is
// no switch, while "--=v" is a switch with an empty name. The split falls at the first "=", so
// "/a=b=c" gives "/a" and "b=c", and a leading blank means no prefix at all.
TEST(SwitchItemTest, PrefixLengthAndSplit) {
  struct Case {
    std::u16string_view item;
    size_t prefix;
    bool is_switch;
    // Keeps the prefix but not the "=", and is empty when the item is no switch.
    std::u16string_view switch_text;
    std::u16string_view value;
  };
  const Case cases[] = {
      {u"--Lang=en", 2, true, u"--Lang", u"en"},
      {u"/a=b=c", 1, true, u"/a", u"b=c"},
      {u"-x", 1, true, u"-x", u""},
      {u"--=v", 2, true, u"--", u"v"},
      {u"---x", 2, true, u"---x", u""},
      {u"/path/to/file", 1, true, u"/path/to/file", u""},
      {u"--a= x", 2, true, u"--a", u" x"},
      {u"-=", 1, true, u"-", u""},
      {u"x=1", 0, false, u"", u""},
      {u"-", 1, false, u"", u""},
      {u"--", 2, false, u"", u""},
      {u"/", 1, false, u"", u""},
      {u"", 0, false, u"", u""},
      {u" --a", 0, false, u"", u""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(std::u16string(c.item)));
    EXPECT_EQ(SwitchPrefixLength(c.item), c.prefix);
    // Filled beforehand so that the rows with is_switch false also prove that SplitSwitchItem
    // clears both outputs instead of leaving them untouched.
    std::u16string switch_text = u"stale";
    std::u16string value = u"stale";
    EXPECT_EQ(SplitSwitchItem(c.item, switch_text, value), c.is_switch);
    EXPECT_EQ(switch_text, c.switch_text);
    EXPECT_EQ(value, c.value);
  }
}

// The prefix may be any of the three and a value is ignored, but the name must match whole and in
// the same case. The case rule matters to the writer: "--Single-argument" does not name the mode's
// switch.
TEST(SwitchItemTest, ItemNamesSwitch) {
  struct Case {
    std::u16string_view item;
    bool names;
  };
  const Case cases[] = {
      {u"--single-argument", true},   {u"-single-argument", true},
      {u"/single-argument=x", true},  {u"--Single-Argument", false},
      {u"--single-argumentx", false}, {u"--single", false},
      {u"single-argument", false},    {u"--", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(std::u16string(c.item)));
    EXPECT_EQ(ItemNamesSwitch(c.item, u"single-argument"), c.names);
  }
}

TEST(QuoteItemTest, Table) {
  struct Case {
    std::u16string_view text;
    std::u16string_view quoted;
  };
  const Case cases[] = {
      {u"ab", u"ab"},
      {u"", u""},
      {u"C:\\x.exe", u"\"C:\\x.exe\""},
      {u"C:\\Program Files\\x.exe", u"\"C:\\Program Files\\x.exe\""},
      {u"C:\\dir\\", u"\"C:\\dir\\\\\""},
      {u"a\"b", u"\"a\\\"b\""},
      {u"a\\\"b", u"\"a\\\\\\\"b\""},
      {u"a\\\\b", u"\"a\\\\b\""},
      {u"a\tb", u"\"a\tb\""},
      {u"\"", u"\"\\\"\""},
      {u"a\\\\", u"\"a\\\\\\\\\""},
      {u"a\nb\x3000", u"a\nb\x3000"},
      {u"--", u"--"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(std::u16string(c.text)));
    EXPECT_EQ(QuoteItem(c.text), c.quoted);
  }
}

TEST(QuoteItemTest, ProgramKeepsItsBackslashes) {
  EXPECT_EQ(QuoteProgram(u"a.exe"), u"a.exe");
  EXPECT_EQ(QuoteProgram(u""), u"");
  EXPECT_EQ(QuoteProgram(u"C:\\B\\browser.exe"), u"\"C:\\B\\browser.exe\"");
  EXPECT_EQ(QuoteProgram(u"C:\\dir\\"), u"\"C:\\dir\\\"");
  EXPECT_EQ(QuoteProgram(u"my app"), u"\"my app\"");
}

// Item 0 is the program and exists even when empty, so first_argument_index starts at 1 and not 0.
TEST(CommandLineTest, ConstructionAndProgram) {
  const CommandLine empty;
  EXPECT_EQ(empty.Items().ToVector(), Items{u""});
  EXPECT_EQ(empty.first_argument_index(), 1);
  EXPECT_FALSE(empty.single_argument_mode());
  EXPECT_TRUE(empty.ProgramPath().empty());

  // The program is trimmed at both ends, and U+3000 counts as white space here although it does
  // not separate items in a text.
  CommandLine line(FilePath(u" C:\\b\\a.exe \t"));
  EXPECT_EQ(line.ProgramPath().value(), u"C:\\b\\a.exe");
  line.SetProgramPath(FilePath(u"\x3000x.exe"));
  EXPECT_EQ(line.Items()[0], u"x.exe");
}

// A name that brings its own prefix keeps it, and others get "--". ASCII letters of the name are
// lowered while the value keeps its case; the accented capital in the UTF-8 row stays as it is. An
// empty value leaves no "=". Lookup uses the name without its prefix.
TEST(CommandLineTest, AddSwitch) {
  struct Case {
    std::string_view name;
    std::u16string_view value;
    std::u16string_view item;
    std::string_view key;
  };
  const Case cases[] = {
      {"Foo", u"Bar", u"--foo=Bar", "foo"},
      {"/Foo", u"", u"/foo", "foo"},
      {"-x", u"1", u"-x=1", "x"},
      {"--ABC", u"Def", u"--abc=Def", "abc"},
      {"source-shortcut", u"C:\\S\\my app.lnk",
       u"--source-shortcut=C:\\S\\my app.lnk", "source-shortcut"},
      {"\xC3\x89t\xC3\xA9", u"v", u"--\x00C9t\x00E9=v", "\xC3\x89t\xC3\xA9"},
      {"", u"", u"--", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name));
    CommandLine line(FilePath(u"p"));
    // Added before the switch so that the expected order shows the switch being inserted ahead of
    // an existing argument, which moves first_argument_index from 1 to 2.
    line.AddArgument(u"arg");
    line.AddSwitch(c.name, c.value);
    EXPECT_EQ(line.Items().ToVector(),
              (Items{u"p", std::u16string(c.item), u"arg"}));
    EXPECT_EQ(line.first_argument_index(), 2);
    EXPECT_TRUE(line.ContainsSwitch(c.key));
    EXPECT_EQ(line.SwitchValue(c.key), c.value);
  }
}

TEST(CommandLineTest, SwitchesStayAheadOfArgumentsAndLastValueWins) {
  CommandLine line(FilePath(u"p"));
  line.AddArgument(u"a");
  line.AddSwitch("x", u"1");
  line.AddArgument(u"--looks-like-a-switch");
  line.AddSwitch("X", u"2");
  line.AddFlagSwitch("f");
  // A switch and value in the launcher's form; the value is sample text, not
  // tied to the product's version.
  line.AddSwitchNarrow("pwa-launcher-version", "1.2.3.4");
  EXPECT_EQ(line.Items().ToVector(), (Items{u"p", u"--x=1", u"--x=2", u"--f",
                                            u"--pwa-launcher-version=1.2.3.4",
                                            u"a", u"--looks-like-a-switch"}));
  EXPECT_EQ(line.first_argument_index(), 5);
  EXPECT_EQ(line.SwitchValue("x"), u"2");
  EXPECT_TRUE(line.ContainsSwitch("f"));
  EXPECT_EQ(line.SwitchValue("f"), u"");
  EXPECT_FALSE(line.ContainsSwitch("looks-like-a-switch"));
  EXPECT_EQ(line.SwitchValue("absent"), u"");
  EXPECT_EQ(line.SwitchValueAscii("pwa-launcher-version"), "1.2.3.4");
}

// One character outside ASCII empties the whole narrow result; no partial "caf" is returned.
TEST(CommandLineTest, SwitchValueAsciiIsEmptyForNonAscii) {
  CommandLine line;
  line.AddSwitch("lang", u"caf\x00E9");
  EXPECT_EQ(line.SwitchValue("lang"), u"caf\x00E9");
  EXPECT_EQ(line.SwitchValueAscii("lang"), "");
}

TEST(CommandLineDeathTest, LookupNamesMustBeLowerCase) {
  CommandLine line;
  line.AddSwitch("ABC", u"1");
  EXPECT_TRUE(line.ContainsSwitch("abc"));
  EXPECT_IMMEDIATE_CRASH(line.ContainsSwitch("ABC"), "^$");
  EXPECT_IMMEDIATE_CRASH(line.SwitchValue("aBc"), "^$");
  EXPECT_IMMEDIATE_CRASH(line.SwitchValueAscii("abC"), "^$");
  // Exactly A to Z are upper case: the bytes beside them, and those of
  // other letters, are names like any other.
  for (const char* name : {"@", "[", "`", "{", "a", "z", "\xC3\x89", "0"}) {
    SCOPED_TRACE(name);
    line.AddSwitch(name, u"v");
    EXPECT_TRUE(line.ContainsSwitch(name));
    EXPECT_EQ(line.SwitchValue(name), u"v");
    EXPECT_EQ(line.SwitchValueAscii(name), "v");
  }
  for (const char* name : {"A", "Z", "xA", "Zx"}) {
    SCOPED_TRACE(name);
    EXPECT_IMMEDIATE_CRASH(line.ContainsSwitch(name), "^$");
  }
}

// Every member of the white-space set, at either end of an element, is
// trimmed before the element is classified, and blanks inside it stay:
// after "=" they belong to the value. The program is trimmed too.
TEST(CommandLineTest, EveryWhiteSpaceUnitAtEitherEndOfAnItem) {
  for (const char16_t w : kWideWhitespace) {
    SCOPED_TRACE(static_cast<int>(w));
    const std::u16string b(1, w);
    const auto join = [](std::initializer_list<std::u16string_view> parts) {
      std::u16string text;
      for (const std::u16string_view part : parts) text += part;
      return text;
    };
    const std::u16string value_with_blank = join({u"--e=", b, u"x"});
    const Items list = {join({b, u"C:\\p.exe", b}),
                        b + u"--Lead",
                        u"--trail" + b,
                        join({b, u"--v=1", b}),
                        value_with_blank,
                        b + u"arg",
                        u"arg2" + b,
                        join({b, u"--", b}),
                        b + u"--after"};
    CommandLine line;
    line.ResetFromItems(list);
    EXPECT_EQ(line.Items().ToVector(),
              (Items{u"C:\\p.exe", u"--lead", u"--trail", u"--v=1",
                     value_with_blank, u"arg", u"arg2", u"--", u"--after"}));
    EXPECT_EQ(line.first_argument_index(), 5);
    EXPECT_TRUE(line.ContainsSwitch("lead"));
    EXPECT_TRUE(line.ContainsSwitch("trail"));
    EXPECT_EQ(line.SwitchValue("v"), u"1");
    EXPECT_EQ(line.SwitchValue("e"), b + u"x");
    EXPECT_FALSE(line.ContainsSwitch("after"));

    // The same through a parsed text, where blanks and tabs separate items
    // and the others stay inside them until they are trimmed.
    const CommandLine parsed = FromText(
        join({u"p \"", b, u"--Lead\" \"--trail", b, u"\" \"", b, u"arg\""}));
    EXPECT_EQ(parsed.Items().ToVector(),
              (Items{u"p", u"--lead", u"--trail", u"arg"}));
  }
}

// A command text cut from a longer one, or held in an exact-size block, is
// parsed as itself: the single-argument rest and the trimmed end stop at
// the view's end.
TEST(CommandLineTest, TextsCutFromLongerOnes) {
  struct Case {
    std::u16string_view longer;
    size_t length;
    Items items;
    bool single_argument_mode;
  } const cases[] = {
      {u"p \"a\"\"b\"", 5, {u"p", u"a"}, false},
      {u"p --single-argument x y", 21, {u"p", u"x"}, true},
      {u"p --single-argument xy", 19, {u"p"}, false},
      {u"p --k=v\u3000w", 8, {u"p", u"--k=v"}, false},
      {u"p --a  ", 5, {u"p", u"--a"}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(std::u16string(c.longer)));
    const std::u16string_view view = c.longer.substr(0, c.length);
    auto exact = std::make_unique_for_overwrite<char16_t[]>(view.size());
    std::copy(view.begin(), view.end(), exact.get());
    for (const std::u16string_view text :
         {view, std::u16string_view(exact.get(), view.size())}) {
      const CommandLine line = FromText(text);
      EXPECT_EQ(line.Items().ToVector(), c.items);
      EXPECT_EQ(line.single_argument_mode(), c.single_argument_mode);
    }
  }
}

// Switch names are lower-cased in ASCII only; the others are kept whole, in
// the item and in the key that a lookup finds.
TEST(CommandLineTest, NonAsciiSwitchNamesAreFoundAsTheyWereGiven) {
  struct Case {
    std::u16string_view text;
    std::string_view name;  // UTF-8.
    std::u16string_view item;
    std::u16string_view value;
  } const cases[] = {
      {u"p --\u00C9t\u00E9=v", "\xC3\x89t\xC3\xA9", u"--\u00C9t\u00E9=v", u"v"},
      {u"p --\u00C9T\u00C9=v", "\xC3\x89t\xC3\x89", u"--\u00C9t\u00C9=v", u"v"},
      {u"p /Stra\u00DFe=1",
       "stra\xC3\x9F"
       "e",
       u"/stra\u00DFe=1", u"1"},
      {u"p -\u65E5\u672C", "\xE6\x97\xA5\xE6\x9C\xAC", u"-\u65E5\u672C", u""},
      {u"p --A\U0001F600B=x",
       "a\xF0\x9F\x98\x80"
       "b",
       u"--a\U0001F600b=x", u"x"},
      {u"p --\u0130I=x", "\xC4\xB0i", u"--\u0130i=x", u"x"},
      // A lone surrogate becomes its replacement, in the key and so in
      // the item.
      {u"p --\xD800=x", "\xEF\xBF\xBD", u"--\xFFFD=x", u"x"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(std::u16string(c.text)));
    const CommandLine line = FromText(c.text);
    EXPECT_TRUE(line.ContainsSwitch(c.name));
    EXPECT_EQ(line.SwitchValue(c.name), c.value);
    ASSERT_EQ(line.Items().size(), 2u);
    EXPECT_EQ(line.Items()[1], c.item);
  }
  // Only the ASCII letters are folded: no other form finds the key.
  const CommandLine line = FromText(u"p --\u00C9t\u00E9=v");
  EXPECT_FALSE(line.ContainsSwitch("\xC3\xA9t\xC3\xA9"));
  EXPECT_FALSE(line.ContainsSwitch("\xC3\x89t"));
}

// One input list and the state expected after parsing it.
struct ParseCase {
  Items list;
  Items items;
  // Equals the item count when there are no arguments, as in the row that expects 3 for a program
  // and two switches.
  int64_t first_argument_index;
  // Names without prefix, each with the value of its last occurrence. "--=v" followed by "-="
  // gives the empty name an empty value, since both items share that name.
  std::vector<std::pair<std::string, std::u16string>> switches;
};

// Items and index are compared in full, but switches only as far as the row lists them.
void ExpectParsed(const CommandLine& line, const ParseCase& c) {
  EXPECT_EQ(line.Items().ToVector(), c.items);
  EXPECT_EQ(line.first_argument_index(), c.first_argument_index);
  for (const auto& [name, value] : c.switches) {
    EXPECT_TRUE(line.ContainsSwitch(name)) << name;
    EXPECT_EQ(line.SwitchValue(name), value) << name;
  }
}

// Each item is trimmed, then switches move ahead of arguments, both groups keeping their order. An
// item of nothing but white space remains as an empty argument, and blanks inside a value, as in
// "--a= x", survive. The first bare "--" ends classification and is itself kept as an argument, so
// switch shapes behind it stay arguments. A program is cut at an embedded NUL, and an empty list
// leaves an empty program.
TEST(CommandLineTest, ResetFromItemsClassifies) {
  const ParseCase cases[] = {
      {{u"p", u" --a=1 ", u"\x3000\t "},
       {u"p", u"--a=1", u""},
       2,
       {{"a", u"1"}}},
      {{u"p", u"--a= x", u"---x"},
       {u"p", u"--a= x", u"---x"},
       3,
       {{"a", u" x"}, {"-x", u""}}},
      {{u"p", u"-", u"/", u"", u"x=1"}, {u"p", u"-", u"/", u"", u"x=1"}, 1, {}},
      {{u"p", u"a", u"--x", u"b"}, {u"p", u"--x", u"a", u"b"}, 2, {{"x", u""}}},
      {{u"p", u"/path/to/file", u"/a=b"},
       {u"p", u"/path/to/file", u"/a=b"},
       3,
       {{"path/to/file", u""}, {"a", u"b"}}},
      {{u"p", u"--ABC=Def"}, {u"p", u"--abc=Def"}, 2, {{"abc", u"Def"}}},
      {{u"p", u"--", u"--b=1", u"/c", u"--single-argument", u"--"},
       {u"p", u"--", u"--b=1", u"/c", u"--single-argument", u"--"},
       1,
       {}},
      // Without a text being parsed the switch is an ordinary one.
      {{u"p", u"--single-argument", u"x"},
       {u"p", u"--single-argument", u"x"},
       2,
       {{"single-argument", u""}}},
      {{u"p", u"--=v", u"-="}, {u"p", u"--=v", u"-"}, 3, {{"", u""}}},
      {{u"C:\\a b\\p.exe\0tail"s}, {u"C:\\a b\\p.exe"}, 1, {}},
      {{}, {u""}, 1, {}},
  };
  for (const ParseCase& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.list));
    // Starts from a line that already has a program, a switch and an argument, so anything the
    // reset failed to replace would show up in the comparison.
    CommandLine line(FilePath(u"old"));
    line.AddSwitch("old", u"1");
    line.AddArgument(u"old");
    line.ResetFromItems(c.list);
    ExpectParsed(line, c);
    // The items alone would not reveal a stale entry in the switch lookup, so the old name is
    // looked up as well.
    if (c.switches.empty()) {
      EXPECT_FALSE(line.ContainsSwitch("old"));
    }
  }
}

// Copied switches join the line's own switches and copied arguments follow "mine", so the two
// lines are merged by role and not simply appended.
TEST(CommandLineTest, AddArgumentsOfClassifiesAgain) {
  CommandLine other;
  other.ResetFromItems(Items{u"other.exe", u"x", u"--A=1", u"/b", u"--", u"--c",
                             u"--single-argument"});
  // A switch added under this name is an ordinary one. It is copied like the others and does not
  // turn on single-argument mode, in contrast to a parsed text.
  other.AddSwitch("Single-Argument", u"");
  CommandLine line(FilePath(u"p"));
  line.AddArgument(u"mine");
  line.AddArgumentsOf(other, /*include_program=*/false);
  EXPECT_EQ(line.Items().ToVector(),
            (Items{u"p", u"--a=1", u"/b", u"--single-argument", u"mine", u"x",
                   u"--", u"--c", u"--single-argument"}));
  EXPECT_EQ(line.first_argument_index(), 4);
  EXPECT_TRUE(line.ContainsSwitch("single-argument"));
  EXPECT_FALSE(line.ContainsSwitch("c"));
  EXPECT_FALSE(line.single_argument_mode());

  // The first call left "p" in place; with include_program set, the other line's program replaces
  // it.
  line.AddArgumentsOf(other, /*include_program=*/true);
  EXPECT_EQ(line.ProgramPath().value(), u"other.exe");
}

// A switch with an empty name is a bare prefix; copying it must not make it
// the terminator that turns the later switches into arguments.
TEST(CommandLineTest, AddArgumentsOfKeepsEmptyNamedSwitches) {
  CommandLine other;
  // "--=" is stored as "--", the same text as the terminator. Only its place ahead of
  // first_argument_index tells the two apart, so copying must go by position and not by looks.
  other.ResetFromItems(Items{u"o", u"--=", u"--y", u"-=", u"a"});
  ASSERT_EQ(other.Items().ToVector(), (Items{u"o", u"--", u"--y", u"-", u"a"}));
  CommandLine line(FilePath(u"p"));
  line.AddArgumentsOf(other, false);
  EXPECT_EQ(line.Items().ToVector(), (Items{u"p", u"--", u"--y", u"-", u"a"}));
  EXPECT_EQ(line.first_argument_index(), 4);
  EXPECT_TRUE(line.ContainsSwitch("y"));
}

// The line reads its own items while it appends them: each item once more,
// in order, the switches still in front of every argument, and the
// program replaced by itself.
TEST(CommandLineTest, AddArgumentsOfItselfDoublesTheItems) {
  CommandLine line;
  line.ResetFromItems(
      Items{u"self.exe", u"--a=1", u"x", u"--", u"--not-a-switch", u"y z"});
  line.AddArgumentsOf(line, /*include_program=*/true);
  EXPECT_EQ(
      line.Items().ToVector(),
      (Items{u"self.exe", u"--a=1", u"--a=1", u"x", u"--", u"--not-a-switch",
             u"y z", u"x", u"--", u"--not-a-switch", u"y z"}));
  EXPECT_EQ(line.first_argument_index(), 3);
  EXPECT_EQ(line.SwitchValue("a"), u"1");
  EXPECT_FALSE(line.ContainsSwitch("not-a-switch"));

  CommandLine single = FromText(u"s.exe --b --single-argument q --r");
  ASSERT_TRUE(single.single_argument_mode());
  single.AddArgumentsOf(single, /*include_program=*/false);
  EXPECT_EQ(single.Items().ToVector(),
            (Items{u"s.exe", u"--b", u"--b", u"q --r", u"q --r"}));
  EXPECT_TRUE(single.single_argument_mode());
}

// An index past the last item ends the process; the last one is readable.
TEST(CommandLineDeathTest, ItemIndexPastTheEndEndsTheProcess) {
  CommandLine line;
  line.ResetFromItems(Items{u"p.exe", u"--s", u"a"});
  ASSERT_EQ(line.Items().size(), 3u);
  EXPECT_EQ(line.Items()[2], u"a");
  EXPECT_IMMEDIATE_CRASH(line.Items()[3], "^$");
  EXPECT_IMMEDIATE_CRASH(line.Items()[~size_t{0}], "^$");
  const CommandLine empty;
  EXPECT_IMMEDIATE_CRASH(empty.Items()[1], "^$");
}

// In this mode the switch itself is not among the items; the mode flag stands for it and
// ToCommandText writes it back. The one argument is the raw rest of the text, quotes included, and
// is copied without being classified, though it begins like a switch.
TEST(CommandLineTest, AddArgumentsOfCarriesSingleArgumentMode) {
  const CommandLine other =
      FromText(u"app.exe --a --single-argument --x=1 \"y z\"");
  ASSERT_TRUE(other.single_argument_mode());
  CommandLine line(FilePath(u"b.exe"));
  line.AddArgumentsOf(other, false);
  // A switch added later still goes ahead of the single argument, which has to come last because
  // the receiver takes everything behind the mode's switch.
  line.AddSwitch("added", u"");
  EXPECT_EQ(line.Items().ToVector(),
            (Items{u"b.exe", u"--a", u"--added", u"--x=1 \"y z\""}));
  EXPECT_TRUE(line.single_argument_mode());
  EXPECT_FALSE(line.ContainsSwitch("x"));
  EXPECT_EQ(line.ToCommandText(),
            u"b.exe --a --added --single-argument --x=1 \"y z\"");
}

// When the mode's switch is parsed, the argument is cut from the raw text: find the first
// occurrence of the switch as spelled, skip its length and one more character. That character may
// be a blank, a "=" or even a closing quote, and a second blank belongs to the argument. Plain
// arguments ahead of the switch are dropped, and if nothing follows the switch the mode stays off.
TEST(CommandLineTest, ResetFromText) {
  struct Case {
    std::u16string_view text;
    Items items;
    int64_t first_argument_index;
    bool single_argument_mode;
  };
  // For the row without a literal occurrence the position counts as -1, so the cut falls at -1 +
  // 17 + 1 = 17, just behind "app.exe --single-". In the last row quotes do not stop "--b" from
  // being a switch, and the quoted blanks are trimmed to an empty argument.
  const Case cases[] = {
      {u"\"C:\\p\\a.exe\" --k=V x",
       {u"C:\\p\\a.exe", u"--k=V", u"x"},
       2,
       false},
      {u"   \t a.exe b", {u"a.exe", u"b"}, 1, false},
      {u"a.exe x --k", {u"a.exe", u"--k", u"x"}, 2, false},
      {u"a.exe -- --k", {u"a.exe", u"--", u"--k"}, 1, false},
      {u"a.exe --single-argument  \"q r\"", {u"a.exe", u" \"q r\""}, 1, true},
      {u"app.exe --a --single-argument C:\\My Files\\x.txt",
       {u"app.exe", u"--a", u"C:\\My Files\\x.txt"},
       2,
       true},
      {u"app.exe b --single-argument=x y", {u"app.exe", u"x y"}, 1, true},
      {u"app.exe --single-argument a \"b\" c",
       {u"app.exe", u"a \"b\" c"},
       1,
       true},
      {u"app.exe x --single-argument  ", {u"app.exe"}, 1, false},
      {u"app.exe /single-argument --k=1 -- z",
       {u"app.exe", u"--k=1 -- z"},
       1,
       true},
      {u"app.exe -single-argument x", {u"app.exe", u"x"}, 1, true},
      // The rule takes the first occurrence anywhere in the text.
      {u"app.exe \"q --single-argument\" --single-argument z",
       {u"app.exe", u" --single-argument z"},
       1,
       true},
      // No occurrence as written: the match counts as standing before the
      // start of the text.
      {u"app.exe --single-\"argument\" z",
       {u"app.exe", u"\"argument\" z"},
       1,
       true},
      {u"app.exe --Single-Argument x",
       {u"app.exe", u"--single-argument", u"x"},
       2,
       false},
      {u"app.exe -- --single-argument x",
       {u"app.exe", u"--", u"--single-argument", u"x"},
       1,
       false},
      {u"a.exe \"\" \"  \" \"--b\"", {u"a.exe", u"--b", u"", u""}, 2, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(std::u16string(c.text)));
    const CommandLine line = FromText(c.text);
    EXPECT_EQ(line.Items().ToVector(), c.items);
    EXPECT_EQ(line.first_argument_index(), c.first_argument_index);
    EXPECT_EQ(line.single_argument_mode(), c.single_argument_mode);
  }
}

// Blank text, U+3000 included, is no command at all: the existing program and switches stay,
// unlike an empty item list, which resets the line.
TEST(CommandLineTest, ResetFromBlankTextChangesNothing) {
  for (std::u16string_view text : {u"", u"  \t", u"\x3000 "}) {
    CommandLine line(FilePath(u"p"));
    line.AddSwitch("k", u"v");
    line.ResetFromText(text);
    EXPECT_EQ(line.Items().ToVector(), (Items{u"p", u"--k=v"}));
  }
  EXPECT_EQ(FromText(u" ").Items().ToVector(), Items{u""});
}

// The text passed in is one of the items about to be replaced, so it has to be read completely
// before the old items are given up.
TEST(CommandLineTest, ResetFromTextOfItsOwnItem) {
  CommandLine line;
  line.AddArgument(u"q.exe --z=1 w");
  line.ResetFromText(line.Items()[1]);
  EXPECT_EQ(line.Items().ToVector(), (Items{u"q.exe", u"--z=1", u"w"}));
}

TEST(CommandLineTest, CommandTextTable) {
  struct Case {
    std::u16string_view program;
    Items arguments;  // Added with AddArgument.
    std::u16string_view text;
  };
  const Case cases[] = {
      // A browser command in the launcher's form, with a sample version.
      {u"C:\\B\\browser.exe",
       {u"--x=1", u"--pwa-launcher-version=1.2.3.4",
        u"--source-shortcut=C:\\S\\my app.lnk", u"doc.txt"},
       u"\"C:\\B\\browser.exe\" --x=1 --pwa-launcher-version=1.2.3.4 "
       u"--source-shortcut=\"C:\\S\\my app.lnk\" doc.txt"},
      {u"p", {u"a", u"", u"b"}, u"p a \"\" b"},
      {u"", {u"a", u"b"}, u" a b"},
      {u"p", {}, u"p"},
      {u"p", {u""}, u"p \"\""},
      {u"p", {u"--x="}, u"p --x"},
      {u"p",
       {u"--source-shortcut=C:\\d\\"},
       u"p --source-shortcut=\"C:\\d\\\\\""},
      {u"p", {u"--say=say \"hi\""}, u"p --say=\"say \\\"hi\\\"\""},
      {u"p", {u"--", u"--y", u"a b", u""}, u"p -- --y \"a b\" \"\""},
      {u"p", {u"/a b=c d"}, u"p \"/a b=c d\""},
      {u"p", {u"--a --x=1"}, u"p \"--a --x=1\""},
      {u"p", {u"--a\t", u"-\x3000"}, u"p \"--a\t=\" -\x3000="},
      {u"p", {u"-a\"b"}, u"p \"-a\\\"b\""},
      {u"p", {u"--a\\=x y"}, u"p --a\\=\"x y\""},
      {u"p", {u"--=", u"-=v", u"/"}, u"p --= -=v /"},
      {u"p",
       {u"--single-argument", u"/single-argument=x y"},
       u"p --Single-argument /Single-argument=\"x y\""},
      {u"C:\\dir\\", {u"x"}, u"\"C:\\dir\\\" x"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(std::u16string(c.text)));
    CommandLine line(FilePath(c.program));
    for (const std::u16string& argument : c.arguments)
      line.AddArgument(argument);
    EXPECT_EQ(line.ToCommandText(), c.text);
    const std::u16string arguments = line.ArgumentsText();
    const std::u16string program_part(
        c.text.substr(0, c.text.size() - arguments.size()));
    EXPECT_TRUE(c.text.ends_with(arguments));
    EXPECT_EQ(program_part, arguments.empty() ? QuoteProgram(c.program)
                                              : QuoteProgram(c.program) + u" ");
  }
}

// What the receiving program's own parse makes of the text: the same items,
// in the same roles, for the cases where writing the text by its items'
// looks alone would split, drop or reclassify an item.
TEST(CommandLineTest, ReceiverGetsTheSameItems) {
  std::vector<CommandLine> lines;
  {
    CommandLine line(FilePath(u"C:\\B\\browser.exe"));
    // The blank in the name forces quotes around the whole item; without them the receiver would
    // see two switches.
    line.AddSwitch("a --x", u"1");
    line.AddSwitch("q\"uote", u"");
    line.AddSwitch("source-shortcut", u"C:\\S\\my app.lnk");
    line.AddSwitch("Single-Argument", u"v w");
    // An empty name leaves a bare prefix, which needs its "=" in the text; read as a terminator it
    // would turn the later switches into arguments.
    line.AddSwitch("", u"");
    line.AddSwitch("-", u"");
    line.AddSwitch("after-empty", u"\\\"");
    line.AddArgument(u"");
    line.AddArgument(u"doc \"1\".txt");
    // Here the terminator is meant: it keeps the switch-shaped argument behind it from moving
    // ahead of the arguments when read.
    line.AddArgument(u"--");
    line.AddArgument(u"--not-a-switch");
    line.AddArgument(u"");
    lines.push_back(line);
  }
  // The unbalanced quote is part of the raw argument and has to come back as it is. The next two
  // lines cover an argument that begins with a blank and one that is itself a spelling of the
  // switch.
  lines.push_back(FromText(u"app.exe --k --single-argument --x=1 \"y"));
  lines.push_back(FromText(u"app.exe --single-argument  \"q r\""));
  lines.push_back(FromText(u"app.exe --z --single-argument=--single-argument"));
  for (const CommandLine& line : lines) {
    const std::u16string text = line.ToCommandText();
    SCOPED_TRACE(testing::PrintToString(text));
    const CommandLine received = FromText(text);
    EXPECT_EQ(received.Items().ToVector(), line.Items().ToVector());
    EXPECT_EQ(received.first_argument_index(), line.first_argument_index());
    EXPECT_EQ(received.single_argument_mode(), line.single_argument_mode());
  }
}

// A form of the single-argument switch ahead of the real one, wherever
// it stands, is written so that the receiver's cut at the first occurrence
// still falls behind the real one, and the receiver reads the same items.
TEST(CommandLineTest, SingleArgumentFormsAheadOfTheSwitch) {
  struct Case {
    const char* what;
    std::u16string_view program;
    const char* switch_name;
    std::u16string_view switch_value;
    std::u16string_view earlier_argument;  // Empty: none.
    std::u16string_view text;
  } const cases[] = {
      {"in a value", u"b.exe", "x", u"--single-argument", u"",
       u"b.exe --x=--\"s\"ingle-argument --single-argument --single-argument "
       u"rest of it"},
      {"in a quoted value", u"b.exe", "source-shortcut",
       u"C:\\--single-argument\\a b.lnk", u"",
       u"b.exe --source-shortcut=\"C:\\--\"s\"ingle-argument\\a b.lnk\" "
       u"--single-argument --single-argument rest of it"},
      {"in a switch name", u"b.exe", "a--single-argument", u"1", u"",
       u"b.exe --a--\"s\"ingle-argument=1 --single-argument --single-argument "
       u"rest of it"},
      {"in an earlier argument", u"b.exe", "k", u"", u"--y=a--single-argumentb",
       u"b.exe --k --y=a--\"s\"ingle-argumentb --single-argument "
       u"--single-argument rest of it"},
      {"in the program", u"C:\\x\\--single-argument\\b.exe", "k",
       u"/single-argument", u"",
       u"\"C:\\x\\--single-argument\\b.exe\" --k=/\"s\"ingle-argument "
       u"/single-argument --single-argument rest of it"},
      {"the third form", u"b.exe", "k", u"a-single-argument", u"",
       u"b.exe --k=a-single-argument --single-argument --single-argument "
       u"rest of it"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CommandLine line(FilePath(c.program));
    line.AddSwitch(c.switch_name, c.switch_value);
    if (!c.earlier_argument.empty()) line.AddArgument(c.earlier_argument);
    line.AddArgument(u"--single-argument rest of it");
    line.SetSingleArgumentMode();
    const std::u16string text = line.ToCommandText();
    EXPECT_EQ(text, c.text);
    const CommandLine received = FromText(text);
    Items expected = line.Items().ToVector();
    EXPECT_EQ(received.Items().ToVector(), expected);
    // The earlier argument looks like a switch and is read as one.
    EXPECT_EQ(received.first_argument_index(), 2 + !c.earlier_argument.empty());
    EXPECT_TRUE(received.single_argument_mode());
  }
}

// The lines that single-argument mode cannot carry: the receiver would set
// no mode, drop an argument, cut the argument at a terminator, or find the
// switch inside the program.
TEST(CommandLineDeathTest, WritingALineTheModeCannotCarryEndsTheProcess) {
  struct Case {
    const char* what;
    std::u16string_view program;
    std::vector<std::u16string> arguments;
  } const cases[] = {
      {"no argument", u"p", {}},
      {"an empty argument", u"p", {u""}},
      {"white space at the end", u"p", {u"a\x3000"}},
      {"a plain earlier argument", u"p", {u"a", u"b"}},
      {"a terminator ahead", u"p", {u"--", u"b"}},
      // A "/" is a name's character in such a path: not rewritten.
      {"both forms in a \\\\?\\ program",
       u"\\\\?\\C:\\--single-argument\\/single-argument\\p.exe",
       {u"b"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CommandLine line(FilePath(c.program));
    for (const std::u16string& argument : c.arguments) {
      line.AddArgument(argument);
    }
    line.SetSingleArgumentMode();
    EXPECT_IMMEDIATE_CRASH(line.ToCommandText(), "^$");
    EXPECT_IMMEDIATE_CRASH(line.ArgumentsText(), "^$");
  }
  // The arguments text alone leaves the program to its caller, who writes
  // it as it is.
  CommandLine line(FilePath(u"C:\\--single-argument\\/single-argument\\p.exe"));
  line.AddArgument(u"b");
  line.SetSingleArgumentMode();
  EXPECT_IMMEDIATE_CRASH(line.ArgumentsText(), "^$");
}

// A program that holds both forms of the single-argument switch cannot
// hold either unbroken, since the splitter takes the program without
// escapes; it is written with "\" for "/", the same path, so that the
// receiver's cut falls behind it.
TEST(CommandLineTest, AProgramWithBothFormsIsWrittenWithBackslashes) {
  struct Case {
    std::u16string_view program;
    std::u16string_view written;
  } const cases[] = {
      {u"C:\\y/single-argument--single-argument\\orvex.exe",
       u"\"C:\\y\\single-argument--single-argument\\orvex.exe\""},
      {u"C:/x/--single-argument/single-argument/b.exe",
       u"\"C:\\x\\--single-argument\\single-argument\\b.exe\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(std::u16string(c.program)));
    CommandLine line(FilePath(c.program));
    line.AddSwitch("k", u"/single-argument");
    line.AddArgument(u"--single-argument rest of it");
    line.SetSingleArgumentMode();
    const std::u16string text = line.ToCommandText();
    EXPECT_EQ(text, std::u16string(c.written) +
                        u" --k=/\"s\"ingle-argument /single-argument "
                        u"--single-argument rest of it");
    const CommandLine received = FromText(text);
    Items expected = line.Items().ToVector();
    expected[0] = FilePath(c.program).value();
    std::ranges::replace(expected[0], u'/', u'\\');
    EXPECT_EQ(received.Items().ToVector(), expected);
    EXPECT_EQ(received.first_argument_index(), 2);
    EXPECT_TRUE(received.single_argument_mode());

    // Without the mode nothing follows that the program could cut.
    CommandLine plain(FilePath(c.program));
    plain.AddArgument(u"x");
    EXPECT_EQ(FromText(plain.ToCommandText()).Items().ToVector(),
              (Items{std::u16string(c.program), u"x"}));
  }
}

// One random step of building a line.
void RandomStep(RandomCommandText& random, CommandLine& line) {
  switch (random.Below(6)) {
    case 0: {
      const char* names[] = {"x",
                             "Lang",
                             "single-argument",
                             "a--single-argument",
                             "/k",
                             "q/single-argument"};
      std::u16string value = random.Chance(30) ? u"" : random.Item();
      // The receiver trims every item's end, and so a value's.
      value = std::u16string(TrimWhitespace(value, kTrimTrailing));
      line.AddSwitch(names[random.Below(6)], value);
      break;
    }
    case 1: {
      // A plain argument: the receiver trims items and reads switch-shaped
      // ones as switches, which reading back cannot undo.
      std::u16string item(TrimWhitespace(random.Item(), kTrimBoth));
      // Any prefix, even a bare "-" or "--", is hidden behind a letter, so "--y" becomes "a--y"
      // and reads back as a plain argument.
      if (SwitchPrefixLength(item) != 0) item.insert(0, u"a");
      line.AddArgument(item);
      break;
    }
    case 2:
      // Parsed random text can bring in switches, a terminator or single-argument mode, which
      // simple calls to AddArgument would not.
      line.AddArgumentsOf(FromText(random.CommandText()), false);
      break;
    case 3:
      line = FromText(random.CommandText());
      break;
    case 4:
      // May hit a line with no argument or with several, which the mode cannot carry; Carried
      // sorts those out afterwards.
      line.SetSingleArgumentMode();
      break;
    default: {
      // A line in the mode with an ordinary switch of the same name ahead of its argument and
      // another spelling inside it. The closing "x" keeps the argument from ending in white space,
      // which would make the line impossible to write.
      CommandLine single(FilePath(u"s.exe"));
      single.AddSwitch("-single-argument", u"");
      single.AddArgument(random.Item() + u"--single-argument" + u"x");
      single.SetSingleArgumentMode();
      line.AddArgumentsOf(single, random.Chance(20));
      break;
    }
  }
}

// Whether the line is one that writing can carry (else writing ends the
// process, as the death test shows) and that reads back as itself (a program
// with both forms, in single-argument mode, reads back with "\" for "/",
// as its own test shows).
bool Carried(const CommandLine& line) {
  const Items items = line.Items().ToVector();
  const std::u16string& program = items[0];
  // The program is written without escapes.
  if (program.empty() || program.find(u'"') != program.npos) return false;
  if (!line.single_argument_mode()) return true;
  const size_t arguments =
      items.size() - static_cast<size_t>(line.first_argument_index());
  const std::u16string& last = items.back();
  // The count is tested first because only with exactly one argument is the last item that
  // argument; otherwise it may be a switch or the program. One spelling in the program is
  // acceptable, since the other can still be written; both together are not.
  return arguments == 1 && !last.empty() &&
         kWideWhitespace.find(last.back()) == kWideWhitespace.npos &&
         !(program.find(u"--single-argument") != program.npos &&
           program.find(u"/single-argument") != program.npos);
}

// Lines built by any sequence of the building calls, with forms of the
// single-argument switch in programs, names, values and arguments, read back
// as the same program, items, switch position and mode.
TEST(CommandLineTest, ComposedLinesReadBackTheSame) {
  RandomCommandText random(0x5EED0005);
  int checked = 0;
  int single_argument = 0;
  int form_ahead = 0;
  int failures = 0;
  while (checked < 120000) {
    CommandLine line(FilePath(random.Program()));
    const uint32_t steps = 1 + random.Below(6);
    for (uint32_t step = 0; step < steps; ++step) RandomStep(random, line);
    if (!Carried(line)) continue;
    ++checked;
    const std::u16string text = line.ToCommandText();
    if (line.single_argument_mode()) {
      ++single_argument;
      // The program or an item ahead of the one argument holds a form.
      const Items items = line.Items().ToVector();
      form_ahead += std::any_of(
          items.begin(), items.end() - 1, [](const std::u16string& item) {
            return item.find(u"single-argument") != item.npos;
          });
    }
    const CommandLine received = FromText(text);
    const bool same =
        received.Items().ToVector() == line.Items().ToVector() &&
        received.first_argument_index() == line.first_argument_index() &&
        received.single_argument_mode() == line.single_argument_mode();
    if (!same && ++failures <= 5) {
      ADD_FAILURE() << "text " << testing::PrintToString(text) << "\nitems "
                    << testing::PrintToString(line.Items().ToVector())
                    << "\nreceived "
                    << testing::PrintToString(received.Items().ToVector());
    }
  }
  std::printf(
      "%d composed lines, %d in single-argument mode, %d with a "
      "form ahead of the switch, %d mismatches\n",
      checked, single_argument, form_ahead, failures);
  EXPECT_EQ(failures, 0);
  EXPECT_GT(single_argument, 10000);
  EXPECT_GT(form_ahead, 2000);
}

}  // namespace
}  // namespace base
