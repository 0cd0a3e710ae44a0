#include "tests/forwarding_win.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "base/cmdline/command_line.h"

namespace e2e {

Items ItemsOf(std::initializer_list<std::wstring> items) {
  Items result;
  for (const std::wstring& item : items) result.push_back(ToUtf16(item));
  return result;
}

Items BrowserItems(const stand_in::Record& record) {
  return base::FromText(record.command_text).Items().ToVector();
}

int RandomRuns() {
  const char* runs = std::getenv("ORVEX_E2E_RUNS");
  return runs && *runs ? std::atoi(runs) : 200;
}

Outcome RunForwarding(const Start& start, const std::wstring& record_path) {
  Outcome outcome = RunProgram(start, record_path);
  if (outcome.created && outcome.processes >= 2 && !outcome.record) {
    std::printf("a started process wrote no record (exit %lu), running again\n",
                static_cast<unsigned long>(outcome.exit_code));
    outcome = RunProgram(start, record_path);
  }
  return outcome;
}

void RunTimes::Print(std::string_view what) const {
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
    same = received.Items().ToVector() == expected.items &&
           received.first_argument_index() == expected.first_argument_index &&
           received.single_argument_mode() == expected.single_argument_mode &&
           outcome.record->current_directory == ToUtf16(expected.directory);
  }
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

}  // namespace e2e
