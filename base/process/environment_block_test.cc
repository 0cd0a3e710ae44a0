/*
 * Checks BuildEnvironmentBlock against exact expected blocks, terminators included, and checks
 * that a NUL in a change ends the process. The first test runs a table of base, changes and
 * result; the second runs only inputs that must crash.
 */
#include "base/process/environment_block.h"

#include <gtest/gtest.h>

#include <string>

#include "base/immediate_crash_for_test.h"

namespace base {
namespace {

using namespace std::string_literals;

TEST(BuildEnvironmentBlockTest, Rules) {
  // The text in "what" is printed on failure to tell which row broke.
  struct Case {
    const char* what;
    std::u16string base;
    EnvironmentMap changes;
    std::u16string expected;
  };
  // The "s" suffix keeps embedded NULs, at which a plain literal would be cut when converted to a
  // string. "\0" is an octal escape that absorbs following digits 0 to 7, so a name placed right
  // behind it must not begin with one. In the last row U+10000 is stored as D800 DC00, and D800 is
  // below FF21, so it comes first.
  const Case cases[] = {
      {"empty base, no changes: an environment without variables",
       u""s,
       {},
       u"\0"s},
      {"empty base, changes in key order",
       u""s,
       {{u"b", u"2"}, {u"a", u"1"}, {u"B", u"3"}},
       u"B=3\0a=1\0b=2\0\0"s},
      {"unchanged base is copied as it is",
       u"X=1\0=C:=C:\\\0NOEQUALS\0\0"s,
       {},
       u"X=1\0=C:=C:\\\0NOEQUALS\0\0"s},
      {"a changed name is replaced and moves behind the base",
       u"A=1\0B=2\0C=3\0\0"s,
       {{u"B", u"new"}},
       u"A=1\0C=3\0B=new\0\0"s},
      {"an empty value removes and adds nothing",
       u"A=1\0B=2\0\0"s,
       {{u"A", u""}},
       u"B=2\0\0"s},
      {"removing an absent name changes nothing",
       u"A=1\0\0"s,
       {{u"Z", u""}},
       u"A=1\0\0"s},
      {"duplicate base names are all dropped",
       u"P=1\0Q=0\0P=2\0\0"s,
       {{u"P", u"3"}},
       u"Q=0\0P=3\0\0"s},
      {"names compare exactly, case included",
       u"Path=x\0\0"s,
       {{u"PATH", u"y"}},
       u"Path=x\0PATH=y\0\0"s},
      {"the name ends at the first equals sign",
       u"A=B=C\0A\0\0"s,
       {{u"A", u"v"}},
       u"A=v\0\0"s},
      {"a name is not matched by its prefix",
       u"AB=1\0\0"s,
       {{u"A", u"2"}},
       u"AB=1\0A=2\0\0"s},
      {"the walk stops at the first empty text",
       u"A=1\0\0B=2\0\0"s,
       {},
       u"A=1\0\0"s},
      {"a base without its final NUL ends with the view",
       u"A=1\0B=2"s,
       {},
       u"A=1\0B=2\0\0"s},
      {"values may hold equals signs and any unit",
       u""s,
       {{u"K", u"a=b\u00e9\U0001F600"}},
       u"K=a=b\u00e9\U0001F600\0\0"s},
      {"keys order by code unit, not by code point",
       u""s,
       {{u"\uFF21", u"1"}, {u"\U00010000", u"2"}},
       u"\U00010000=2\0\uFF21=1\0\0"s},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(BuildEnvironmentBlock(c.base, c.changes), c.expected) << c.what;
  }
}

TEST(BuildEnvironmentBlockDeathTest, NulInsideAChangeEndsTheProcess) {
  // In the third map the first pair is valid, so the checks have to reach later entries too. The
  // fourth works only while names are checked before empty values are skipped.
  const EnvironmentMap bad[] = {
      {{u"A\0B"s, u"1"}},
      {{u"A", u"1\0"s}},
      {{u"A", u"1"}, {u"Z", u"\0"s}},
      {{u"\0"s, u""}},  // Even a removal.
  };
  for (const EnvironmentMap& changes : bad) {
    EXPECT_IMMEDIATE_CRASH(BuildEnvironmentBlock(u"", changes), "^$");
  }
}

}  // namespace
}  // namespace base
