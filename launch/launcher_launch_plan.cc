#include "launch/launcher_launch_plan.h"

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
  // The browser is started under the very text that was checked, and in
  // the folder of that text: a program path trimmed of white space (as
  // CommandLine(browser) trims it) could name a namesake without the
  // blanks, or no file at all.
  plan.command_line.SetExactProgramPath(browser);
  plan.command_line.AddArgumentsOf(process_command_line,
                                   /*include_program=*/false);
  plan.command_line.AddSwitchNarrow(kLauncherVersionSwitch,
                                    install::ProductVersion);
  if (startup_flags & kStartupTitleIsLinkName) {
    CHECK(title.has_value());
    // A title that ends in white space reaches the browser without it: the
    // browser trims every item of its command line, and so this switch's
    // value. That is the browser's rule; a shortcut's path normally ends in
    // ".lnk" and loses nothing.
    plan.command_line.AddSwitch(kSourceShortcutSwitch,
                                title->substr(0, title->find(u'\0')));
  }
  plan.working_directory = browser.DirName();
  plan.allow_foreground = true;
  return plan;
}

}  // namespace launch
