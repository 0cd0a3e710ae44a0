#include "launch/proxy_launch_plan.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "base/cmdline/command_line.h"
#include "base/cmdline/switch_item.h"
#include "base/files/file_path.h"
#include "base/immediate_crash.h"
#include "launch/launch_plan.h"

namespace launch {
LaunchPlan PlanProxyLaunch(const base::FilePath& own_directory,
                           const base::CommandLine& process_command_line,
                           uint32_t startup_flags,
                           std::optional<std::u16string_view> title) {
  const base::CommandLine::ItemList items = process_command_line.Items();
  // Item 0 is the program, which the next check reads.
  CHECK(items.size() >= 1);
  CHECK(base::FilePath(items[0]).BaseName().value() == kProxyFileName);

  LaunchPlan plan;
  plan.command_line = base::CommandLine(
      own_directory.Append(std::u16string_view(kBrowserFileName)));
  // Splits switches from arguments: for `--foo bar` the items are program, --foo, bar, and this is
  // 2.
  const size_t first_argument =
      static_cast<size_t>(process_command_line.first_argument_index());
  for (size_t index = 1; index < items.size(); ++index) {
    // A switch item goes in the form that the browser reads back as that
    // switch (a switch with an empty name, read bare, would be the
    // terminator).
    plan.command_line.AddArgument(index < first_argument
                                      ? base::ReparsableSwitchItem(items[index])
                                      : items[index]);
  }
  // Copying the items does not carry the mode, so it is set separately.
  if (process_command_line.single_argument_mode()) {
    plan.command_line.SetSingleArgumentMode();
  }

  // The shortcut is tested first, so it wins when both flags are set.
  if (startup_flags & kStartupTitleIsLinkName) {
    CHECK(title.has_value());
    // A title that ends in white space reaches the browser without it: the
    // browser trims every item of its command line, and so this switch's
    // value. That is the browser's rule; a shortcut's path normally ends in
    // ".lnk" and loses nothing.
    plan.command_line.AddSwitch(kSourceShortcutSwitch,
                                title->substr(0, title->find(u'\0')));
  } else if (startup_flags & kStartupTitleIsAppId) {
    plan.command_line.AddFlagSwitch(kSourceAppIdSwitch);
  }
  plan.working_directory = own_directory;
  plan.allow_foreground = true;
  return plan;
}

}  // namespace launch
