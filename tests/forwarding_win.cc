/*
 * Judges finished runs of a program by what they leave behind: exit code, process count, standard
 * error and the record that the started browser writes. The expected items are built as UTF-16
 * lists and compared with the browser's command text after base::FromText has parsed it. The
 * Expect functions report straight to gtest, while CheckForwarded counts mismatches in its
 * caller's counter, which the caller must check at the end. CheckRandomForwarding joins the parts:
 * it draws a start, parses its text, runs the program, lets the caller fill in the expected items
 * and compares.
 */
#include "tests/forwarding_win.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>

#include "base/cmdline/command_line.h"
#include "base/test/child_process_win_for_test.h"

namespace e2e {

Items ItemsOf(std::initializer_list<std::wstring> items) {
  Items result;
  for (const std::wstring& item : items) result.push_back(ToUtf16(item));
  return result;
}

Items BrowserItems(const stand_in::Record& record) {
  return base::FromText(record.command_text).Items().ToVector();
}

Items LauncherAddedItems(const std::optional<std::wstring>& shortcut) {
  // The macro must expand to a string literal, because it is joined to the u"" literal in front of
  // it at compile time.
  Items added = {u"--pwa-launcher-version=" ORVEX_PRODUCT_VERSION};
  // This tests whether a title is present, not whether it has text: an empty title still adds
  // "--source-shortcut=" with nothing behind it.
  if (shortcut) added.push_back(u"--source-shortcut=" + ToUtf16(*shortcut));
  return added;
}

Items LauncherForwarded(const std::wstring& browser,
                        std::initializer_list<std::wstring> switches,
                        std::initializer_list<std::wstring> arguments,
                        const std::optional<std::wstring>& shortcut) {
  Items items = ItemsOf({browser});
  for (const std::wstring& item : switches) items.push_back(ToUtf16(item));
  // The loop keeps the returned temporary list alive until it ends, so its strings can be moved
  // out instead of copied.
  for (std::u16string& item : LauncherAddedItems(shortcut)) {
    items.push_back(std::move(item));
  }
  for (const std::wstring& item : arguments) items.push_back(ToUtf16(item));
  return items;
}

bool ExpectBrowserRan(const Outcome& outcome, const std::wstring& browser) {
  EXPECT_TRUE(outcome.created) << outcome.create_error;
  // ASSERT macros need a function that returns void, so this one returns by hand where the later
  // checks would have nothing to look at. A wrong exit code, process count or folder is reported
  // but still gives true, since the record can be read all the same.
  if (!outcome.created) return false;
  EXPECT_EQ(outcome.exit_code, 0u);
  // The count includes the program itself: one for it and one for the browser.
  EXPECT_EQ(outcome.processes, 2u);
  EXPECT_TRUE(outcome.record);
  if (!outcome.record) return false;
  EXPECT_EQ(outcome.record->current_directory, ToUtf16(DirectoryOf(browser)));
  return true;
}

void ExpectBrowserStarted(const Outcome& outcome, const std::wstring& browser,
                          const Items& expected_items) {
  EXPECT_EQ(outcome.standard_error, "");
  if (ExpectBrowserRan(outcome, browser)) {
    EXPECT_EQ(BrowserItems(*outcome.record), expected_items);
  }
}

void ExpectStoppedBeforeStarting(const Outcome& outcome,
                                 const ProgramTree& tree) {
  ASSERT_TRUE(outcome.created) << outcome.create_error;
  EXPECT_EQ(outcome.exit_code, kCrashExitCode);
  EXPECT_EQ(outcome.processes, 1u);
  EXPECT_FALSE(Exists(tree.Record()));
}

void ExpectExitsWhileTheBrowserRuns(const ProgramTree& tree) {
  Start start = tree.StartWith(L"x");
  start.linger = true;
  const Outcome outcome = RunProgram(start, tree.Record());
  ASSERT_TRUE(outcome.created) << outcome.create_error;
  EXPECT_TRUE(outcome.exited_while_browser_ran);
  EXPECT_EQ(outcome.exit_code, 0u);
  EXPECT_EQ(outcome.processes, 2u);
}

HandOver ExpectHandOverToTheBrowser(const ProgramTree& tree,
                                    const Start& start) {
  HandOver seen = WatchHandOver(start, tree.Record());
  EXPECT_EQ(seen.application, tree.browser);
  EXPECT_EQ(seen.exit_code, 0u);
  EXPECT_TRUE(seen.allowed_process && seen.record);
  // EXPECT_TRUE does not stop the function, so both optionals are tested again before they are
  // dereferenced.
  if (seen.allowed_process && seen.record) {
    EXPECT_EQ(*seen.allowed_process, seen.record->process_id);
  }
  return seen;
}

void ExpectNothingLogged(const QuietCase& c, const ProgramTree& tree) {
  SCOPED_TRACE(c.name);
  const std::wstring log_files[] = {
      DirectoryOf(c.start.program) + L"\\debug.log",
      c.start.current_directory + L"\\debug.log",
      DirectoryOf(tree.browser) + L"\\debug.log"};
  const Outcome outcome = RunProgram(c.start, tree.Record());
  ASSERT_TRUE(outcome.created) << outcome.create_error;
  EXPECT_EQ(outcome.exit_code, c.exit_code);
  EXPECT_EQ(outcome.standard_error, "");
  // A file that was found is removed after it is reported, so that a later case using the same
  // folder is not blamed for it.
  for (const std::wstring& file : log_files) {
    EXPECT_FALSE(Exists(file)) << file;
    RemoveTree(file);
  }

  // The same run under a debugger, which sees any write to the debug stream.
  // A browser that it started is left to write its record before the tree
  // goes; a run whose browser Wine lost, or that the debugger lost, runs once
  // more.
  bool launched = false;
  // These outlive the attempts because they are judged after the retries. `raised` gathers over
  // all attempts, while the others hold what the latest attempt set.
  bool raised = false;
  std::optional<DWORD> exit_code;
  bool browser_done = true;
  std::string trouble;
  static_cast<void>(base::test::RetryUnderLoad(
      "debugged run of " + base::test::MessageText(c.start.command_text),
      [&](std::string& attempt_trouble) {
        // The earlier run or attempt may have left its record here, and AwaitRecord could take
        // that for the new browser's.
        DeleteFileW(tree.Record().c_str());
        // Windows delivers debug events to the thread that created the debugged process, so
        // launching, running and waiting for the exit share one thread.
        const std::string debugger_trouble = OnAThreadOfItsOwn([&] {
          Debuggee program;
          launched = program.Launch(c.start);
          if (!launched) return std::string();
          // A write seen in any attempt counts, not only in the last.
          raised = program.RunTo(L"ntdll.dll", "RtlRaiseException") || raised;
          exit_code = program.RunToExit();
          return program.Trouble();
        });
        if (!launched) return true;  // Launch said why; nothing to repeat.
        // The first, undebugged run tells whether a browser is to be expected. If it left no
        // record, there is nothing to wait for.
        browser_done =
            !outcome.record || AwaitRecord(tree.Record()).has_value();
        if (exit_code && browser_done) return true;
        attempt_trouble = exit_code ? "it ended but no browser record came"
                                    : "the debugger did not see it to its end";
        if (!debugger_trouble.empty()) {
          attempt_trouble += " (" + debugger_trouble + ")";
        }
        return false;
      },
      trouble));
  ASSERT_TRUE(launched);
  // Checked ahead of the exit code, so that a write is reported even when the debugger lost the
  // program's end.
  EXPECT_FALSE(raised)
      << "the program wrote to the debug stream (or raised an exception)";
  ASSERT_TRUE(exit_code) << "the debugged program: " << trouble;
  if (c.exit_code == kCrashExitCode) {
    EXPECT_NE(*exit_code, 0u);
  } else {
    EXPECT_EQ(*exit_code, c.exit_code);
  }
  EXPECT_TRUE(browser_done) << "the debugged run's browser: " << trouble;
}

int RandomRuns() {
  const char* runs = std::getenv("ORVEX_E2E_RUNS");
  // An empty variable counts as unset and gives 200 too.
  return runs && *runs ? std::atoi(runs) : 200;
}

void RunTimes::Print(std::string_view what) const {
  // With no runs there is no middle or last element to read below.
  if (run_ms_.empty()) return;
  std::vector<uint32_t> sorted = run_ms_;
  std::sort(sorted.begin(), sorted.end());
  std::printf("%.*s: %zu runs, median %lu ms, slowest %lu ms\n",
              static_cast<int>(what.size()), what.data(), sorted.size(),
              static_cast<unsigned long>(sorted[sorted.size() / 2]),
              static_cast<unsigned long>(sorted.back()));
}

bool CheckForwarded(std::string_view program, std::u16string_view text,
                    const Outcome& outcome, const Forwarded& expected,
                    int& failures) {
  bool same = outcome.exit_code == 0 && outcome.processes == 2 &&
              outcome.record.has_value() && outcome.standard_error.empty();
  if (same) {
    const base::CommandLine received =
        base::FromText(outcome.record->command_text);
    // Equal items are not enough: "--y" can be a switch or, behind "--", an argument, and the
    // first argument's index tells the two apart.
    same = received.Items().ToVector() == expected.items &&
           received.first_argument_index() == expected.first_argument_index &&
           received.single_argument_mode() == expected.single_argument_mode &&
           outcome.record->current_directory == ToUtf16(expected.directory);
  }
  // The && keeps matching runs from being counted. The fifth mismatch still makes a report (5 <=
  // 5), the sixth just raises the counter.
  if (!same && ++failures <= 5) {
    ADD_FAILURE() << program << " text "
                  << testing::PrintToString(std::u16string(text))
                  << "\ncreated " << outcome.created << " (error "
                  << outcome.create_error << "), exit " << outcome.exit_code
                  << ", " << outcome.processes << " processes, stderr "
                  << testing::PrintToString(outcome.standard_error)
                  << "\nreceived "
                  << (outcome.record
                          ? testing::PrintToString(outcome.record->command_text)
                          : "nothing")
                  << "\nexpected " << testing::PrintToString(expected.items);
  }
  return same;
}

void CheckSingleArgumentRun(std::string_view program, const Start& start,
                            const std::wstring& browser, const Items& expected,
                            int& failures) {
  Forwarded forwarded;
  forwarded.items = expected;
  // The one argument comes last: browser, version switch and argument make 3 items, so the index
  // is 2. `expected` must not be empty.
  forwarded.first_argument_index = static_cast<int64_t>(expected.size()) - 1;
  forwarded.single_argument_mode = true;
  forwarded.directory = DirectoryOf(browser);
  // The record is looked for beside `browser`, which may be a copy outside the tree's usual place.
  // The result can be dropped because `failures` carries it.
  CheckForwarded(program, ToUtf16(start.command_text),
                 RunProgram(start, browser + L".received"), forwarded,
                 failures);
}

void DrawStartedThrough(base::RandomCommandText& random,
                        std::initializer_list<StartedThrough> ways,
                        RandomStart& start) {
  // An initializer_list has no index operator, hence begin(). `ways` must hold at least one entry.
  switch (ways.begin()[random.Below(static_cast<uint32_t>(ways.size()))]) {
    case StartedThrough::kShortcut:
      start.flags = STARTF_TITLEISLINKNAME;
      start.title = random.Program() + u".lnk";
      break;
    case StartedThrough::kAppId:
      start.flags = STARTF_TITLEISAPPID;
      start.title = u"Orvex.App";
      break;
    case StartedThrough::kShortcutAndAppId:
      start.flags = STARTF_TITLEISLINKNAME | STARTF_TITLEISAPPID;
      start.title = random.Program();
      break;
    // Nothing is set here, so the caller must pass a fresh `start`, whose defaults are no flags
    // and no title.
    case StartedThrough::kPlain:
      break;
  }
}

void CheckRandomForwarding(
    std::string_view program, const ProgramTree& tree,
    const std::function<RandomStart()>& draw,
    const std::function<void(const RandomStart& start,
                             const base::CommandLine& parsed,
                             Forwarded& expected)>& expect) {
  const int runs = RandomRuns();
  int failures = 0;
  int single_argument = 0;
  RunTimes times;
  for (int run = 0; run < runs; ++run) {
    const RandomStart drawn = draw();
    const base::CommandLine parsed = base::FromText(drawn.text);
    Start start;
    start.program = tree.program;
    start.command_text = ToWide(drawn.text);
    start.startup_flags = drawn.flags;
    // A missing title stays unset, as an empty one would be a title of its own.
    if (drawn.title) start.title = ToWide(*drawn.title);
    const Outcome outcome = RunProgram(start, tree.Record());
    times.Add(outcome);

    Forwarded expected;
    expect(drawn, parsed, expected);
    // Mode and folder are set after `expect` has run, so whatever it puts there is overwritten; it
    // has to supply the items and the index.
    expected.single_argument_mode = parsed.single_argument_mode();
    expected.directory = DirectoryOf(tree.browser);
    single_argument += parsed.single_argument_mode();
    // The run's index with the test's fixed seed draws the same text again.
    CheckForwarded(std::string(program) + " run " + std::to_string(run),
                   drawn.text, outcome, expected, failures);
  }
  times.Print(std::string(program) + " run times");
  std::printf("%d %.*s runs, %d in single-argument mode, %d mismatches\n", runs,
              static_cast<int>(program.size()), program.data(), single_argument,
              failures);
  // This fails the test for mismatches beyond the fifth as well, which CheckForwarded counts
  // without reporting.
  EXPECT_EQ(failures, 0);
}

}  // namespace e2e
