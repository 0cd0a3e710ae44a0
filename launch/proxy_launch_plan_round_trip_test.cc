/*
 * Checks PlanProxyLaunch on 100000 generated command texts instead of hand-picked ones. Each round
 * derives the expected items from the proxy's own parse and hands them to the tally with the text
 * written from the plan. Failures add up over the whole run and are asserted once at the end.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/cmdline/command_line.h"
#include "base/cmdline/command_line_round_trip_for_test.h"
#include "base/cmdline/random_command_text_for_test.h"
#include "base/files/file_path.h"
#include "launch/launch_plan.h"
#include "launch/proxy_launch_plan.h"

namespace launch {
namespace {

using Items = std::vector<std::u16string>;

// Parse a random proxy text, plan, write, and parse the result as the
// browser does: the browser must see the start-up switch, then every item
// of the proxy after its program, in the same roles and the same
// single-argument mode.
TEST(ProxyLaunchPlanRoundTripTest, BrowserSeesTheProxyItems) {
  base::RandomCommandText random(0x5EED0002);
  base::CommandLineRoundTripTally tally("proxy text");
  for (int i = 0; i < 100000; ++i) {
    std::u16string text;
    if (random.Chance(10)) text.append(u"  ");
    // Both forms keep the base name orvex_proxy.exe, because PlanProxyLaunch ends the process on
    // another one.
    if (random.Chance(50)) {
      text.push_back(u'"');
      text.append(random.Program());
      text.append(u"\\orvex_proxy.exe\"");
    } else {
      text.append(u"orvex_proxy.exe");
    }
    text.append(u" ");
    text.append(random.CommandText());
    const base::CommandLine proxy_line = base::FromText(text);
    const base::FilePath directory(random.Program());
    const std::u16string title = random.Program();
    // The nested draws give each of the four flag combinations a quarter of the rounds: 1/4, then
    // 1/3 of the remaining 3/4, then half of the remaining 1/2 for each of the last two.
    const uint32_t flags = random.Below(4) == 0   ? kStartupTitleIsLinkName
                           : random.Below(3) == 0 ? kStartupTitleIsAppId
                           : random.Chance(50)
                               ? kStartupTitleIsLinkName | kStartupTitleIsAppId
                               : 0;
    const LaunchPlan plan =
        PlanProxyLaunch(directory, proxy_line, flags, title);
    const std::u16string written = plan.command_line.ToCommandText();

    Items expected = proxy_line.Items().ToVector();
    expected[0] = directory.Append(u"orvex.exe").value();
    int64_t added = 1;
    // The title is expected whole, which holds only for titles without a NUL, since the plan cuts
    // there.
    if (flags & kStartupTitleIsLinkName) {
      expected.insert(expected.begin() + 1, u"--source-shortcut=" + title);
    } else if (flags & kStartupTitleIsAppId) {
      expected.insert(expected.begin() + 1, u"--source-app-id");
    } else {
      added = 0;
    }
    // With two proxy switches the first argument is item 3; an added switch moves it to 4.
    tally.Check(text, proxy_line, written, expected,
                proxy_line.first_argument_index() + added);
  }
  tally.PrintCounts();
  EXPECT_EQ(tally.failures(), 0);
  EXPECT_GT(tally.single_argument(), 1000);
  EXPECT_GT(tally.broken(), 100);
}

}  // namespace
}  // namespace launch
