#ifndef LAUNCH_STARTUP_WIN_H_
#define LAUNCH_STARTUP_WIN_H_

// How both programs read their start-up information and turn a launch plan
// into launch options.

#include "base/windows_support.h"

#include <cstdint>
#include <optional>
#include <string_view>

#include "base/process/launch.h"
#include "launch/launch_plan.h"

namespace launch {

#if defined(_WIN64)
static_assert(sizeof(STARTUPINFOW) == 104);
#endif

// What the process was started with, as far as the plans read it.
struct StartupFacts {
  uint32_t flags = 0;
  // Absent when the system gave no title. Points into the process's own
  // start-up block, which lives as long as the process.
  std::optional<std::u16string_view> title;
};

// Returns the flag word and the title of the process's start-up information.
inline StartupFacts ReadStartupFacts() {
  STARTUPINFOW startup_info = {};
  startup_info.cb = sizeof(startup_info);
  ::GetStartupInfoW(&startup_info);
  StartupFacts facts;
  facts.flags = startup_info.dwFlags;
  if (startup_info.lpTitle)
    facts.title = base::AsUtf16View(startup_info.lpTitle);
  return facts;
}

// Returns default launch options with the plan's working directory and
// foreground permission.
inline base::LaunchOptions LaunchOptionsFor(const LaunchPlan& plan) {
  base::LaunchOptions options;
  options.working_directory = plan.working_directory;
  options.allow_foreground = plan.allow_foreground;
  return options;
}

}  // namespace launch

#endif  // LAUNCH_STARTUP_WIN_H_
