#include "base/cmdline/command_text_splitter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace base {
namespace {

using Items = std::vector<std::u16string>;

struct SplitCase {
  std::u16string_view text;
  Items items;
};

// The system splitter's behaviour, as observed under Wine.
const SplitCase kSplitCases[] = {
    {u"a b", {u"a", u"b"}},
    {u" a b", {u"", u"a", u"b"}},
    {u"\ta\tb", {u"", u"a", u"b"}},
    {u"\"a b\"c d", {u"a b", u"c", u"d"}},
    {u"\"a b\"\"c\" d", {u"a b", u"c", u"d"}},
    {u"a\"b c\" d", {u"a\"b", u"c d"}},
    {u"\"a\\\" b", {u"a\\", u"b"}},
    {u"\"a", {u"a"}},
    {u"\"\"", {u""}},
    {u"\"", {u""}},
    {u"\"\" a", {u"", u"a"}},
    {u"p\"a b\" c", {u"p\"a", u"b c"}},
    {u"p a\\\\\"b c\" d", {u"p", u"a\\b c", u"d"}},
    {u"p a\\\\\\\"b", {u"p", u"a\\\"b"}},
    {u"p a\\ b\\\\", {u"p", u"a\\", u"b\\\\"}},
    {u"p \"a\\\\\"", {u"p", u"a\\"}},
    {u"p \"a\"\"b\" c", {u"p", u"a\"b c"}},
    {u"p \"a\"\"\"b\" c", {u"p", u"a\"b", u"c"}},
    {u"p \"\"\"\" c", {u"p", u"\" c"}},
    {u"p \"\"\"\"\" c", {u"p", u"\"", u"c"}},
    {u"p \"\"", {u"p", u""}},
    {u"p \"", {u"p", u""}},
    {u"p a\"\"b c", {u"p", u"ab", u"c"}},
    {u"p \"ab\"\"", {u"p", u"ab\""}},
    {u"p \"x\"\"\"\"y\"", {u"p", u"x\"y"}},
    {u"p a\"\"\"b\"c", {u"p", u"a\"bc"}},
    {u"p \"a\"\" b\"", {u"p", u"a\"", u"b"}},
    {u"p \"a b", {u"p", u"a b"}},
    {u"p  ", {u"p"}},
    {u"p a\nb\vc\x3000"
     u"d\x00A0"
     u"e",
     {u"p",
      u"a\nb\vc\x3000"
      u"d\x00A0"
      u"e"}},
    {u"\"a\tb\" \"\xD800\" \xDC00", {u"a\tb", u"\xD800", u"\xDC00"}},
    // A quoted run around one letter of a word gives the same item outside
    // quotes and inside them, where it ends the run and opens it again.
    {u"p --\"s\"ingle-argument --x=/\"s\"ingle",
     {u"p", u"--single-argument", u"--x=/single"}},
    {u"p \"a --\"s\"ingle b\" --x=\"C:\\d\\--\"s\"ingle\\\\\"",
     {u"p", u"a --single b", u"--x=C:\\d\\--single\\"}},
};

TEST(CommandTextSplitterTest, PortableSplitterTable) {
  for (const SplitCase& c : kSplitCases) {
    SCOPED_TRACE(testing::PrintToString(std::u16string(c.text)));
    EXPECT_EQ(PortableSplitCommandText(c.text), c.items);
  }
  EXPECT_EQ(PortableSplitCommandText(u""), Items{});
  const std::u16string with_nul(u"a b\0c", 5);
  EXPECT_EQ(PortableSplitCommandText(with_nul), (Items{u"a", u"b"}));
}

// Each case of the table, cut from a longer text whose rest would change its
// items, and copied into an exact-size block, splits the same.
TEST(CommandTextSplitterTest, ViewsCutFromLongerTexts) {
  for (const SplitCase& c : kSplitCases) {
    SCOPED_TRACE(testing::PrintToString(std::u16string(c.text)));
    const std::u16string longer = std::u16string(c.text) + u"\"b\\\" c\"";
    EXPECT_EQ(PortableSplitCommandText(
                  std::u16string_view(longer).substr(0, c.text.size())),
              c.items);
    auto exact = std::make_unique_for_overwrite<char16_t[]>(c.text.size());
    std::copy(c.text.begin(), c.text.end(), exact.get());
    EXPECT_EQ(PortableSplitCommandText(
                  std::u16string_view(exact.get(), c.text.size())),
              c.items);
  }
  const std::u16string_view longer = u"p \"a\"\"b\"";
  EXPECT_EQ(PortableSplitCommandText(longer.substr(0, 5)), (Items{u"p", u"a"}));
}

// On Windows this is the system's splitter: the table above is what it does.
TEST(CommandTextSplitterTest, PlatformSplitterTable) {
  for (const SplitCase& c : kSplitCases) {
    SCOPED_TRACE(testing::PrintToString(std::u16string(c.text)));
    EXPECT_EQ(SplitCommandText(c.text), c.items);
  }
  // Only the view is split, wherever the text it was cut from ends.
  const std::u16string_view longer = u"a \"b c\" d";
  EXPECT_EQ(SplitCommandText(longer.substr(0, 5)), (Items{u"a", u"b "}));
}

}  // namespace
}  // namespace base
