// The launcher end to end: real trees, the real program, the stand-in browser
// where "Last Browser" points, and the real registry key of the user.

#include "base/windows_support.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/cmdline/command_line.h"
#include "base/cmdline/random_command_text_for_test.h"
#include "gtest/gtest.h"
#include "tests/debuggee_win.h"
#include "tests/e2e_support_win.h"
#include "tests/forwarding_win.h"
#include "tests/program_tree_win.h"

namespace e2e {
namespace {

// Stored before a run, so that a run that leaves the value alone shows.
constexpr uint32_t kUntouched = 77;

// Checks a run that started the browser and stored its success.
void ExpectStarted(const Outcome& outcome, const LauncherTree& tree,
                   const Items& expected_items) {
  ExpectBrowserStarted(outcome, tree.browser, expected_items);
  EXPECT_EQ(ReadResultValue(), (RegistryValue{REG_DWORD, 4, 0}));
}

class LauncherEndToEndTest : public testing::Test {
 protected:
  // The value is the real one of this prefix's user: put back what was
  // there before the suite.
  static void SetUpTestSuite() { saved_ = ReadResultValue(); }
  static void TearDownTestSuite() {
    DeleteResultKey();
    if (saved_) WriteResultValue(saved_->data);
  }
  void SetUp() override {
    DeleteResultKey();
    WriteResultValue(kUntouched);
  }

