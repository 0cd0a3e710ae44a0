#ifndef LAUNCH_PROXY_LAUNCH_PLAN_H_
#define LAUNCH_PROXY_LAUNCH_PLAN_H_

#include <cstdint>
#include <optional>
#include <string_view>

#include "base/cmdline/command_line.h"
#include "base/files/file_path.h"
#include "launch/launch_plan.h"

namespace launch {

// The browser executable, beside the proxy.
inline constexpr char16_t kBrowserFileName[] = u"orvex.exe";
// The only file name the proxy runs under, compared case-sensitively.
inline constexpr char16_t kProxyFileName[] = u"orvex_proxy.exe";
// Switch that says the proxy was started under an application identifier.
inline constexpr char kSourceAppIdSwitch[] = "source-app-id";

// Returns the plan for starting "orvex.exe" in `own_directory`: every item of
// `process_command_line` after its program, forwarded as is (and its
// single-argument mode), behind "source-shortcut" with the title when
// `startup_flags` has kStartupTitleIsLinkName, or "source-app-id" when it has
// only kStartupTitleIsAppId. Ends the process at once when the program's base
// name is not exactly "orvex_proxy.exe", or the shortcut flag comes without
// a title. The browser starts in `own_directory` and may take the foreground.
LaunchPlan PlanProxyLaunch(const base::FilePath& own_directory,
                           const base::CommandLine& process_command_line,
                           uint32_t startup_flags,
                           std::optional<std::u16string_view> title);

}  // namespace launch

#endif  // LAUNCH_PROXY_LAUNCH_PLAN_H_
