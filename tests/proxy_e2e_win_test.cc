// The proxy end to end: the real program beside the stand-in browser named
// "orvex.exe", with the private assembly folder of the install layout.

#include "base/windows_support.h"

#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/cmdline/command_line.h"
#include "base/cmdline/random_command_text_for_test.h"
#include "gtest/gtest.h"
#include "tests/e2e_support_win.h"
#include "tests/forwarding_win.h"
#include "tests/program_tree_win.h"

namespace e2e {
namespace {

TEST(ProxyEndToEndTest, ForwardsItemsAndAddsTheStartSwitch) {
  ProxyTree tree;
  const std::wstring shortcut = L"C:\\S\\a b.lnk";
  const StartCase cases[] = {
      {"plain", L"--foo bar", 0, std::nullopt,
       ItemsOf({tree.browser, L"--foo", L"bar"})},
      {"switches first, lower case", L"bar --Foo", 0, std::nullopt,
       ItemsOf({tree.browser, L"--foo", L"bar"})},
      {"shortcut", L"x", STARTF_TITLEISLINKNAME, shortcut,
       ItemsOf({tree.browser, L"--source-shortcut=" + shortcut, L"x"})},
      {"app id", L"--a=1 \"y z\"", STARTF_TITLEISAPPID, L"Orvex.App.1",
       ItemsOf({tree.browser, L"--source-app-id", L"--a=1", L"y z"})},
      {"shortcut wins over app id", L"",
       STARTF_TITLEISLINKNAME | STARTF_TITLEISAPPID, shortcut,
       ItemsOf({tree.browser, L"--source-shortcut=" + shortcut})},
      {"title without a flag", L"-- --k", 0, shortcut,
       ItemsOf({tree.browser, L"--", L"--k"})},
      {"single argument", L"--single-argument --x=1 \"q\"", STARTF_TITLEISAPPID,
       L"id", ItemsOf({tree.browser, L"--source-app-id", L"--x=1 \"q\""})},
  };
  for (const StartCase& c : cases) {
    SCOPED_TRACE(c.name);
    ExpectBrowserStarted(tree.Launch(c.arguments, c.flags, c.title),
                         tree.browser, c.expected);
  }
}

// Only the base name of the program item counts, and only exactly
// "orvex_proxy.exe".
TEST(ProxyEndToEndTest, RunsOnlyUnderItsOwnName) {
  struct Case {
    const wchar_t* file_name;     // Of the proxy in the tree.
    const wchar_t* program_item;  // As the command text names it.
    bool runs;
  } const cases[] = {
      {L"orvex_proxy", L"orvex_proxy", false},
      {L"ORVEX_PROXY.EXE", L"ORVEX_PROXY.EXE", false},
      {L"Orvex_Proxy.exe", L"Orvex_Proxy.exe", false},
      {L"other.exe", L"other.exe", false},
      {L"orvex_proxy.exe.exe", L"orvex_proxy.exe.exe", false},
      {L"orvex_proxy.exe", L"orvex_proxy.ex", false},
      {L"orvex_proxy.exe", L"orvex_proxy.exe", true},
      {L"orvex_proxy.exe", L"D:\\elsewhere\\orvex_proxy.exe", true},
      // The file's own name does not count.
      {L"renamed.exe", L"orvex_proxy.exe", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message()
                 << "file " << ToUtf16(c.file_name).size() << " units, item "
                 << testing::PrintToString(ToUtf16(c.program_item)));
    ProxyTree tree(L"proxy", c.file_name);
    Start start = tree.StartWith();
    start.command_text = L"\"" + std::wstring(c.program_item) + L"\" x";
    const Outcome outcome = RunProgram(start, tree.Record());
    if (c.runs) {
      ExpectBrowserStarted(outcome, tree.browser,
                           ItemsOf({tree.browser, L"x"}));
    } else {
      ExpectStoppedBeforeStarting(outcome, tree);
    }
  }
}

TEST(ProxyEndToEndTest, NoBrowserBesideItIsFatal) {
  ProxyTree tree;
  RemoveTree(tree.browser);
  ExpectStoppedBeforeStarting(tree.Launch(L"x", STARTF_TITLEISAPPID, L"id"),
                              tree);
}

// The proxy logs to the debug stream and standard error, and to no file;
// on every path a run can take it writes nothing to any of them.
TEST(ProxyEndToEndTest, LogsNothingAndNoFile) {
  ProxyTree tree;
  ProxyTree renamed(L"proxy_renamed", L"other.exe");
  ProxyTree without_browser(L"proxy_alone");
  RemoveTree(without_browser.browser);
  const std::pair<QuietCase, const ProxyTree*> cases[] = {
      {{"browser started", tree.StartWith(L"x"), 0}, &tree},
      {{"through a shortcut",
        tree.StartWith(L"", STARTF_TITLEISLINKNAME, L"C:\\S\\a.lnk"), 0},
       &tree},
      {{"under another name", renamed.StartWith(L"x"), kCrashExitCode},
       &renamed},
      {{"no browser beside it", without_browser.StartWith(L"x"),
        kCrashExitCode},
       &without_browser},
  };
  for (const auto& [c, case_tree] : cases) ExpectNothingLogged(c, *case_tree);
}

TEST(ProxyEndToEndTest, UnicodeAndLongPathsAndArguments) {
  const std::wstring clef = L"\xD834\xDD1E";
  ProxyTree tree(L"proxy_" + clef + L"\x4E2D " + std::wstring(170, L'p'));
  ASSERT_GT(tree.browser.size(), 200u);
  const std::wstring long_argument = clef + std::wstring(230, L'a') + clef;
  const std::wstring shortcut = tree.directory + L"\\" + clef + L" app.lnk";
  const Outcome outcome =
      tree.Launch(L"--" + clef + L"=\"" + clef + L" v\" " + long_argument,
                  STARTF_TITLEISLINKNAME, shortcut);
  ExpectBrowserStarted(
      outcome, tree.browser,
      ItemsOf({tree.browser, L"--source-shortcut=" + shortcut,
               L"--" + clef + L"=" + clef + L" v", long_argument}));
}

// Forms of the single-argument switch ahead of the real one: in a value
// (the proxy's own parse cuts at that first one), in the browser's path
// (then the proxy's own path holds it too, so its caller uses another
// form), in a switch name and in the shortcut path. The proxy passes
// its switches on as arguments, so the first and third are also earlier
// arguments of the browser's line. The browser reads what the proxy read.
TEST(ProxyEndToEndTest, FormsOfTheSingleArgumentSwitchAheadOfIt) {
  const ProxyTree tree;
  const ProxyTree marked(L"proxy", L"orvex_proxy.exe",
                         L"x\\--single-argument\\Application");
  const std::wstring shortcut = L"C:\\x\\--single-argument\\app.lnk";
  struct Case {
    const char* what;
    const ProxyTree* tree;
    std::wstring arguments;
    bool shortcut;
    Items expected;
  } const cases[] = {
      {"in a value", &tree,
       L"--x=--single-argument --single-argument rest of it", false,
       ItemsOf({tree.browser, L"--x=--single-argument",
                L"--single-argument rest of it"})},
      {"in the browser's path", &marked, L"/single-argument rest of it", false,
       ItemsOf({marked.browser, L"rest of it"})},
      {"in a switch name", &tree,
       L"--a-\"-\"single-argument=1 --single-argument rest of it", false,
       ItemsOf({tree.browser, L"--a--single-argument=1", L"rest of it"})},
      {"in the shortcut path", &tree, L"--single-argument rest of it", true,
       ItemsOf(
           {tree.browser, L"--source-shortcut=" + shortcut, L"rest of it"})},
  };
  int failures = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CheckSingleArgumentRun(
        "proxy",
        c.tree->StartWith(c.arguments, c.shortcut ? STARTF_TITLEISLINKNAME : 0,
                          c.shortcut ? std::optional(shortcut) : std::nullopt),
        c.tree->browser, c.expected, failures);
  }
  EXPECT_EQ(failures, 0);
}

// The proxy ends, with its exit code, while the browser it started still
// runs: it does not wait for the browser.
TEST(ProxyEndToEndTest, ExitsWhileTheBrowserStillRuns) {
  ExpectExitsWhileTheBrowserRuns(ProxyTree());
}

// The proxy, stopped where it starts the browser and where it lets it take
// the foreground: it names its own folder's "orvex.exe" as the application,
// and lets exactly the process it started take the foreground.
TEST(ProxyEndToEndTest, ForegroundPermissionGoesToTheStartedBrowser) {
  const ProxyTree tree;
  ExpectHandOverToTheBrowser(tree, tree.StartWith(L"x"));
}

// Random command texts reach the browser with every item after the proxy's
// program, in the same roles and order, behind the start switch.
TEST(ProxyEndToEndTest, RandomCommandTextsAreForwardedFaithfully) {
  ProxyTree tree;
  base::RandomCommandText random(0xE2E0002);
  CheckRandomForwarding(
      "proxy", tree,
      [&random, &tree] {
        RandomStart start;
        switch (random.Below(3)) {
          case 0:
            start.text = u"\"" + ToUtf16(tree.program) + u"\"";
            break;
          case 1:
            start.text = u"\"" + random.Program() + u"\\orvex_proxy.exe\"";
            break;
          default:
            start.text = u"orvex_proxy.exe";
            break;
        }
        start.text += u" " + random.CommandText();
        DrawStartedThrough(
            random,
            {StartedThrough::kShortcut, StartedThrough::kAppId,
             StartedThrough::kShortcutAndAppId, StartedThrough::kPlain},
            start);
        return start;
      },
      [&tree](const RandomStart& start, const base::CommandLine& parsed,
              Forwarded& expected) {
        expected.items = parsed.Items().ToVector();
        expected.items[0] = ToUtf16(tree.browser);
        int64_t added = 1;
        if (start.flags & STARTF_TITLEISLINKNAME) {
          expected.items.insert(expected.items.begin() + 1,
                                u"--source-shortcut=" + *start.title);
        } else if (start.flags & STARTF_TITLEISAPPID) {
          expected.items.insert(expected.items.begin() + 1, u"--source-app-id");
        } else {
          added = 0;
        }
        expected.first_argument_index = parsed.first_argument_index() + added;
      });
}

}  // namespace
}  // namespace e2e
