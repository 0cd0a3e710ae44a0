// Command texts against the system's own splitter, CommandLineToArgvW.
#include <gtest/gtest.h>
// clang-format off
#include "base/windows_support.h"  // First: shellapi.h needs its types.
#include <shellapi.h>
// clang-format on

#include <string>
#include <string_view>
#include <vector>

#include "base/cmdline/command_line.h"
#include "base/cmdline/command_text_splitter.h"
#include "base/cmdline/random_command_text_for_test.h"
#include "base/cmdline/switch_item.h"
#include "base/files/file_path.h"

namespace base {
namespace {

using Items = std::vector<std::u16string>;

Items SystemSplit(const std::u16string& text) {
  int count = 0;
  LPWSTR* array = ::CommandLineToArgvW(AsWide(text), &count);
  Items items;
  if (array) {
    for (int i = 0; i < count; ++i) items.emplace_back(AsUtf16View(array[i]));
  }
  ::LocalFree(array);
  return items;
}

// Returns what the system splitter must give back for the items of `line`:
// the items themselves, except for switches that the receiver's parse would
// otherwise read as something else. A switch whose value is empty comes back
// without its "=", unless its text is a bare prefix or ends in white space
// (then with "=", which the receiver drops again after reading the switch);
// an ordinary switch named "single-argument" comes back with its name
// capitalised (the receiver lower-cases it back).
Items ExpectedSplit(const CommandLine& line) {
  Items expected = line.Items().ToVector();
  bool parse_switches = true;
  for (size_t index = 1; index < expected.size(); ++index) {
    std::u16string& item = expected[index];
    if (item == u"--") parse_switches = false;
    std::u16string switch_text;
    std::u16string value;
    if (!parse_switches || !SplitSwitchItem(item, switch_text, value)) {
      continue;
    }
    if (switch_text.find_first_of(u" \t\"") != switch_text.npos) {
      // Written whole in quotes.
      if (value.empty() && item.size() == switch_text.size() &&
          SwitchTextNeedsSeparator(switch_text)) {
        item.push_back(u'=');
      }
      continue;
    }
    if (ItemNamesSwitch(switch_text, u"single-argument")) {
      item[SwitchPrefixLength(item)] = u'S';
    }
    if (value.empty()) {
      item.resize(switch_text.size());
      if (SwitchTextNeedsSeparator(switch_text)) item.push_back(u'=');
    }
  }
  return expected;
}

// Any program (without double quotes) and any items, written as one text,
// come back from the system splitter unchanged.
TEST(CommandLineRoundTripTest, SystemSplitterGivesBackEveryItem) {
  RandomCommandText random(0x5EED0003);
  int failures = 0;
  const int kLists = 200000;
  for (int list = 0; list < kLists; ++list) {
    CommandLine line(FilePath(random.Chance(3) ? u"" : random.Program()));
    const uint32_t count = random.Below(9);
    for (uint32_t i = 0; i < count; ++i) {
      if (random.Chance(20)) {
        const char* names[] = {"x",  "Lang", "single-argument", "a.b_c", "--K",
                               "/k", "-m"};
        line.AddSwitch(names[random.Below(7)],
                       random.Chance(30) ? u"" : random.Item());
      } else {
        line.AddArgument(random.Item());
      }
    }
    const std::u16string text = line.ToCommandText();
    // The splitter reads an empty text as the running program's path; an
    // empty text is never split (it means no items at all).
    if (text.empty()) continue;
    const Items split = SystemSplit(text);
    const Items expected = ExpectedSplit(line);
    if (split != expected && ++failures <= 5) {
      ADD_FAILURE() << "text " << testing::PrintToString(text) << "\nsplit "
                    << testing::PrintToString(split) << "\nexpected "
                    << testing::PrintToString(expected);
    }
  }
  EXPECT_EQ(failures, 0);
}

// The host's splitter follows the system's on any text, including
// unbalanced quotes and leading blanks.
TEST(CommandLineRoundTripTest, PortableSplitterAgreesWithTheSystem) {
  RandomCommandText random(0x5EED0004);
  int failures = 0;
  for (int round = 0; round < 100000; ++round) {
    std::u16string text = random.CommandText();
    if (random.Chance(10)) {
      // Raw items run together with no separators at all.
      text.clear();
      const uint32_t count = 1 + random.Below(5);
      for (uint32_t i = 0; i < count; ++i) text.append(random.Item());
      if (text.empty()) text.push_back(u'"');
    }
    const Items system = SystemSplit(text);
    const Items portable = PortableSplitCommandText(text);
    if (system != portable && ++failures <= 5) {
      ADD_FAILURE() << "text " << testing::PrintToString(text) << "\nsystem "
                    << testing::PrintToString(system) << "\nportable "
                    << testing::PrintToString(portable);
    }
  }
  EXPECT_EQ(failures, 0);
}

// The splitter comes from the downlevel library when it loads, which it
// does on this system.
TEST(CommandLineRoundTripTest, DownlevelLibraryProvidesTheSplitter) {
  HMODULE library = ::LoadLibraryExW(L"api-ms-win-downlevel-shell32-l1-1-0.dll",
                                     nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
  ASSERT_NE(library, nullptr);
  EXPECT_NE(::GetProcAddress(library, "CommandLineToArgvW"), nullptr);
  ::FreeLibrary(library);
  EXPECT_EQ(SplitCommandText(u" \"a b\"c \\\\\"d e\""),
            (Items{u"", u"a bc", u"\\d e"}));
}

}  // namespace
}  // namespace base
