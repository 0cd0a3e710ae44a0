#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/cmdline/command_line.h"
#include "base/cmdline/command_line_round_trip_for_test.h"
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
  base::CommandLineRoundTripTally tally("launcher text");
  int shortcut = 0;
  for (int i = 0; i < 100000; ++i) {
    const std::u16string text = random.CommandText();
    const base::CommandLine launcher_line = base::FromText(text);
    const std::u16string browser = random.Program();
    const std::u16string title = random.Program();
    const uint32_t flags = random.Below(3) == 0 ? kStartupTitleIsLinkName
                           : random.Chance(50)  ? kStartupTitleIsAppId
                                                : 0;
    const LaunchPlan plan = PlanLauncherLaunch(base::FilePath(browser),
                                               launcher_line, flags, title);
    const std::u16string written = plan.command_line.ToCommandText();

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
    tally.Check(text, launcher_line, written, expected,
                static_cast<int64_t>(expected.size() - launcher_items.size() +
                                     first_argument));
  }
  tally.PrintCounts();
  EXPECT_EQ(tally.failures(), 0);
  // The generator must reach the cases that matter.
  EXPECT_GT(tally.single_argument(), 1000);
  EXPECT_GT(tally.broken(), 100);
  EXPECT_GT(shortcut, 20000);
}

}  // namespace
}  // namespace launch
