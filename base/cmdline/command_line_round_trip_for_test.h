#ifndef BASE_CMDLINE_COMMAND_LINE_ROUND_TRIP_FOR_TEST_H_
#define BASE_CMDLINE_COMMAND_LINE_ROUND_TRIP_FOR_TEST_H_

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/cmdline/command_line.h"

namespace base {

// The tally of a property test that plans a command line from a random one,
// writes it and parses the text back as the started program does. It
// reports the first few cases that come back other than planned (more would
// bury them) and counts the cases that matter to the writer's quoting, so
// that the test can ask that its generator reached them.
class CommandLineRoundTripTally {
 public:
  // `input_name` names the random input in the failure messages, as in
  // "launcher text".
  explicit CommandLineRoundTripTally(std::string_view input_name)
      : input_name_(input_name) {}

  // Checks one case: `text` parsed as `parsed`, from which the plan wrote
  // `written`. Parsed back, `written` must give the items `expected`, the
  // first argument at `expected_first_argument` and the single-argument mode
  // of `parsed`.
  void Check(std::u16string_view text, const CommandLine& parsed,
             std::u16string_view written,
             const std::vector<std::u16string>& expected,
             int64_t expected_first_argument);

  // Prints the counts, which show in the test's output what it covered.
  void PrintCounts() const;

  int checked() const { return checked_; }
  int failures() const { return failures_; }
  // Cases whose input is in single-argument mode.
  int single_argument() const { return single_argument_; }
  // Cases whose writer had to break a form of the single-argument switch
  // ahead of the real one.
  int broken() const { return broken_; }

 private:
  std::string input_name_;
  int checked_ = 0;
  int failures_ = 0;
  int single_argument_ = 0;
  int broken_ = 0;
};

}  // namespace base

#endif  // BASE_CMDLINE_COMMAND_LINE_ROUND_TRIP_FOR_TEST_H_
