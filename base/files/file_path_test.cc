/*
 * Pins down the textual rules of FilePath with tables of literal inputs and the exact texts
 * expected for them. Each table loop sets a trace with the row's text, so a failure names its row,
 * and the EXPECT checks let the remaining rows run. The tests share only the Show helper and the
 * UnaryCase row type, touch no file system and can run in any order.
 */
#include "base/files/file_path.h"

#include <string>
#include <vector>

#include "gtest/gtest.h"

namespace base {
namespace {

// Returns the text as gtest prints it, for traces.
std::string Show(std::u16string_view text) {
  return testing::PrintToString(std::u16string(text));
}

// One row for an operation that turns one text into another. The views point at string literals,
// which outlive the tables.
struct UnaryCase {
  std::u16string_view input;
  std::u16string_view expected;
};

TEST(FilePathTest, ConstructorStopsAtFirstNul) {
  // The explicit length of 6 keeps the NUL and the "b" after it in the string; built from the
  // literal alone it would already end at the NUL.
  const std::u16string text(u"C:\\a\0b", 6);
  EXPECT_EQ(FilePath(text).value(), u"C:\\a");
  EXPECT_EQ(FilePath(std::u16string_view(u"\0x", 2)).value(), u"");
  EXPECT_TRUE(FilePath(std::u16string_view(u"\0x", 2)).empty());
  EXPECT_TRUE(FilePath().empty());
}

TEST(FilePathTest, DriveLetterEnd) {
  // "@", "[", "`" and "{" are the direct neighbours of A-Z and a-z, so a range bound that is off
  // by one fails here.
  const struct {
    std::u16string_view text;
    bool is_drive;
  } cases[] = {
      {u"C:", true},   {u"z:\\x", true}, {u"A:b", true}, {u"", false},
      {u"C", false},   {u":C", false},   {u"1:", false}, {u"@:", false},
      {u"[:", false},  {u"`:", false},   {u"{:", false}, {u"\u00e9:", false},
      {u"\\:", false}, {u"CC:", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(Show(c.text));
    const std::optional<size_t> end = DriveLetterEnd(c.text);
    EXPECT_EQ(end.has_value(), c.is_drive);
    if (c.is_drive) {
      EXPECT_EQ(*end, 1u);
    }
  }
}

TEST(FilePathTest, IsSeparatorOnlyForSlashes) {
  for (char16_t unit = 0; unit < 0x200; ++unit) {
    // The conversion to int makes a failure print the code unit as a number.
    EXPECT_EQ(IsSeparator(unit), unit == u'\\' || unit == u'/') << int{unit};
  }
}

TEST(FilePathTest, DirName) {
  // Trailing separators do not count as a component, so "C:\a\b" and "C:\a\b\" share a result. A
  // run inside the path goes away with the name after it: "a\\\b" is cut to "a\\\" and then
  // trimmed to "a".
  const UnaryCase cases[] = {
      {u"C:\\a\\b", u"C:\\a"},
      {u"C:\\a\\b\\", u"C:\\a"},
      {u"C:\\a", u"C:\\"},
      {u"C:\\", u"C:\\"},
      {u"C:", u"C:"},
      {u"C:foo", u"C:"},
      {u"foo", u"."},
      {u"", u"."},
      {u"\\foo", u"\\"},
      {u"\\\\server\\share", u"\\\\server"},
      {u"\\\\server", u"\\\\"},
      {u"a/b", u"a"},
      {u"C:\\\\foo", u"C:\\\\"},
      {u"\\\\", u"\\\\"},
      {u"\\\\\\", u"\\"},
      {u"C:a\\b", u"C:a"},
      {u"a\\\\\\b", u"a"},
      {u"c:/x/y//", u"c:/x"},
      {u".", u"."},
  };
  for (const UnaryCase& c : cases) {
    SCOPED_TRACE(Show(c.input));
    EXPECT_EQ(FilePath(c.input).DirName().value(), c.expected);
  }
}

// Components relies on this property to end its loop.
TEST(FilePathTest, DirNameReachesAFixedPoint) {
  const UnaryCase cases[] = {
      {u"C:\\a\\b", u"C:\\"},
      {u"a\\b", u"."},
      {u"\\\\server\\share", u"\\\\"},
      {u"C:x\\y", u"C:"},
      {u"/a/b/c", u"/"},
  };
  for (const UnaryCase& c : cases) {
    SCOPED_TRACE(Show(c.input));
    FilePath path(c.input);
    // Five rounds are more than any row needs: "/a/b/c", the deepest, reaches "/" after three. The
    // further call below shows that the root stays put.
    for (int i = 0; i < 5; ++i) path = path.DirName();
    EXPECT_EQ(path.value(), c.expected);
    EXPECT_EQ(path.DirName().value(), c.expected);
  }
}

TEST(FilePathTest, BaseName) {
  // A root is its own base name, while a bare drive has an empty one. Three separators shrink to
  // one, but exactly two are kept.
  const UnaryCase cases[] = {
      {u"C:\\a\\b.txt", u"b.txt"},
      {u"C:\\a\\", u"a"},
      {u"C:\\", u"\\"},
      {u"C:", u""},
      {u"C:x", u"x"},
      {u"\\\\server", u"server"},
      {u"\\\\", u"\\\\"},
      {u".", u"."},
      {u"", u""},
      {u"C:\\dir\\\\", u"dir"},
      {u"a/b", u"b"},
      {u"\\\\\\", u"\\"},
      {u"c:\\Mixed\\Case", u"Case"},
  };
  for (const UnaryCase& c : cases) {
    SCOPED_TRACE(Show(c.input));
    EXPECT_EQ(FilePath(c.input).BaseName().value(), c.expected);
  }
}

TEST(FilePathTest, Append) {
  // Separators at the start of the component are kept, so "a" and "\b" give two in a row, and a
  // component with a drive is joined like any other text. The path ".\" is not the exact text "."
  // and therefore keeps its dot.
  const struct {
    std::u16string_view path;
    std::u16string_view component;
    std::u16string_view expected;
  } cases[] = {
      {u"C:\\a", u"b", u"C:\\a\\b"},
      {u"C:\\a\\", u"b", u"C:\\a\\b"},
      {u"C:\\", u"b", u"C:\\b"},
      {u"C:", u"b", u"C:b"},
      {u"", u"b", u"b"},
      {u".", u"b", u"b"},
      {u"a", u"\\b", u"a\\\\b"},
      {u"a", u"D:\\x", u"a\\D:\\x"},
      {u"C:\\a\\", u"", u"C:\\a"},
      {u".", u"", u"."},
      {u"a/", u"b", u"a\\b"},
      {u"a", u"..", u"a\\.."},
      {u"\\\\", u"server", u"\\\\server"},
      {u"\\\\server\\\\", u"x", u"\\\\server\\x"},
      {u"c:\\A", u"b/c", u"c:\\A\\b/c"},
      {u"", u"", u""},
      {u".\\", u"b", u".\\b"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(Show(c.path) + " + " + Show(c.component));
    const FilePath path(c.path);
    EXPECT_EQ(path.Append(c.component).value(), c.expected);
    // Both overloads must agree, and the check after this one shows that Append leaves its own
    // path alone.
    EXPECT_EQ(path.Append(FilePath(c.component)).value(), c.expected);
    EXPECT_EQ(path.value(), c.path);
  }
}

TEST(FilePathTest, AppendStopsAtNul) {
  const std::u16string component(u"b\0c", 3);
  EXPECT_EQ(FilePath(u"a").Append(component).value(), u"a\\b");
  EXPECT_EQ(FilePath(u".").Append(component).value(), u"b");
  // A component that begins with NUL counts as empty: the trailing separator is still trimmed and
  // no new one is added.
  EXPECT_EQ(FilePath(u"a\\").Append(std::u16string(u"\0c", 2)).value(), u"a");
}

TEST(FilePathTest, WithoutTrailingSeparators) {
  // Exactly two separators at the root survive, but three or five shrink to one. "1:" is no drive,
  // so the separator after it is an ordinary trailing one and goes.
  const UnaryCase cases[] = {
      {u"C:\\", u"C:\\"},
      {u"\\", u"\\"},
      {u"C:\\a\\\\", u"C:\\a"},
      {u"\\\\", u"\\\\"},
      {u"C:\\\\", u"C:\\\\"},
      {u"\\\\\\", u"\\"},
      {u"C:a\\", u"C:a"},
      {u"C:\\\\\\", u"C:\\"},
      {u"a/", u"a"},
      {u"//", u"//"},
      {u"\\\\\\\\\\", u"\\"},
      {u"C:/", u"C:/"},
      {u"a\\b", u"a\\b"},
      {u"", u""},
      {u"C:", u"C:"},
      {u"1:\\", u"1:"},
  };
  for (const UnaryCase& c : cases) {
    SCOPED_TRACE(Show(c.input));
    EXPECT_EQ(FilePath(c.input).WithoutTrailingSeparators().value(),
              c.expected);
  }
}

TEST(FilePathTest, Equality) {
  // Only the case of a drive letter is ignored. Server names, other letters, the kind of slash and
  // a trailing separator all make a difference.
  const struct {
    std::u16string_view a;
    std::u16string_view b;
    bool equal;
  } cases[] = {
      {u"C:\\a", u"c:\\a", true},
      {u"C:\\A", u"C:\\a", false},
      {u"C:\\a", u"C:\\a\\", false},
      {u"\\\\S\\x", u"\\\\s\\x", false},
      {u"", u"", true},
      {u"C:", u"c:", true},
      {u"C:", u"D:", false},
      {u"a/b", u"a\\b", false},
      {u"ab", u"Ab", false},
      {u"C:x", u"c:X", false},
      {u"C:", u"C", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(Show(c.a) + " vs " + Show(c.b));
    EXPECT_EQ(FilePath(c.a) == FilePath(c.b), c.equal);
    // Swapping the sides must not change the result, also when only one of them has a drive, as
    // with "C:" and "C".
    EXPECT_EQ(FilePath(c.b) == FilePath(c.a), c.equal);
    EXPECT_EQ(FilePath(c.a) != FilePath(c.b), !c.equal);
  }
}

// Compares the texts through value(), because operator== ignores the case of the drive letter and
// would not notice a change.
TEST(FilePathTest, KeepsDriveLetterCase) {
  EXPECT_EQ(FilePath(u"c:\\a").DirName().value(), u"c:\\");
  EXPECT_EQ(FilePath(u"c:").Append(u"x").value(), u"c:x");
  EXPECT_EQ(FilePath(u"c:").DirName().value(), u"c:");
}

TEST(FilePathTest, Components) {
  // Drive and root are separate pieces, so "C:x\y" differs from "C:\x\y" by the missing root.
  // Doubled or trailing separators yield no empty pieces, and "." alone yields none at all.
  const struct {
    std::u16string_view path;
    std::vector<std::u16string> expected;
  } cases[] = {
      {u"C:\\a\\b", {u"C:", u"\\", u"a", u"b"}},
      {u"a\\b", {u"a", u"b"}},
      {u"\\\\server\\share", {u"\\\\", u"server", u"share"}},
      {u"C:", {u"C:"}},
      {u"", {}},
      {u"C:\\", {u"C:", u"\\"}},
      {u"\\a", {u"\\", u"a"}},
      {u"C:x\\y", {u"C:", u"x", u"y"}},
      {u"a\\\\b\\", {u"a", u"b"}},
      {u".", {}},
      {u"a\\..\\b", {u"a", u"..", u"b"}},
      {u"/x/y", {u"/", u"x", u"y"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(Show(c.path));
    EXPECT_EQ(FilePath(c.path).Components(), c.expected);
  }
}

TEST(FilePathTest, HasParentReference) {
  // The component must consist of dots and blanks alone and hold two adjacent dots: "..." passes,
  // while "...x" and ". ." fail. In "C:.." the drive is a piece of its own, which leaves ".." to
  // match.
  const struct {
    std::u16string_view path;
    bool expected;
  } cases[] = {
      {u"a\\..\\b", true},  {u"..", true},       {u"a\\...\\b", true},
      {u"a\\ ..\\b", true}, {u"..\\x", true},    {u"x\\.. ", true},
      {u"C:\\a\\..", true}, {u"x/../y", true},   {u"x\\\t..\r\n", true},
      {u"a\\..b", false},   {u"a..b\\c", false}, {u"...x", false},
      {u"x\\.", false},     {u"x\\. .", false},  {u"x\\.. x", false},
      {u"", false},         {u"C:..", true},     {u"C:..x", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(Show(c.path));
    EXPECT_EQ(FilePath(c.path).HasParentReference(), c.expected);
  }
}

TEST(FilePathTest, IsAbsolute) {
  // One leading separator is not enough, because "\foo" still depends on the current drive. The
  // two leading separators may be of different kinds, as in "\/x".
  const struct {
    std::u16string_view path;
    bool expected;
  } cases[] = {
      {u"C:\\x", true},  {u"C:/", true},    {u"\\\\server", true},
      {u"//x", true},    {u"\\/x", true},   {u"C:", false},
      {u"C:x", false},   {u"\\x", false},   {u"\\foo", false},
      {u"C:foo", false}, {u"", false},      {u"\\", false},
      {u"a", false},     {u"1:\\x", false}, {u"ab\\c", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(Show(c.path));
    EXPECT_EQ(FilePath(c.path).IsAbsolute(), c.expected);
  }
}

TEST(FilePathTest, AsUtf8) {
  // U+00E9 takes two bytes, and U+1F600, a surrogate pair in UTF-16, becomes one sequence of four.
  EXPECT_EQ(FilePath(u"C:\\caf\u00e9\\\U0001F600").AsUtf8(),
            "C:\\caf\xc3\xa9\\\xf0\x9f\x98\x80");
  // A lone surrogate has no UTF-8 form and comes out as U+FFFD, the bytes EF BF BD.
  EXPECT_EQ(FilePath(u"x\xd800").AsUtf8(), "x\xef\xbf\xbd");
}

TEST(FilePathTest, CopiesAndMovesAreIndependent) {
  FilePath original(u"C:\\a");
  FilePath copy(original);
  FilePath moved(std::move(copy));
  original = original.Append(u"b");
  EXPECT_EQ(original.value(), u"C:\\a\\b");
  EXPECT_EQ(moved.value(), u"C:\\a");
  // `copy` was moved from above, so it is given a new value before it is compared.
  copy = moved;
  EXPECT_EQ(copy, moved);
}

}  // namespace
}  // namespace base
