/*
 * Pins the plans that PlanProxyLaunch makes from hand-written command texts and start-up flags,
 * and the inputs on which it ends the process. The table compares the plan's items in memory,
 * while the second test writes the plan as text and parses it again, so that quoting is covered
 * too. The tests share no state, and their cases can be changed independently.
 */
#include "launch/proxy_launch_plan.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/cmdline/command_line.h"
#include "base/files/file_path.h"
#include "base/immediate_crash_for_test.h"
#include "launch/launch_plan.h"

namespace launch {
namespace {

using Items = std::vector<std::u16string>;

TEST(ProxyLaunchPlanTest, Table) {
  struct Case {
    std::u16string_view proxy_text;
    uint32_t flags;
    std::optional<std::u16string_view> title;
    Items items;
  };
  // Flag 0x1 is neither of the start-up bits that the plan reads, so the title beside it must
  // leave no trace. The explicit length 15 carries a title past its NUL: 10 units of path, the NUL
  // and 4 of junk, of which the plan keeps the first 10.
  const Case cases[] = {
      {u"C:\\Apps\\Orvex\\orvex_proxy.exe --foo bar",
       0,
       std::nullopt,
       {u"C:\\Apps\\Orvex\\orvex.exe", u"--foo", u"bar"}},
      {u"orvex_proxy.exe bar --Foo",
       0,
       std::nullopt,
       {u"C:\\Apps\\Orvex\\orvex.exe", u"--foo", u"bar"}},
      // Only the base name counts, not the directory.
      {u"\"D:\\x y\\orvex_proxy.exe\" \"a b\"",
       kStartupTitleIsLinkName,
       u"C:\\S\\a.lnk",
       {u"C:\\Apps\\Orvex\\orvex.exe", u"--source-shortcut=C:\\S\\a.lnk",
        u"a b"}},
      {u"orvex_proxy.exe --k=v x",
       kStartupTitleIsAppId,
       u"Orvex.App.Id",
       {u"C:\\Apps\\Orvex\\orvex.exe", u"--source-app-id", u"--k=v", u"x"}},
      // The shortcut wins over the application identifier.
      {u"orvex_proxy.exe",
       kStartupTitleIsLinkName | kStartupTitleIsAppId,
       std::u16string_view(u"C:\\S\\a.lnk\0junk", 15),
       {u"C:\\Apps\\Orvex\\orvex.exe", u"--source-shortcut=C:\\S\\a.lnk"}},
      {u"orvex_proxy.exe -- --y \"\"",
       0x1,
       u"ignored",
       {u"C:\\Apps\\Orvex\\orvex.exe", u"--", u"--y", u""}},
      // A switch with an empty name goes with its "=", so that the browser
      // does not read the terminator.
      {u"orvex_proxy.exe --= --z",
       0,
       std::nullopt,
       {u"C:\\Apps\\Orvex\\orvex.exe", u"--=", u"--z"}},
  };
  const base::FilePath directory(u"C:\\Apps\\Orvex");
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(std::u16string(c.proxy_text)));
    const LaunchPlan plan = PlanProxyLaunch(
        directory, base::FromText(c.proxy_text), c.flags, c.title);
    EXPECT_EQ(plan.command_line.Items().ToVector(), c.items);
    EXPECT_EQ(plan.working_directory.value(), u"C:\\Apps\\Orvex");
    EXPECT_TRUE(plan.allow_foreground);
  }
}

// The items reach the browser whole and in their roles, single-argument mode
// included.
TEST(ProxyLaunchPlanTest, BrowserParsesTheForwardedItems) {
  // In the second text everything after --single-argument is one argument, blank and open quote
  // included, so the written text must carry the mode as well as the items.
  const std::u16string_view texts[] = {
      u"orvex_proxy.exe --k=\"a b\" \"x y\" \"\" -- --z",
      u"orvex_proxy.exe --k --single-argument --x=1 \"y",
      u"orvex_proxy.exe --= --Single-Argument=1 -= x",
  };
  for (std::u16string_view text : texts) {
    SCOPED_TRACE(testing::PrintToString(std::u16string(text)));
    const base::CommandLine proxy_line = base::FromText(text);
    const LaunchPlan plan =
        PlanProxyLaunch(base::FilePath(u"C:\\O"), proxy_line,
                        kStartupTitleIsLinkName, u"C:\\S\\a b.lnk");
    const base::CommandLine browser =
        base::FromText(plan.command_line.ToCommandText());
    Items expected = proxy_line.Items().ToVector();
    expected[0] = u"C:\\O\\orvex.exe";
    expected.insert(expected.begin() + 1, u"--source-shortcut=C:\\S\\a b.lnk");
    EXPECT_EQ(browser.Items().ToVector(), expected);
    // Equal item texts do not prove equal roles: --z after the terminator is an argument, though
    // it looks like a switch. The 1 is the added shortcut switch.
    EXPECT_EQ(browser.first_argument_index(),
              proxy_line.first_argument_index() + 1);
    EXPECT_EQ(browser.single_argument_mode(),
              proxy_line.single_argument_mode());
  }
}

TEST(ProxyLaunchPlanDeathTest, WrongOwnNameOrMissingTitle) {
  const base::FilePath directory(u"C:\\Apps\\Orvex");
  // The flags are 0 here, so the title check cannot be what ends the process. The names lack the
  // extension, differ in letter case, or are the browser's own; the last text has an empty
  // program, with the right name merely as an argument.
  for (std::u16string_view text :
       {u"orvex_proxy", u"ORVEX_PROXY.EXE", u"C:\\x\\orvex.exe --a",
        u"\"\" orvex_proxy.exe"}) {
    SCOPED_TRACE(testing::PrintToString(std::u16string(text)));
    const base::CommandLine line = base::FromText(text);
    EXPECT_IMMEDIATE_CRASH(PlanProxyLaunch(directory, line, 0, std::nullopt),
                           "^$");
  }
  // The name passes here, so the process ends at the title check. That check belongs to the
  // shortcut flag; the plan does not read the title for an application identifier.
  EXPECT_IMMEDIATE_CRASH(
      PlanProxyLaunch(directory, base::FromText(u"orvex_proxy.exe"),
                      kStartupTitleIsLinkName, std::nullopt),
      "^$");
  // An empty process command line has an empty program.
  EXPECT_IMMEDIATE_CRASH(
      PlanProxyLaunch(directory, base::CommandLine(), 0, std::nullopt), "^$");
}

}  // namespace
}  // namespace launch
