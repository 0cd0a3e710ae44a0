/*
 * Parses each written command line back with FromText, compares items, first-argument index and
 * mode with what the caller planned, and keeps running counts that PrintCounts sends to standard
 * output.
 */
#include "base/cmdline/command_line_round_trip_for_test.h"

#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "gtest/gtest.h"

namespace base {

void CommandLineRoundTripTally::Check(
    std::u16string_view text, const CommandLine& parsed,
    std::u16string_view written, const std::vector<std::u16string>& expected,
    int64_t expected_first_argument) {
  ++checked_;
  single_argument_ += parsed.single_argument_mode();
  // The search leaves out the prefix, so it finds both --"s"ingle-argument and /"s"ingle-argument;
  // a text holding several such forms still counts once.
  broken_ += written.find(u"\"s\"ingle-argument") != written.npos;

  const CommandLine received = FromText(written);
  const std::vector<std::u16string> received_items =
      received.Items().ToVector();
  const bool same =
      received_items == expected &&
      received.first_argument_index() == expected_first_argument &&
      received.single_argument_mode() == parsed.single_argument_mode();
  // The increment runs only on a mismatch, so failures_ counts every one, while the sixth and
  // later add no message.
  if (!same && ++failures_ <= 5) {
    ADD_FAILURE() << input_name_ << " "
                  << testing::PrintToString(std::u16string(text))
                  << "\nwritten "
                  << testing::PrintToString(std::u16string(written))
                  << "\nreceived " << testing::PrintToString(received_items)
                  << "\nexpected " << testing::PrintToString(expected);
  }
}

void CommandLineRoundTripTally::PrintCounts() const {
  std::printf(
      "%d cases, %d in single-argument mode, %d with a form "
      "of the switch ahead of it\n",
      checked_, single_argument_, broken_);
}

}  // namespace base
