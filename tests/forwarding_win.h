// What the end-to-end tests of both programs check of their runs: whether
// the browser started, the items it received, read back by the browser's
// own parse, and how the program handed over to it.

#ifndef TESTS_FORWARDING_WIN_H_
#define TESTS_FORWARDING_WIN_H_

#include "base/windows_support.h"

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/cmdline/command_line.h"
#include "base/cmdline/random_command_text_for_test.h"
#include "tests/debuggee_win.h"
#include "tests/e2e_support_win.h"
#include "tests/program_tree_win.h"
#include "tests/stand_in_record.h"

namespace e2e {

using Items = std::vector<std::u16string>;

// Returns the items as UTF-16.
Items ItemsOf(std::initializer_list<std::wstring> items);

// Returns the items that the browser's own parse gives for its command text.
Items BrowserItems(const stand_in::Record& record);

// The items that the launcher adds to what it forwards, behind the
// switches and ahead of the arguments: its version, and the shortcut's path
// when it was started through the shortcut `shortcut`. Every expectation of
// a launcher run takes them from here, written out as the browser must
// receive them (not taken from the program's own constants), so that a new
// switch of the launcher changes this one place of the tests.
Items LauncherAddedItems(
    const std::optional<std::wstring>& shortcut = std::nullopt);

// Returns the items that a launcher run gives the browser: `browser`, the
// forwarded `switches`, LauncherAddedItems(shortcut), then `arguments`.
Items LauncherForwarded(
    const std::wstring& browser, std::initializer_list<std::wstring> switches,
    std::initializer_list<std::wstring> arguments,
    const std::optional<std::wstring>& shortcut = std::nullopt);

// A start of a program by the shell, and the items that the browser must
// receive from it.
struct StartCase {
  const char* name;
  std::wstring arguments;  // Behind the program's quoted path.
  DWORD flags;
  std::optional<std::wstring> title;
  Items expected;
};

// Checks that a run exited 0 after starting exactly one more process, the
// stand-in at `browser`, which recorded that it ran in its own folder.
// Returns whether the record is there to look into further.
bool ExpectBrowserRan(const Outcome& outcome, const std::wstring& browser);

// ExpectBrowserRan, and that the run wrote nothing to standard error
// (nothing is logged in normal operation) and the browser received
// `expected_items`.
void ExpectBrowserStarted(const Outcome& outcome, const std::wstring& browser,
                          const Items& expected_items);

// Checks that a run stopped at a fatal check before it started anything:
// the tree's stand-in wrote no record.
void ExpectStoppedBeforeStarting(const Outcome& outcome,
                                 const ProgramTree& tree);

// Runs the tree's program with the argument "x" while the stand-in stays,
// and checks that the program exited 0 while the browser it started still
// ran: it does not wait for the browser.
void ExpectExitsWhileTheBrowserRuns(const ProgramTree& tree);

// Runs `start` through WatchHandOver and checks that the program named the
// tree's browser as the application, exited 0, and let exactly the process
// it started take the foreground. Returns what it saw.
HandOver ExpectHandOverToTheBrowser(const ProgramTree& tree,
                                    const Start& start);

// A run whose log destinations are checked: how it is started and how it
// must end.
struct QuietCase {
  const char* name;
  Start start;
  DWORD exit_code;
};

// Checks from outside that the run logged nowhere: neither program writes
// a line on any path that a run can take, so each destination must stay
// empty. Runs `c.start` once as RunProgram does: it exited with
// `c.exit_code` and wrote nothing to standard error, and no log file
// ("debug.log", which a file destination opens at start-up) appeared beside
// the program, in its current directory or beside the browser. Runs it
// again under the debugger with a stop at ntdll's RtlRaiseException, which
// every text for the debug stream passes (OutputDebugString in either form
// raises the debug-print exception that carries it to the debugger): the
// program must end without reaching it, with the same exit code (a fatal
// check's: any but 0, as its trap goes to the debugger first).
void ExpectNothingLogged(const QuietCase& c, const ProgramTree& tree);

// Returns the number of random runs: 200, or ORVEX_E2E_RUNS when it is set.
int RandomRuns();

// The times of a test's runs, so that a slowdown shows long before it
// becomes a time-out.
class RunTimes {
 public:
  void Add(const Outcome& outcome) { run_ms_.push_back(outcome.run_ms); }
  // Prints the median and the slowest run, as "<what>: N runs, median M ms,
  // slowest S ms".
  void Print(std::string_view what) const;

 private:
  std::vector<uint32_t> run_ms_;
};

// What a run forwarding a random command text must have given the browser.
struct Forwarded {
  Items items;
  int64_t first_argument_index = 0;
  bool single_argument_mode = false;
  std::wstring directory;  // The browser's current directory.
};

// Returns whether the run exited 0 after starting exactly the browser,
// wrote nothing to standard error, and gave the browser what `expected`
// says. Otherwise counts the run in `failures` and, for the first five,
// adds a test failure that shows `program`'s command text and the run.
bool CheckForwarded(std::string_view program, std::u16string_view text,
                    const Outcome& outcome, const Forwarded& expected,
                    int& failures);

// Runs `start`, whose command text holds forms of the single-argument
// switch ahead of the real one, and checks with CheckForwarded that the
// browser at `browser` received `expected` in single-argument mode, its
// last item the one argument, in its own folder.
void CheckSingleArgumentRun(std::string_view program, const Start& start,
                            const std::wstring& browser, const Items& expected,
                            int& failures);

// One random start of a program: its whole command text and how the shell
// started it.
struct RandomStart {
  std::u16string text;
  DWORD flags = 0;
  std::optional<std::u16string> title;
};

// The ways of starting a program that the random runs draw from.
enum class StartedThrough { kShortcut, kAppId, kShortcutAndAppId, kPlain };

// Draws one of `ways` and gives `start` its flags and title: a random
// shortcut path, the app id "Orvex.App", a random path with both flags, or
// none.
void DrawStartedThrough(base::RandomCommandText& random,
                        std::initializer_list<StartedThrough> ways,
                        RandomStart& start);

// Runs the tree's program RandomRuns() times, each with what `draw` gives,
// and checks each run with CheckForwarded: `expect` sets the items and the
// first argument's index that the browser must get for the parsed text; its
// mode must be the parsed text's, and its folder its own. Prints the run
// times and counts under `program`, and expects no mismatch.
void CheckRandomForwarding(
    std::string_view program, const ProgramTree& tree,
    const std::function<RandomStart()>& draw,
    const std::function<void(const RandomStart& start,
                             const base::CommandLine& parsed,
                             Forwarded& expected)>& expect);

}  // namespace e2e

#endif  // TESTS_FORWARDING_WIN_H_
