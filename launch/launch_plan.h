#ifndef LAUNCH_LAUNCH_PLAN_H_
#define LAUNCH_LAUNCH_PLAN_H_

// What both programs' plans share: the start-up flags they read, the
// shortcut switch, and the plan itself.

#include <cstdint>

#include "base/cmdline/command_line.h"
#include "base/files/file_path.h"

namespace launch {

// Start-up flag: the start-up title is the path of the shortcut file through
// which the program was started (STARTF_TITLEISLINKNAME).
inline constexpr uint32_t kStartupTitleIsLinkName = 0x00000800;
// Start-up flag: the start-up title is an application identifier
// (STARTF_TITLEISAPPID).
inline constexpr uint32_t kStartupTitleIsAppId = 0x00001000;

// Switch that carries the path of the shortcut the program was started from.
inline constexpr char kSourceShortcutSwitch[] = "source-shortcut";

// How to start the browser: its command line and the launch settings that
// differ from the defaults.
struct LaunchPlan {
  base::CommandLine command_line;
  base::FilePath working_directory;
  bool allow_foreground = false;
};

}  // namespace launch

#endif  // LAUNCH_LAUNCH_PLAN_H_
