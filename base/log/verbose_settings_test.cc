#include "base/log/verbose_settings.h"

#include <gtest/gtest.h>

#include <climits>

namespace base {
namespace {

TEST(VmoduleTest, ParsesPiecesInOrder) {
  struct Case {
    std::string_view vmodule;
    std::vector<VerbosePattern> expected;
  };
  const Case cases[] = {
      {"foo=2,bar/*=3", {{"foo", 2, false}, {"bar/*", 3, true}}},
      {"a\\b=1", {{"a\\b", 1, true}}},
      // Pieces are trimmed at their ends only; empty pieces go.
      {" foo=1 ,\t, ,x=4\n", {{"foo", 1, false}, {"x", 4, false}}},
      {"foo = 2", {{"foo ", 2, false}}},
      // Repeated "=" after the first are skipped.
      {"baz==4", {{"baz", 4, false}}},
      // The level keeps what parsing produced, even when it stopped early.
      {"x=3y,y=,z=-1,w=abc",
       {{"x", 3, false}, {"y", 0, false}, {"z", -1, false}, {"w", 0, false}}},
      {"x=99999999999", {{"x", INT32_MAX, false}}},
      // Only the first "=" splits.
      {"k=1=2", {{"k", 1, false}}},
      // A piece without "=" is an empty pattern of level 0.
      {"noequals", {{"", 0, false}}},
      {"", {}},
      {",,,", {}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ParseVmodule(c.vmodule), c.expected) << c.vmodule;
  }
}

TEST(VmoduleTest, ModuleNameIsTheBaseNameWithoutExtensionOrInl) {
  struct Case {
    std::string_view file;
    std::string_view module;
  };
  const Case cases[] = {
      {"base/log/foo-inl.h", "foo"},
      {"foo.h", "foo"},
      {"dir\\sub\\bar.cc", "bar"},
      {"mixed\\dir/baz.cc", "baz"},
      {"a.b.c", "a.b"},
      {"noext", "noext"},
      {"x-inl", "x"},
      {"x-inl.y-inl.h", "x-inl.y"},
      {"dir/", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ModuleNameOfFile(c.file), c.module) << c.file;
  }
}

TEST(VmoduleTest, MatchesWholeTextWithWildcards) {
  struct Case {
    std::string_view text;
    std::string_view pattern;
    bool matches;
  };
  const Case cases[] = {
      {"foo", "foo", true},
      {"foo", "fo", false},
      {"fo", "foo", false},
      {"foo", "f*", true},
      {"foo", "*", true},
      {"", "*", true},
      {"", "", true},
      {"a", "", false},
      {"", "?", false},
      {"abc", "a?c", true},
      {"ac", "a?c", false},
      {"Foo", "foo", false},
      // "*" gives back characters when the rest does not match.
      {"abcbd", "a*bd", true},
      {"mississippi", "m*iss*ppi", true},
      {"mississippi", "m*iss*ppx", false},
      {"ab", "a*b*", true},
      {"abc", "*c*c", false},
      // Either slash matches either slash, nothing else does.
      {"bar\\x", "bar/*", true},
      {"bar/x", "bar\\*", true},
      {"bar/x", "bar/*", true},
      {"bar_x", "bar/*", false},
      {"a/b", "a?b", true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(MatchVerbosePattern(c.text, c.pattern), c.matches)
        << c.text << " vs " << c.pattern;
  }
}

TEST(VerboseSettingsTest, FirstMatchingPatternGivesTheLevel) {
  int32_t min_log_level = 0;
  VerboseSettings settings("foo=2,bar/*=3,f*=7,*/deep/*=5", "", min_log_level);
  struct Case {
    std::string_view file;
    int level;
  };
  const Case cases[] = {
      {"src/foo.cc", 2},
      {"src\\foo-inl.h", 2},
      {"bar/x.cc", 3},
      {"bar\\x.cc", 3},
      // Path patterns see the whole path, not the module.
      {"src/bar/x.cc", 0},
      {"fig.cc", 7},
      {"a/deep/b.cc", 5},
      {"other.cc", 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(settings.GetVerboseLevel(c.file), c.level) << c.file;
  }
}

TEST(VerboseSettingsTest, VSetsTheMinimumLevelOnlyForWholeNumbers) {
  struct Case {
    std::string_view v;
    int32_t min_log_level;
  };
  const Case cases[] = {
      {"2", -2},
      {"0", 0},
      {"-1", 1},
      {"2x", 0},
      {" 2", 0},
      {"", 0},
      {"x", 0},
      {"2147483647", -2147483647},
      // The negation of the smallest value saturates.
      {"-2147483648", INT32_MAX},
  };
  for (const Case& c : cases) {
    int32_t min_log_level = 0;
    VerboseSettings settings("", c.v, min_log_level);
    EXPECT_EQ(min_log_level, 0) << "applied before publication";
    settings.ApplyMinimumLevel();
    EXPECT_EQ(min_log_level, c.min_log_level) << c.v;
    // Without patterns the level is the negated minimum.
    EXPECT_EQ(settings.GetVerboseLevel("any.cc"),
              c.min_log_level == INT32_MAX ? -INT32_MAX : -c.min_log_level);
  }
}

TEST(VerboseSettingsTest, UnmatchedFilesFollowTheMinimumLevel) {
  int32_t min_log_level = 0;
  VerboseSettings settings("foo=4", "3", min_log_level);
  settings.ApplyMinimumLevel();
  EXPECT_EQ(settings.GetVerboseLevel("foo.cc"), 4);
  EXPECT_EQ(settings.GetVerboseLevel("bar.cc"), 3);
  // The settings read the minimum level that they refer to, not a copy.
  min_log_level = -1;
  EXPECT_EQ(settings.GetVerboseLevel("bar.cc"), 1);
}

}  // namespace
}  // namespace base
