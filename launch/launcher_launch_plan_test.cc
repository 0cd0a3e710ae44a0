#include "launch/launcher_launch_plan.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/cmdline/command_line.h"
#include "base/cmdline/quote_item.h"
#include "base/files/file_path.h"
#include "base/immediate_crash_for_test.h"

namespace launch {
namespace {

using Items = std::vector<std::u16string>;

constexpr char16_t kVersionItem[] =
    u"--pwa-launcher-version=" ORVEX_PRODUCT_VERSION;

TEST(LaunchPlanTest, Table) {
  struct Case {
    std::u16string_view launcher_text;
    uint32_t flags;
    std::optional<std::u16string_view> title;
    Items items;
  };
  const Case cases[] = {
      {u"C:\\L\\launcher.exe",
       0,
       std::nullopt,
       {u"C:\\B\\orvex.exe", kVersionItem}},
      {u"C:\\L\\launcher.exe doc.txt --x=1",
       0,
       std::nullopt,
       {u"C:\\B\\orvex.exe", u"--x=1", kVersionItem, u"doc.txt"}},
      {u"launcher.exe --A a \"b c\"",
       kStartupTitleIsLinkName,
       u"C:\\S\\my app.lnk",
       {u"C:\\B\\orvex.exe", u"--a", kVersionItem,
        u"--source-shortcut=C:\\S\\my app.lnk", u"a", u"b c"}},
      // The title ends at its terminating NUL.
      {u"launcher.exe",
       kStartupTitleIsLinkName | kStartupTitleIsAppId,
       std::u16string_view(u"C:\\S\\a.lnk\0junk", 15),
       {u"C:\\B\\orvex.exe", kVersionItem, u"--source-shortcut=C:\\S\\a.lnk"}},
      // Unlike the proxy, the launcher ignores an application identifier.
      {u"launcher.exe x",
       kStartupTitleIsAppId | 0x1,
       u"App.Id",
       {u"C:\\B\\orvex.exe", kVersionItem, u"x"}},
      {u"launcher.exe -- --y",
       0,
       std::nullopt,
       {u"C:\\B\\orvex.exe", kVersionItem, u"--", u"--y"}},
      {u"launcher.exe --k --single-argument --z=1 w",
       0,
       std::nullopt,
       {u"C:\\B\\orvex.exe", u"--k", kVersionItem, u"--z=1 w"}},
  };
  const base::FilePath browser(u"C:\\B\\orvex.exe");
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(std::u16string(c.launcher_text)));
    const base::CommandLine launcher_line = base::FromText(c.launcher_text);
    const LaunchPlan plan =
        PlanLauncherLaunch(browser, launcher_line, c.flags, c.title);
    EXPECT_EQ(plan.command_line.Items().ToVector(), c.items);
    EXPECT_EQ(plan.command_line.single_argument_mode(),
              launcher_line.single_argument_mode());
    EXPECT_EQ(plan.working_directory.value(), u"C:\\B");
    EXPECT_TRUE(plan.allow_foreground);
    EXPECT_EQ(plan.command_line.SwitchValueAscii("pwa-launcher-version"),
              ORVEX_PRODUCT_VERSION);
  }
}

// The browser is started under the text that was checked: white space at
// the ends of the path stays in the program, in the written command text and
// in the working directory, so that no namesake without it starts.
TEST(LaunchPlanTest, TheProgramIsTheCheckedTextAsItIs) {
  struct Case {
    std::u16string_view browser;
    std::u16string_view directory;
  } const cases[] = {
      {u"C:\\B\\orvex.exe\x00A0", u"C:\\B"},
      {u"\x3000"
       u"C:\\B\\orvex.exe",
       u"\x3000"
       u"C:\\B"},
      {u"\x0085"
       u"bin\\orvex.exe\x2028",
       u"\x0085"
       u"bin"},
      {u"\x00A0"
       u"orvex.exe",
       u"."},
  };
  const base::CommandLine launcher_line = base::FromText(u"l.exe x");
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(std::u16string(c.browser)));
    const LaunchPlan plan =
        PlanLauncherLaunch(base::FilePath(c.browser), launcher_line, 0, {});
    EXPECT_EQ(plan.command_line.ProgramPath().value(), c.browser);
    EXPECT_EQ(plan.command_line.ToCommandText(),
              base::QuoteProgram(c.browser) +
                  u" --pwa-launcher-version=" ORVEX_PRODUCT_VERSION " x");
    EXPECT_EQ(plan.working_directory.value(), c.directory);
  }
}

TEST(LaunchPlanTest, CommandText) {
  const base::CommandLine launcher_line =
      base::FromText(u"C:\\L\\launcher.exe doc.txt --x=1");
  const LaunchPlan plan =
      PlanLauncherLaunch(base::FilePath(u"C:\\B\\browser.exe"), launcher_line,
                         kStartupTitleIsLinkName, u"C:\\S\\my app.lnk");
  EXPECT_EQ(plan.command_line.ToCommandText(),
            u"\"C:\\B\\browser.exe\" --x=1 "
            u"--pwa-launcher-version=" ORVEX_PRODUCT_VERSION
            u" --source-shortcut=\"C:\\S\\my app.lnk\" doc.txt");
}

// The browser's own parse of the written plan gives back the launcher's
// switches and arguments, also where writing them by their looks alone would
// change them: a switch named like the single-argument rule, one with an
// empty name, one whose name ends in white space, one with a blank in its
// name, and an empty argument.
TEST(LaunchPlanTest, BrowserParsesThePlan) {
  const std::u16string_view texts[] = {
      u"l.exe --Single-Argument --single-argument x --y",
      u"l.exe --= --a -=",
      u"l.exe \"--k\x3000=\" \"--a b=1\" \"\" z",
      u"l.exe /single-argument=\"q\" --z",
  };
  for (std::u16string_view text : texts) {
    SCOPED_TRACE(testing::PrintToString(std::u16string(text)));
    const base::CommandLine launcher_line = base::FromText(text);
    const LaunchPlan plan =
        PlanLauncherLaunch(base::FilePath(u"C:\\B\\orvex.exe"), launcher_line,
                           kStartupTitleIsLinkName, u"C:\\s.lnk");
    const base::CommandLine browser =
        base::FromText(plan.command_line.ToCommandText());
    EXPECT_EQ(browser.Items().ToVector(), plan.command_line.Items().ToVector());
    EXPECT_EQ(browser.first_argument_index(),
              launcher_line.first_argument_index() + 2);
    EXPECT_EQ(browser.single_argument_mode(),
              launcher_line.single_argument_mode());
  }
}

TEST(LaunchPlanDeathTest, ShortcutFlagWithoutTitle) {
  const base::CommandLine launcher_line = base::FromText(u"launcher.exe");
  EXPECT_IMMEDIATE_CRASH(
      PlanLauncherLaunch(base::FilePath(u"C:\\B\\orvex.exe"), launcher_line,
                         kStartupTitleIsLinkName, std::nullopt),
      "^$");
}

}  // namespace
}  // namespace launch