  static std::optional<RegistryValue> saved_;
};
std::optional<RegistryValue> LauncherEndToEndTest::saved_;

TEST_F(LauncherEndToEndTest, NoArgumentsCreatesTheKeyAndStartsTheBrowser) {
  DeleteResultKey();
  LauncherTree tree;
  tree.PointAt(tree.browser + L"\n");
  const Outcome outcome = tree.Launch();
  ExpectStarted(outcome, tree, LauncherForwarded(tree.browser, {}, {}));
  ASSERT_TRUE(outcome.record);
  // The browser is started shown normally and not "from a shortcut".
  EXPECT_EQ(outcome.record->startup_flags &
                (STARTF_TITLEISLINKNAME | STARTF_TITLEISAPPID),
            0u);
  EXPECT_EQ(outcome.record->show_window, static_cast<uint32_t>(SW_SHOWNORMAL));
}

TEST_F(LauncherEndToEndTest, SwitchesGoFirstAndTheShortcutIsNamed) {
  LauncherTree tree;
  tree.PointAt(tree.browser);
  const std::wstring shortcut = L"C:\\S\\my app.lnk";
  const StartCase cases[] = {
      {"shortcut", L"doc.txt --X=1", STARTF_TITLEISLINKNAME, shortcut,
       LauncherForwarded(tree.browser, {L"--x=1"}, {L"doc.txt"}, shortcut)},
      {"shortcut and app id", L"", STARTF_TITLEISLINKNAME | STARTF_TITLEISAPPID,
       shortcut, LauncherForwarded(tree.browser, {}, {}, shortcut)},
      {"app id is ignored", L"a \"b c\"", STARTF_TITLEISAPPID, L"Orvex.App.1",
       LauncherForwarded(tree.browser, {}, {L"a", L"b c"})},
      {"title without the flag", L"-- --y", 0, shortcut,
       LauncherForwarded(tree.browser, {}, {L"--", L"--y"})},
      {"single argument", L"--single-argument --x=1 \"q\"", 0, std::nullopt,
       LauncherForwarded(tree.browser, {}, {L"--x=1 \"q\""})},
  };
  for (const StartCase& c : cases) {
    SCOPED_TRACE(c.name);
    ExpectStarted(tree.Launch(c.arguments, c.flags, c.title), tree, c.expected);
  }
}

// Every way in which "Last Browser" can be written, through the real
// launcher: either the stand-in starts, or the launcher stops at a fatal
// check before it touches the registry.
TEST_F(LauncherEndToEndTest, LastBrowserContents) {
  LauncherTree tree;
  const std::wstring path = tree.browser;
  const std::string padded_520 =
      Utf16LeBytes(path + std::wstring(260 - path.size(), L' '));
  std::string ansi;
  for (wchar_t unit : path) ansi += static_cast<char>(unit);
  struct Case {
    const char* name;
    std::string bytes;
    bool starts;
  } const cases[] = {
      {"plain", Utf16LeBytes(path), true},
      {"line feed", Utf16LeBytes(path + L"\n"), true},
      {"blanks and line feeds around", Utf16LeBytes(L" \n\n " + path + L" \n "),
       true},
      {"exactly 520 bytes", padded_520, true},
      {"521 bytes", padded_520 + " ", false},
      {"odd last byte dropped", Utf16LeBytes(path) + "x", true},
      {"NUL ends the path",
       Utf16LeBytes(path + std::wstring(1, L'\0') + L"garbage"), true},
      {"carriage return kept", Utf16LeBytes(path + L"\r\n"), false},
      {"byte-order mark kept", "\xFF\xFE" + Utf16LeBytes(path), false},
      {"tab kept", Utf16LeBytes(L"\t" + path), false},
      {"single-byte text", ansi, false},
      {"empty", "", false},
      {"only blanks and line feeds", Utf16LeBytes(L"  \n \n"), false},
      {"a path that does not exist", Utf16LeBytes(path + L"x"), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WriteResultValue(kUntouched);
    ASSERT_TRUE(WriteBytes(tree.last_browser_file, c.bytes));
    const Outcome outcome = tree.Launch();
    if (c.starts) {
      ExpectStarted(outcome, tree, LauncherForwarded(tree.browser, {}, {}));
    } else {
      ExpectStoppedBeforeStarting(outcome, tree);
      EXPECT_EQ(ReadResultValue()->data, kUntouched);
    }
  }
}

// The rows of the launcher's failure table that a real run can reach.
TEST_F(LauncherEndToEndTest, FailuresAndTheValueTheyLeave) {
  struct Case {
    const char* name;
    // Changes the fresh tree (which points at the stand-in) before the run.
    void (*arrange)(const LauncherTree& tree);
    DWORD flags;
    std::optional<std::wstring> title;
    DWORD exit_code;
    std::optional<uint32_t> stored;  // Nothing: left untouched.
    bool browser_runs;
  } const cases[] = {
      {"no Last Browser file",
       [](const LauncherTree& tree) { RemoveTree(tree.last_browser_file); }, 0,
       std::nullopt, kCrashExitCode, std::nullopt, false},
      {"Last Browser is a directory",
       [](const LauncherTree& tree) {
         RemoveTree(tree.last_browser_file);
         CreateDirectories(tree.last_browser_file);
       },
       0, std::nullopt, kCrashExitCode, std::nullopt, false},
      {"file too large",
       [](const LauncherTree& tree) {
         WriteBytes(tree.last_browser_file, std::string(521, ' '));
       },
       0, std::nullopt, kCrashExitCode, std::nullopt, false},
      {"decodes to nothing",
       [](const LauncherTree& tree) { tree.PointAt(L" \n "); }, 0, std::nullopt,
       kCrashExitCode, std::nullopt, false},
      {"browser missing",
       [](const LauncherTree& tree) { RemoveTree(tree.browser); }, 0,
       std::nullopt, kCrashExitCode, std::nullopt, false},
      {"browser path names a directory",
       [](const LauncherTree& tree) {
         tree.PointAt(DirectoryOf(tree.browser));
       },
       0, std::nullopt, 2, 2, false},
      {"browser cannot be started",
       [](const LauncherTree& tree) {
         WriteBytes(tree.browser, "not a program");
       },
       0, std::nullopt, 2, 2, false},
      {"result key read-only",
       [](const LauncherTree&) { MakeResultKeyReadOnly(); }, 0, std::nullopt, 0,
       std::nullopt, true},
      {"browser started", [](const LauncherTree&) {}, 0, std::nullopt, 0, 0,
       true},
      {"shortcut with an empty title, which is a title",
       [](const LauncherTree&) {}, STARTF_TITLEISLINKNAME, L"", 0, 0, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DeleteResultKey();
    WriteResultValue(kUntouched);
    LauncherTree tree;
    tree.PointAt(tree.browser);
    c.arrange(tree);
    const Outcome outcome = tree.Launch(L"", c.flags, c.title);
    ASSERT_TRUE(outcome.created) << outcome.create_error;
    EXPECT_EQ(outcome.exit_code, c.exit_code);
    EXPECT_EQ(outcome.processes, c.browser_runs ? 2u : 1u);
    EXPECT_EQ(outcome.record.has_value(), c.browser_runs);
    const std::optional<RegistryValue> stored = ReadResultValue();
    ASSERT_TRUE(stored);
    EXPECT_EQ(*stored,
              (RegistryValue{REG_DWORD, 4, c.stored.value_or(kUntouched)}));
  }
  DeleteResultKey();
}

// The system always gives a title (the program's path when the starter gave
// none), so the one fatal check between the two writes cannot fire in a real
// run. A launcher stopped from outside while it starts the browser shows
// what such a run leaves: 1, and no browser.
TEST_F(LauncherEndToEndTest, ARunStoppedBetweenTheWritesLeavesStarted) {
  LauncherTree tree;
  tree.PointAt(tree.browser);
  Debuggee launcher;
  Start start;
  start.program = tree.program;
  start.command_text = L"\"" + tree.program + L"\"";
  ASSERT_TRUE(launcher.Launch(start));
  ASSERT_TRUE(launcher.RunTo(L"kernelbase.dll", "CreateProcessW"));
  EXPECT_EQ(ReadResultValue(), (RegistryValue{REG_DWORD, 4, 1}));
  launcher.Kill(1);
  EXPECT_EQ(ReadResultValue(), (RegistryValue{REG_DWORD, 4, 1}));
  EXPECT_FALSE(Exists(tree.Record()));
}

TEST_F(LauncherEndToEndTest, AFailedStartIsOverwrittenByTheNextSuccess) {
  LauncherTree tree;
  tree.PointAt(DirectoryOf(tree.browser));
  EXPECT_EQ(tree.Launch().exit_code, 2u);
  EXPECT_EQ(ReadResultValue()->data, 2u);
  tree.PointAt(tree.browser);
  ExpectStarted(tree.Launch(), tree, LauncherForwarded(tree.browser, {}, {}));
}

// The launcher logs to the debug stream alone, and to no file; on every
// path a run can take it writes nothing there, nor to standard error.
TEST_F(LauncherEndToEndTest, LogsNothingAndNoFile) {
  LauncherTree tree;
  LauncherTree not_a_program(L"launcher_bad_browser");
  LauncherTree without_file(L"launcher_no_file");
  tree.PointAt(tree.browser);
  ASSERT_TRUE(WriteBytes(not_a_program.browser, "not a program"));
  not_a_program.PointAt(not_a_program.browser);
  const std::pair<QuietCase, const LauncherTree*> cases[] = {
      {{"browser started", tree.StartWith(L"x"), 0}, &tree},
      {{"through a shortcut",
        tree.StartWith(L"", STARTF_TITLEISLINKNAME, L"C:\\S\\a.lnk"), 0},
       &tree},
      {{"browser cannot be started", not_a_program.StartWith(), 2},
       &not_a_program},
      {{"no Last Browser file", without_file.StartWith(), kCrashExitCode},
       &without_file},
  };
  for (const auto& [c, case_tree] : cases) ExpectNothingLogged(c, *case_tree);
}

// A stand-in that must not run, in the launcher's own folder (which the
// system searches first for a command's program) or else in the current
// directory.
struct Namesake {
  bool in_own_folder;
  const wchar_t* name;
};

// Puts stand-ins at `checked` and at each of `namesakes`, points "Last
// Browser" at `text`, and runs the launcher with the argument "x" from the
// tree's scratch folder. Checks that the file at `checked` ran, in its own
// folder, and that no namesake did (each stand-in writes its record beside
// itself), then removes them all. Returns the record of the one that ran.
std::optional<stand_in::Record> RunCheckedAmongNamesakes(
    const LauncherTree& tree, const std::wstring& checked,
    const std::wstring& text, const std::vector<Namesake>& namesakes) {
  const std::wstring current = tree.scratch.path();
  const std::wstring own = DirectoryOf(tree.program);
  std::vector<std::wstring> placed;
  for (const Namesake& namesake : namesakes) {
    placed.push_back((namesake.in_own_folder ? own : current) + L"\\" +
                     namesake.name);
    EXPECT_TRUE(CopyTo(StandInExecutable(), placed.back()));
  }
  EXPECT_TRUE(CopyTo(StandInExecutable(), checked));
  tree.PointAt(text);

  const Outcome outcome =
      RunProgram(tree.StartWith(L"x"), checked + L".received");
  ExpectBrowserRan(outcome, checked);
  for (const std::wstring& namesake : placed) {
    EXPECT_FALSE(Exists(namesake + L".received")) << namesake;
    RemoveTree(namesake);
  }
  RemoveTree(checked);
  return outcome.record;
}

// A relative "Last Browser" path is checked against the launcher's current
// directory, and that file is the one that runs: not a namesake in the
// launcher's own folder, which the system searches first for a command's
// program, nor one with ".exe" added to a name that has no extension. Each
// stand-in writes its record beside itself, so the record says which ran.
TEST_F(LauncherEndToEndTest, ARelativeBrowserNameStartsTheFileThatWasChecked) {
  LauncherTree tree;
  struct Case {
    const wchar_t* name;              // As "Last Browser" gives it.
    std::vector<Namesake> namesakes;  // Also stand-ins; none of them may run.
  } const cases[] = {
      {L"orvex.exe", {{true, L"orvex.exe"}}},
      {L"bin\\orvex",
       {{true, L"bin\\orvex.exe"},
        {true, L"bin\\orvex"},
        {false, L"bin\\orvex.exe"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.name);
    const std::optional<stand_in::Record> record = RunCheckedAmongNamesakes(
        tree, tree.scratch.path() + L"\\" + c.name, c.name, c.namesakes);
    // The command text keeps the name as "Last Browser" gave it.
    if (record) {
      EXPECT_EQ(BrowserItems(*record), LauncherForwarded(c.name, {}, {L"x"}));
    }
  }
}

// A "Last Browser" text that begins or ends with white space other than the
// blanks and line feeds its reader trims (U+00A0, U+3000, U+0085 and the
// like are allowed in file names) names the file with that white space, and
// that file is the one that runs, in its own folder: not a namesake without
// the white space, in the current directory or in the launcher's own folder.
TEST_F(LauncherEndToEndTest, WhiteSpaceAtTheEndsOfTheBrowserPathIsKept) {
  LauncherTree tree;
  struct Case {
    bool absolute;                    // Under the current directory.
    const wchar_t* name;              // As "Last Browser" gives it.
    std::vector<Namesake> namesakes;  // Also stand-ins; none of them may run.
  } const cases[] = {
      {true,
       L"Application\\orvex.exe\u00A0",
       {{false, L"Application\\orvex.exe"}}},
      {true,
       L"Application\\orvex.exe\u3000",
       {{false, L"Application\\orvex.exe"}}},
      {false,
       L"\u00A0orvex.exe",
       {{false, L"orvex.exe"}, {true, L"orvex.exe"}}},
      // The working directory is the checked file's folder too.
      {false,
       L"\u00A0bin\\orvex.exe",
       {{false, L"bin\\orvex.exe"}, {true, L"bin\\orvex.exe"}}},
      {false,
       L"\u2028bin\\orvex.exe\u0085",
       {{false, L"bin\\orvex.exe"}, {false, L"\u2028bin\\orvex.exe"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.name);
    const std::wstring checked = tree.scratch.path() + L"\\" + c.name;
    const std::wstring text = c.absolute ? checked : std::wstring(c.name);
    const std::optional<stand_in::Record> record =
        RunCheckedAmongNamesakes(tree, checked, text, c.namesakes);
    // The system's splitter gives the program as written; the browser's own
    // parse trims it, by its rule for program paths.
    if (record) {
      EXPECT_EQ(record->arguments, LauncherForwarded(text, {}, {L"x"}));
    }
  }
}

// A browser path that holds both forms of the single-argument switch,
// with "/" as a separator, is started in single-argument mode: its program
// item is written with "\" for "/", the same file, so that the browser's
// cut at the first form falls behind it.
TEST_F(LauncherEndToEndTest, ABrowserPathWithBothFormsTakesTheSingleArgument) {
  LauncherTree tree;
  const std::wstring folder =
      tree.scratch.path() + L"\\y\\single-argument--single-argument";
  const std::wstring browser = folder + L"\\orvex.exe";
  ASSERT_TRUE(CopyTo(StandInExecutable(), browser));
  tree.PointAt(tree.scratch.path() +
               L"\\y/single-argument--single-argument\\orvex.exe");
  const Outcome outcome =
      RunProgram(tree.StartWith(L"--k --single-argument rest \"of\" it"),
                 browser + L".received");
  if (ExpectBrowserRan(outcome, browser)) {
    const base::CommandLine received =
        base::FromText(outcome.record->command_text);
    EXPECT_EQ(received.Items().ToVector(),
              LauncherForwarded(browser, {L"--k"}, {L"rest \"of\" it"}));
    EXPECT_TRUE(received.single_argument_mode());
  }
  EXPECT_EQ(ReadResultValue(), (RegistryValue{REG_DWORD, 4, 0}));
}

// A launcher fewer than four levels below a drive root looks for the file
// in the root. The drive is a mapping that the test run sets up.
TEST_F(LauncherEndToEndTest, NearADriveRootTheFileIsInTheRoot) {
  const std::wstring root = BuiltFile(ORVEX_E2E_DRIVE) + L"\\";
  ASSERT_TRUE(Exists(root))
      << "the test drive " << ORVEX_E2E_DRIVE << " is not mapped";
  const std::wstring browser = root + L"Application\\orvex.exe";
  ASSERT_TRUE(CopyTo(StandInExecutable(), browser));
  ASSERT_TRUE(WriteBytes(root + L"Last Browser", Utf16LeBytes(browser)));
  for (const std::wstring& folder :
       {root, root + L"a\\", root + L"a\\b\\", root + L"a\\b\\c\\"}) {
    SCOPED_TRACE(testing::Message() << folder.size() << " units");
    const std::wstring launcher = folder + L"orvex_pwa_launcher.exe";
    ASSERT_TRUE(CopyTo(LauncherExecutable(), launcher));
    Start start;
    start.program = launcher;
    start.command_text = L"\"" + launcher + L"\" x";
    const Outcome outcome = RunProgram(start, browser + L".received");
    EXPECT_EQ(outcome.exit_code, 0u);
    EXPECT_EQ(outcome.processes, 2u);
    ASSERT_TRUE(outcome.record) << Exists(browser + L".received")
                                << Exists(browser + L".received.partial");
    EXPECT_EQ(BrowserItems(*outcome.record),
              LauncherForwarded(browser, {}, {L"x"}));
    RemoveTree(launcher);
  }
  RemoveTree(root + L"a");
  RemoveTree(root + L"Application");
  RemoveTree(root + L"Last Browser");
}

TEST_F(LauncherEndToEndTest, UnicodeAndLongPathsAndArguments) {
  // A non-BMP character (U+1D11E) in every folder, and more than 200 units.
  const std::wstring clef = L"\xD834\xDD1E";
  LauncherTree tree(L"launcher_" + clef + L"\x4E2D");
  const std::wstring browser = tree.scratch.path() + L"\\" + clef +
                               L" Br\x00F6wser " + std::wstring(170, L'b') +
                               L"\\" + clef + L".exe";
  ASSERT_GT(browser.size(), 200u);
  ASSERT_TRUE(CopyTo(StandInExecutable(), browser));
  tree.PointAt(browser + L"\n");
  const std::wstring long_argument(230, L'a');
  Start start;
  start.program = tree.program;
  start.command_text = L"\"" + tree.program + L"\" --" + clef + L"=" + clef +
                       L" \"" + clef + L" " + long_argument + L"\"";
  const std::wstring shortcut = tree.scratch.path() + L"\\" + clef + L".lnk";
  start.startup_flags = STARTF_TITLEISLINKNAME;
  start.title = shortcut;
  const Outcome outcome = RunProgram(start, browser + L".received");
  if (ExpectBrowserRan(outcome, browser)) {
    EXPECT_EQ(BrowserItems(*outcome.record),
              LauncherForwarded(browser, {L"--" + clef + L"=" + clef},
                                {clef + L" " + long_argument}, shortcut));
  }
}

// Forms of the single-argument switch ahead of the real one: in a value
// (the launcher's own parse cuts at that first one, so its one argument
// starts with the switch's text), in the browser's path, in a switch name
// and in the shortcut path. The browser reads what the launcher read. (An
// earlier plain argument cannot reach the browser: the launcher's own parse
// drops arguments ahead of the switch.)
TEST_F(LauncherEndToEndTest, FormsOfTheSingleArgumentSwitchAheadOfIt) {
  LauncherTree tree;
  const std::wstring marked_browser =
      tree.scratch.path() + L"\\x\\--single-argument\\orvex.exe";
  ASSERT_TRUE(CopyTo(StandInExecutable(), marked_browser));
  const std::wstring shortcut = L"C:\\x\\--single-argument\\app.lnk";
  struct Case {
    const char* what;
    std::wstring browser;
    std::wstring arguments;
    bool shortcut;
    Items expected;
  } const cases[] = {
      {"in a value", tree.browser,
       L"--x=--single-argument --single-argument rest of it", false,
       LauncherForwarded(tree.browser, {L"--x=--single-argument"},
                         {L"--single-argument rest of it"})},
      {"in the browser's path", marked_browser, L"--single-argument rest of it",
       false, LauncherForwarded(marked_browser, {}, {L"rest of it"})},
      {"in a switch name", tree.browser,
       L"--a-\"-\"single-argument=1 --single-argument rest of it", false,
       LauncherForwarded(tree.browser, {L"--a--single-argument=1"},
                         {L"rest of it"})},
      {"in the shortcut path", tree.browser, L"--single-argument rest of it",
       true, LauncherForwarded(tree.browser, {}, {L"rest of it"}, shortcut)},
  };
  int failures = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    tree.PointAt(c.browser);
    CheckSingleArgumentRun(
        "launcher",
        tree.StartWith(c.arguments, c.shortcut ? STARTF_TITLEISLINKNAME : 0,
                       c.shortcut ? std::optional(shortcut) : std::nullopt),
        c.browser, c.expected, failures);
  }
  EXPECT_EQ(failures, 0);
}

// The launcher ends, with its exit code, while the browser it started still
// runs: it does not wait for the browser.
TEST_F(LauncherEndToEndTest, ExitsWhileTheBrowserStillRuns) {
  LauncherTree tree;
  tree.PointAt(tree.browser);
  ExpectExitsWhileTheBrowserRuns(tree);
  EXPECT_EQ(ReadResultValue(), (RegistryValue{REG_DWORD, 4, 0}));
}

// The launcher, stopped where it starts the browser and where it lets it
// take the foreground: it names the file that "Last Browser" gives as the
// application, and it lets exactly the process it started take the
// foreground, also when it was started through a shortcut.
TEST_F(LauncherEndToEndTest, ForegroundPermissionGoesToTheStartedBrowser) {
  LauncherTree tree;
  tree.PointAt(tree.browser);
  for (const bool through_shortcut : {false, true}) {
    SCOPED_TRACE(through_shortcut ? "through a shortcut" : "directly");
    DeleteFileW(tree.Record().c_str());
    const std::optional<std::wstring> shortcut =
        through_shortcut ? std::optional<std::wstring>(L"C:\\S\\my app.lnk")
                         : std::nullopt;
    const HandOver seen = ExpectHandOverToTheBrowser(
        tree, through_shortcut
                  ? tree.StartWith(L"", STARTF_TITLEISLINKNAME, shortcut)
                  : tree.StartWith());
    if (seen.record) {
      EXPECT_EQ(BrowserItems(*seen.record),
                LauncherForwarded(tree.browser, {}, {}, shortcut));
    }
  }
}

// Random command texts reach the browser with the switches and arguments
// that the launcher parsed from them, in the same roles and order, plus the
// launcher's own switches.
TEST_F(LauncherEndToEndTest, RandomCommandTextsAreForwardedFaithfully) {
  LauncherTree tree;
  tree.PointAt(tree.browser);
  base::RandomCommandText random(0xE2E0001);
  CheckRandomForwarding(
      "launcher", tree,
      [&random] {
        RandomStart start;
        start.text = random.CommandText();
        DrawStartedThrough(random,
                           {StartedThrough::kShortcut, StartedThrough::kAppId,
                            StartedThrough::kPlain},
                           start);
        return start;
      },
      [&tree](const RandomStart& start, const base::CommandLine& parsed,
              Forwarded& expected) {
        const Items parsed_items = parsed.Items().ToVector();
        const auto first_argument =
            parsed_items.begin() +
            static_cast<std::ptrdiff_t>(parsed.first_argument_index());
        const Items added = LauncherAddedItems(
            start.flags == STARTF_TITLEISLINKNAME
                ? std::optional<std::wstring>(ToWide(*start.title))
                : std::nullopt);
        expected.items = {ToUtf16(tree.browser)};
        expected.items.insert(expected.items.end(), parsed_items.begin() + 1,
                              first_argument);
        expected.items.insert(expected.items.end(), added.begin(), added.end());
        expected.items.insert(expected.items.end(), first_argument,
                              parsed_items.end());
        expected.first_argument_index =
            parsed.first_argument_index() + static_cast<int64_t>(added.size());
      });
}

}  // namespace
}  // namespace e2e
