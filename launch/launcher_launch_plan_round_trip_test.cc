#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "base/cmdline/command_line.h"
#include "base/cmdline/random_command_text_for_test.h"
#include "base/files/file_path.h"
#include "launch/launcher_launch_plan.h"

namespace launch {
namespace {

using Items = std::vector<std::u16string>;

// Parse a random launcher text, plan, write, and parse the result as the
// browser does: the browser must see the launcher's switches in order, the
// added switches after them, the launcher's arguments unchanged and the same
// single-argument mode.
TEST(LaunchPlanRoundTripTest, BrowserSeesTheLauncherItems) {
  base::RandomCommandText random(0x5EED0001);
  int checked = 0;
  int single_argument = 0;
  // Lines whose writer had to break a spelling of the switch ahead of it.
  int broken = 0;
  int shortcut = 0;
  int failures = 0;
  while (checked < 100000) {
    const std::u16string text = random.CommandText();
    ++checked;
    const base::CommandLine launcher_line = base::FromText(text);
    const std::u16string browser = random.Program();
    const std::u16string title = random.Program();
    const uint32_t flags = random.Below(3) == 0 ? kStartupTitleIsLinkName
                           : random.Chance(50)  ? kStartupTitleIsAppId
                                                : 0;
    const LaunchPlan plan = PlanLauncherLaunch(base::FilePath(browser),
                                               launcher_line, flags, title);
    const std::u16string written = plan.command_line.ToCommandText();
    const base::CommandLine received = base::FromText(written);

    const Items launcher_items = launcher_line.Items().ToVector();
    const size_t first_argument =
        static_cast<size_t>(launcher_line.first_argument_index());
    Items expected{browser};
    expected.insert(expected.end(), launcher_items.begin() + 1,
                    launcher_items.begin() + first_argument);
    expected.push_back(u"--pwa-launcher-version=" ORVEX_PRODUCT_VERSION);
    if (flags & kStartupTitleIsLinkName) {
      expected.push_back(u"--source-shortcut=" + title);
      ++shortcut;
    }
    expected.insert(expected.end(), launcher_items.begin() + first_argument,
                    launcher_items.end());
    single_argument += launcher_line.single_argument_mode();
    broken += written.find(u"\"s\"ingle-argument") != written.npos;

    const bool same =
        received.Items().ToVector() == expected &&
        received.first_argument_index() ==
            static_cast<int64_t>(expected.size() - launcher_items.size() +
                                 first_argument) &&
        received.single_argument_mode() == launcher_line.single_argument_mode();
    if (!same && ++failures <= 5) {
      ADD_FAILURE() << "launcher text " << testing::PrintToString(text)
                    << "\nwritten " << testing::PrintToString(written)
                    << "\nreceived "
                    << testing::PrintToString(received.Items().ToVector())
                    << "\nexpected " << testing::PrintToString(expected);
    }
  }
  std::printf(
      "%d cases, %d in single-argument mode, %d with a spelling "
      "of the switch ahead of it\n",
      checked, single_argument, broken);
  EXPECT_EQ(failures, 0);
  // The generator must reach the cases that matter.
  EXPECT_GT(single_argument, 1000);
  EXPECT_GT(broken, 100);
  EXPECT_GT(shortcut, 20000);
}

}  // namespace
}  // namespace launch
