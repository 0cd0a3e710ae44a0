#include "base/windows_support.h"
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "base/test/child_process_win_for_test.h"

namespace base {
namespace {

using Items = std::vector<std::u16string>;

struct ChildView {
  std::string header;  // "<created> <created again> <mode> <first argument>"
  Items items;
};

// Runs the child with exactly `command_text` (through the test runner,
// which runs it once more when Wine fails to create or run it) and reads
// what it wrote to its standard output.
ChildView RunChild(const std::u16string& command_text) {
  const std::string output =
      test::RunChild({.program = test::BesideTestProgram(
                          L"process_command_line_child.exe"),
                      .command_text = std::wstring(AsWide(command_text.data()),
                                                   command_text.size())})
          .standard_output;

  ChildView view;
  size_t start = 0;
  bool first = true;
  while (start < output.size()) {
    size_t end = output.find('\n', start);
    if (end == output.npos) end = output.size();
    std::string line = output.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (first) {
      view.header = line;
      first = false;
    } else {
      std::u16string item;
      for (size_t i = 0; i + 4 <= line.size(); i += 4) {
        item.push_back(
            static_cast<char16_t>(std::stoul(line.substr(i, 4), nullptr, 16)));
      }
      view.items.push_back(item);
    }
    start = end + 1;
  }
  return view;
}

TEST(ProcessCommandLineWinTest, MadeFromTheProcessText) {
  struct Case {
    std::u16string_view text;
    std::string_view header;
    Items items;
  };
  // The expected items show switches moved ahead of arguments and switch names in lower case with
  // values untouched: "x --K" gives "--k", "x" with the first argument at index 2. After the
  // single-argument switch the rest stays one raw item, including its second blank and its quotes.
  const Case cases[] = {
      {u"   \"C:\\p\\a.exe\" --k=V x",
       "1 0 0 2",
       {u"C:\\p\\a.exe", u"--k=V", u"x"}},
      {u"a.exe x --K", "1 0 0 2", {u"a.exe", u"--k", u"x"}},
      {u"a.exe --single-argument  \"q r\"", "1 0 1 1", {u"a.exe", u" \"q r\""}},
      {u"a.exe -- --k", "1 0 0 1", {u"a.exe", u"--", u"--k"}},
      {u"\"C:\\my dir\\a.exe\"", "1 0 0 1", {u"C:\\my dir\\a.exe"}},
      {u"a.exe caf\x00E9 --n=\x4E2D",
       "1 0 0 2",
       {u"a.exe", u"--n=\x4E2D", u"caf\x00E9"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(std::u16string(c.text)));
    const ChildView view = RunChild(std::u16string(c.text));
    EXPECT_EQ(view.header, c.header);
    EXPECT_EQ(view.items, c.items);
  }
}

}  // namespace
}  // namespace base
