// The proxy end to end: the real program beside the stand-in browser named
// "orvex.exe", with the private assembly folder of the install layout.

#include "base/windows_support.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "base/cmdline/command_line.h"
#include "base/cmdline/random_command_text_for_test.h"
#include "gtest/gtest.h"
#include "tests/debuggee_win.h"
#include "tests/e2e_support_win.h"
#include "tests/forwarding_win.h"

namespace e2e {
namespace {

// An install folder: the proxy, its assembly folder, and the stand-in as
// "orvex.exe".
struct ProxyTree {
  explicit ProxyTree(std::wstring_view name_part = L"proxy",
                     std::wstring_view proxy_name = L"orvex_proxy.exe",
                     std::wstring_view folder = L"Orvex\\Application")
      : scratch(name_part),
        directory(scratch.path() + L"\\" + std::wstring(folder)),
        proxy(directory + L"\\" + std::wstring(proxy_name)),
        browser(directory + L"\\orvex.exe") {
    EXPECT_TRUE(CopyTo(ProxyExecutable(), proxy));
    const std::wstring assembly =
        L"\\" ORVEX_PRODUCT_VERSION "\\" ORVEX_PRODUCT_VERSION ".manifest";
    EXPECT_TRUE(CopyTo(DirectoryOf(ProxyExecutable()) + assembly,
                       directory + assembly));
    EXPECT_TRUE(CopyTo(StandInExecutable(), browser));
  }

  std::wstring Record() const { return browser + L".received"; }

  // Starts the proxy with `command_text` (its quoted path and `arguments`
  // when empty) from another folder than its own.
  Outcome Launch(const std::wstring& arguments, DWORD flags = 0,
                 std::optional<std::wstring> title = std::nullopt,
                 const std::wstring& command_text = L"") const {
    Start start;
    start.program = proxy;
    start.command_text = !command_text.empty()
                             ? command_text
                             : L"\"" + proxy + L"\" " + arguments;
    start.startup_flags = flags;
    start.title = std::move(title);
    start.current_directory = scratch.path();
    return RunProgram(start, Record());
  }

