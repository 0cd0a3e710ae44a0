#ifndef LAUNCH_LAUNCH_PLAN_H_
#define LAUNCH_LAUNCH_PLAN_H_

#include <cstdint>
#include <optional>
#include <string_view>

#include "base/cmdline/command_line.h"
#include "base/files/file_path.h"

namespace launch {

// Start-up flag: the start-up title is the path of the shortcut file through
// which the program was started (STARTF_TITLEISLINKNAME).
inline constexpr uint32_t kStartupTitleIsLinkName = 0x00000800;
// Start-up flag: the start-up title is an application identifier
// (STARTF_TITLEISAPPID).
inline constexpr uint32_t kStartupTitleIsAppId = 0x00001000;

// Switch that carries the launcher's version to the browser.
inline constexpr char kLauncherVersionSwitch[] = "pwa-launcher-version";
// Switch that carries the path of the shortcut the program was started from.
inline constexpr char kSourceShortcutSwitch[] = "source-shortcut";

// How to start the browser: its command line and the launch settings that
// differ from the defaults.
struct LaunchPlan {
  base::CommandLine command_line;
  base::FilePath working_directory;
  bool allow_foreground = false;
};

// Returns the plan for starting `browser` from the launcher: the launcher's
// own switches and arguments (not its program), the launcher's version, and
// the shortcut path when `startup_flags` has kStartupTitleIsLinkName (then
// `title` must be present, else the process ends at once). The program is
// `browser` exactly as given, white space at its ends included, so that the
// file that starts is the one checked under that name. The browser starts
// in its own directory and may take the foreground.
LaunchPlan PlanLauncherLaunch(const base::FilePath& browser,
                              const base::CommandLine& process_command_line,
                              uint32_t startup_flags,
                              std::optional<std::u16string_view> title);

}  // namespace launch

#endif  // LAUNCH_LAUNCH_PLAN_H_
