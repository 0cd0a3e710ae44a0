/*
 * Turns the launcher's own command line and start-up facts into the plan for starting the browser:
 * forwarded items first, then the version switch, then the shortcut path if flagged.
 */
#include "launch/launch_plan.h"

#include <cstdint>
#include <optional>
#include <string_view>

#include "base/cmdline/command_line.h"
#include "base/files/file_path.h"
#include "base/immediate_crash.h"
#include "install/install_constants.h"

namespace launch {

LaunchPlan PlanLauncherLaunch(const base::FilePath& browser,
                              const base::CommandLine& process_command_line,
                              uint32_t startup_flags,
                              std::optional<std::u16string_view> title) {
  LaunchPlan plan;
  plan.command_line = base::CommandLine(browser);
  // Brings single-argument mode along too. The switches added below land after the forwarded
  // switches and before the arguments.
  plan.command_line.AddArgumentsOf(process_command_line,
                                   /*include_program=*/false);
  plan.command_line.AddSwitchNarrow(kLauncherVersionSwitch,
                                    install::ProductVersion);
  if (startup_flags & kStartupTitleIsLinkName) {
    CHECK(title.has_value());
    // Without a NUL, find gives npos and substr keeps the whole title.
    plan.command_line.AddSwitch(kSourceShortcutSwitch,
                                title->substr(0, title->find(u'\0')));
  }
  plan.working_directory = browser.DirName();
  plan.allow_foreground = true;
  return plan;
}

}  // namespace launch
