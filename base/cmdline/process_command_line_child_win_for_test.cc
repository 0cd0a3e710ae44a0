// Started by process_command_line_win_test with a chosen command text.
// Prints what InitProcessCommandLine made of it: the results of two calls,
// the single-argument mode and the first argument index on the first line,
// then each item as hexadecimal UTF-16 code units, one item a line.
#include <cstdio>

#include "base/cmdline/command_line.h"
#include "base/cmdline/process_command_line.h"

int main() {
  const bool created = base::InitProcessCommandLine();
  const bool created_again = base::InitProcessCommandLine();
  const base::CommandLine& line = base::ProcessCommandLine();
  std::printf("%d %d %d %lld\n", created, created_again,
              line.single_argument_mode(),
              static_cast<long long>(line.first_argument_index()));
  for (const std::u16string& item : line.Items()) {
    for (char16_t unit : item) std::printf("%04x", unsigned{unit});
    std::printf("\n");
  }
  return 0;
}
