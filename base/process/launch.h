#ifndef BASE_PROCESS_LAUNCH_H_
#define BASE_PROCESS_LAUNCH_H_

// The environment block is portable; process creation is Windows-only.
#include "base/process/environment_block.h"

#if defined(_WIN32)

#include "base/windows_support.h"

#include <cstdint>
#include <string_view>
#include <vector>

#include "base/files/file_path.h"
#include "base/process/process.h"

namespace base {

class CommandLine;

// Which of the caller's inheritable handles a new process receives.
enum class HandleInheritance : uint32_t {
  // Only the handles in `LaunchOptions::inherited_handles` (none when the
  // list is empty).
  kListedOnly = 0,
  // Every inheritable handle, when the list is empty.
  kAllInheritable = 1,
};

// How to start a process. Every field defaults to false, zero, empty or
// null; a record can be reused for any number of launches.
struct LaunchOptions {
  // Block until the new process has exited before returning.
  bool wait_for_exit = false;
  // Current directory of the new process; empty means the caller's.
  // Ignored by the elevated launch.
  FilePath working_directory;
  // Start hidden (show command 0) instead of normal (1).
  bool hide_window = false;
  // Launch through the shell with administrator rights; only `hide_window`
  // and `wait_for_exit` apply then.
  bool run_elevated = false;
  // No busy cursor while the new process starts.
  bool suppress_busy_cursor = false;
  HandleInheritance handle_inheritance = HandleInheritance::kListedOnly;
  // Handles that the new process inherits, passed as an explicit list. A
  // non-empty list always enables inheritance; the launch makes each of
  // them inheritable and leaves it so.
  std::vector<HANDLE> inherited_handles;
  // Run as the user of this token, with that user's default environment.
  HANDLE user_token = nullptr;
  // Start on the desktop named by the empty string.
  bool blank_desktop = false;
  // Job to which the new process is assigned; a failed assignment kills it.
  HANDLE job_object = nullptr;
  // Standard handles of the new process. Without a handle list either all
  // three or none are set.
  HANDLE std_input = nullptr;
  HANDLE std_output = nullptr;
  HANDLE std_error = nullptr;
  // Start the new process outside the caller's job.
  bool breakaway_from_job = false;
  // Let the new process bring its window to the foreground.
  bool allow_foreground = false;
  // Ask for user-mode shadow stacks off (on systems that have the policy).
  bool shadow_stacks_off = false;
  // Variables to set in the new environment; an empty value removes one.
  EnvironmentMap environment_changes;
  // Build the new environment from `environment_changes` alone.
  bool start_from_empty_environment = false;
};

// Starts exactly the file that `command_line`'s program names (a relative
// name against the caller's current directory, no extension added, no
// search), with the command line serialised with Windows quoting. Returns
// the new process, or an invalid one when the launch failed.
Process LaunchProcess(const CommandLine& command_line,
                      const LaunchOptions& options);

// Starts the program of `command_text`, a whole command line, found as the
// system finds a command's program. Returns the new process, or an invalid
// one when the launch failed.
Process LaunchProcess(std::u16string_view command_text,
                      const LaunchOptions& options);

// Asks the shell to start `command_line` with administrator rights, hidden
// or shown normally, and optionally waits for it to exit. Returns the new
// process, or an invalid one when the shell started none.
Process LaunchElevatedProcess(const CommandLine& command_line, bool hide_window,
                              bool wait_for_exit);

namespace internal {

// Returns whether a launch that asks for shadow stacks off adds the policy,
// on the release that GetOsRelease reports.
bool AddsShadowStackPolicy();

}  // namespace internal

}  // namespace base

#endif  // defined(_WIN32)

#endif  // BASE_PROCESS_LAUNCH_H_
