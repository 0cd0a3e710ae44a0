#ifndef BASE_CMDLINE_PROCESS_COMMAND_LINE_H_
#define BASE_CMDLINE_PROCESS_COMMAND_LINE_H_

#include "base/cmdline/command_line.h"

namespace base {

// Creates the process-wide command line from the process's own command text.
// Returns true when it did so and false when it already existed (which then
// stays as it was). Call it first thing on the main thread.
[[nodiscard]] bool InitProcessCommandLine();

// Returns the process-wide command line. Only valid after
// InitProcessCommandLine; it lives until the process ends.
const CommandLine& ProcessCommandLine();

// Returns whether InitProcessCommandLine has run.
bool HasProcessCommandLine();

}  // namespace base

#endif  // BASE_CMDLINE_PROCESS_COMMAND_LINE_H_
