#ifndef LAUNCH_LAUNCHER_LAUNCH_PLAN_H_
#define LAUNCH_LAUNCHER_LAUNCH_PLAN_H_

#include <cstdint>
#include <optional>
#include <string_view>

#include "base/cmdline/command_line.h"
#include "base/files/file_path.h"
#include "launch/launch_plan.h"

namespace launch {

// Switch that carries the launcher's version to the browser.
inline constexpr char kLauncherVersionSwitch[] = "pwa-launcher-version";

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

#endif  // LAUNCH_LAUNCHER_LAUNCH_PLAN_H_
