#include "base/cmdline/process_command_line.h"

#include <string>

#include "base/cmdline/command_line.h"
#include "base/cmdline/process_command_text.h"

namespace base {
namespace {

// Created once and never freed: other parts read it until the process ends.
CommandLine* g_process_command_line = nullptr;

}  // namespace

bool InitProcessCommandLine() {
  if (g_process_command_line) return false;
  g_process_command_line = new CommandLine();
  g_process_command_line->ResetFromText(ProcessCommandText());
  return true;
}

const CommandLine& ProcessCommandLine() { return *g_process_command_line; }

bool HasProcessCommandLine() { return g_process_command_line != nullptr; }

}  // namespace base
