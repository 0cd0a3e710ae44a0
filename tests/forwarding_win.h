// What the end-to-end tests of both programs check of a run that should
// have started the browser: the items it received, read back by the
// browser's own parse.

#ifndef TESTS_FORWARDING_WIN_H_
#define TESTS_FORWARDING_WIN_H_

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "tests/e2e_support_win.h"
#include "tests/stand_in_record.h"

namespace e2e {

using Items = std::vector<std::u16string>;

// Returns the items as UTF-16.
Items ItemsOf(std::initializer_list<std::wstring> items);

// Returns the items that the browser's own parse gives for its command text.
Items BrowserItems(const stand_in::Record& record);

// Returns the number of random runs: 200, or ORVEX_E2E_RUNS when it is set.
int RandomRuns();

// Runs the program with RunProgram, and once more (printing a line) when
// it started a second process that never wrote its record: under load Wine
// now and then fails to start a process that it has already counted, and
// the program then reports the failed creation, which says nothing about
// the program. A fault of the program's own shows in both runs, as both
// get the same input.
Outcome RunForwarding(const Start& start, const std::wstring& record_path);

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

}  // namespace e2e

#endif  // TESTS_FORWARDING_WIN_H_