  ScratchDirectory scratch;
  std::wstring directory;
  std::wstring proxy;
  std::wstring browser;
};

void ExpectStarted(const Outcome& outcome, const ProxyTree& tree,
                   const Items& expected_items) {
  ASSERT_TRUE(outcome.created) << outcome.create_error;
  EXPECT_EQ(outcome.exit_code, 0u);
  EXPECT_EQ(outcome.processes, 2u);
  // Nothing is logged in normal operation, also not to standard error.
  EXPECT_EQ(outcome.standard_error, "");
  ASSERT_TRUE(outcome.record);
  EXPECT_EQ(BrowserItems(*outcome.record), expected_items);
  EXPECT_EQ(outcome.record->current_directory, ToUtf16(tree.directory));
}

void ExpectStoppedBeforeStarting(const Outcome& outcome,
                                 const ProxyTree& tree) {
  ASSERT_TRUE(outcome.created) << outcome.create_error;
  EXPECT_EQ(outcome.exit_code, kCrashExitCode);
  EXPECT_EQ(outcome.processes, 1u);
  EXPECT_FALSE(Exists(tree.Record()));
}

TEST(ProxyEndToEndTest, ForwardsItemsAndAddsTheStartSwitch) {
  ProxyTree tree;
  const std::wstring shortcut = L"C:\\S\\a b.lnk";
  struct Case {
    const char* name;
    std::wstring arguments;
    DWORD flags;
    std::optional<std::wstring> title;
    Items expected;
  } const cases[] = {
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
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ExpectStarted(tree.Launch(c.arguments, c.flags, c.title), tree, c.expected);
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
    const std::wstring command_text =
        L"\"" + std::wstring(c.program_item) + L"\" x";
    const Outcome outcome = tree.Launch(L"", 0, std::nullopt, command_text);
    if (c.runs) {
      ExpectStarted(outcome, tree, ItemsOf({tree.browser, L"x"}));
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

TEST(ProxyEndToEndTest, UnicodeAndLongPathsAndArguments) {
  const std::wstring clef = L"\xD834\xDD1E";
  ProxyTree tree(L"proxy_" + clef + L"\x4E2D " + std::wstring(170, L'p'));
  ASSERT_GT(tree.browser.size(), 200u);
  const std::wstring long_argument = clef + std::wstring(230, L'a') + clef;
  const std::wstring shortcut = tree.directory + L"\\" + clef + L" app.lnk";
  const Outcome outcome =
      tree.Launch(L"--" + clef + L"=\"" + clef + L" v\" " + long_argument,
                  STARTF_TITLEISLINKNAME, shortcut);
  ExpectStarted(outcome, tree,
                ItemsOf({tree.browser, L"--source-shortcut=" + shortcut,
                         L"--" + clef + L"=" + clef + L" v", long_argument}));
}

// Spellings of the single-argument switch ahead of the real one: in a value
// (the proxy's own parse cuts at that first one), in the browser's path
// (then the proxy's own path holds it too, so its caller uses another
// spelling), in a switch name and in the shortcut path. The proxy passes
// its switches on as arguments, so the first and third are also earlier
// arguments of the browser's line. The browser reads what the proxy read.
TEST(ProxyEndToEndTest, SpellingsOfTheSingleArgumentSwitchAheadOfIt) {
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
    Start start;
    start.program = c.tree->proxy;
    start.command_text = L"\"" + c.tree->proxy + L"\" " + c.arguments;
    start.current_directory = c.tree->scratch.path();
    if (c.shortcut) {
      start.startup_flags = STARTF_TITLEISLINKNAME;
      start.title = shortcut;
    }
    Forwarded expected;
    expected.items = c.expected;
    expected.first_argument_index = static_cast<int64_t>(c.expected.size()) - 1;
    expected.single_argument_mode = true;
    expected.directory = c.tree->directory;
    CheckForwarded("proxy", ToUtf16(start.command_text),
                   RunForwarding(start, c.tree->Record()), expected, failures);
  }
  EXPECT_EQ(failures, 0);
}

// The proxy ends, with its exit code, while the browser it started still
// runs: it does not wait for the browser.
TEST(ProxyEndToEndTest, ExitsWhileTheBrowserStillRuns) {
  const ProxyTree tree;
  Start start;
  start.program = tree.proxy;
  start.command_text = L"\"" + tree.proxy + L"\" x";
  start.current_directory = tree.scratch.path();
  start.linger = true;
  const Outcome outcome = RunProgram(start, tree.Record());
  ASSERT_TRUE(outcome.created) << outcome.create_error;
  EXPECT_TRUE(outcome.exited_while_browser_ran);
  EXPECT_EQ(outcome.exit_code, 0u);
  EXPECT_EQ(outcome.processes, 2u);
}

// The proxy, stopped where it starts the browser and where it lets it take
// the foreground: it names its own folder's "orvex.exe" as the application,
// and lets exactly the process it started take the foreground.
TEST(ProxyEndToEndTest, ForegroundPermissionGoesToTheStartedBrowser) {
  const ProxyTree tree;
  Start start;
  start.program = tree.proxy;
  start.command_text = L"\"" + tree.proxy + L"\" x";
  start.current_directory = tree.scratch.path();
  const HandOver seen = WatchHandOver(start, tree.Record());
  EXPECT_EQ(seen.application, tree.browser);
  EXPECT_EQ(seen.exit_code, 0u);
  ASSERT_TRUE(seen.allowed_process && seen.record);
  EXPECT_EQ(*seen.allowed_process, seen.record->process_id);
}

// Random command texts reach the browser with every item after the proxy's
// program, in the same roles and order, behind the start switch.
TEST(ProxyEndToEndTest, RandomCommandTextsAreForwardedFaithfully) {
  ProxyTree tree;
  base::RandomCommandText random(0xE2E0002);
  const int runs = RandomRuns();
  int failures = 0;
  int single_argument = 0;
  RunTimes times;
  for (int run = 0; run < runs;) {
    std::u16string text;
    switch (random.Below(3)) {
      case 0:
        text = u"\"" + ToUtf16(tree.proxy) + u"\"";
        break;
      case 1:
        text = u"\"" + random.Program() + u"\\orvex_proxy.exe\"";
        break;
      default:
        text = u"orvex_proxy.exe";
        break;
    }
    text += u" " + random.CommandText();
    ++run;
    const base::CommandLine parsed = base::FromText(text);
    DWORD flags = 0;
    std::optional<std::u16string> title;
    switch (random.Below(4)) {
      case 0:
        flags = STARTF_TITLEISLINKNAME;
        title = random.Program() + u".lnk";
        break;
      case 1:
        flags = STARTF_TITLEISAPPID;
        title = u"Orvex.App";
        break;
      case 2:
        flags = STARTF_TITLEISLINKNAME | STARTF_TITLEISAPPID;
        title = random.Program();
        break;
    }
    Start start;
    start.program = tree.proxy;
    start.command_text = ToWide(text);
    start.startup_flags = flags;
    if (title) start.title = ToWide(*title);
    const Outcome outcome = RunForwarding(start, tree.Record());
    times.Add(outcome);

    Forwarded expected;
    expected.items = parsed.Items().ToVector();
    expected.items[0] = ToUtf16(tree.browser);
    int64_t added = 1;
    if (flags & STARTF_TITLEISLINKNAME) {
      expected.items.insert(expected.items.begin() + 1,
                            u"--source-shortcut=" + *title);
    } else if (flags & STARTF_TITLEISAPPID) {
      expected.items.insert(expected.items.begin() + 1, u"--source-app-id");
    } else {
      added = 0;
    }
    expected.first_argument_index = parsed.first_argument_index() + added;
    expected.single_argument_mode = parsed.single_argument_mode();
    expected.directory = tree.directory;
    single_argument += parsed.single_argument_mode();
    CheckForwarded("proxy", text, outcome, expected, failures);
  }
  times.Print("proxy run times");
  std::printf("%d proxy runs, %d in single-argument mode, %d mismatches\n",
              runs, single_argument, failures);
  EXPECT_EQ(failures, 0);
}

}  // namespace
}  // namespace e2e
