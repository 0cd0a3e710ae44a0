#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "base/cmdline/command_line.h"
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
  int checked = 0;
  int single_argument = 0;
  // Lines whose writer had to break a spelling of the switch ahead of it.
  int broken = 0;
  int failures = 0;
  while (checked < 100000) {
    std::u16string text;
    if (random.Chance(10)) text.append(u"  ");
    if (random.Chance(50)) {
      text.push_back(u'"');
      text.append(random.Program());
      text.append(u"\\orvex_proxy.exe\"");
    } else {
      text.append(u"orvex_proxy.exe");
    }
    text.append(u" ");
    text.append(random.CommandText());
    ++checked;
    const base::CommandLine proxy_line = base::FromText(text);
    const base::FilePath directory(random.Program());
    const std::u16string title = random.Program();
    const uint32_t flags = random.Below(4) == 0   ? kStartupTitleIsLinkName
                           : random.Below(3) == 0 ? kStartupTitleIsAppId
                           : random.Chance(50)
                               ? kStartupTitleIsLinkName | kStartupTitleIsAppId
                               : 0;
    const LaunchPlan plan =
        PlanProxyLaunch(directory, proxy_line, flags, title);
    const std::u16string written = plan.command_line.ToCommandText();
    const base::CommandLine received = base::FromText(written);

    Items expected = proxy_line.Items().ToVector();
    expected[0] = directory.Append(u"orvex.exe").value();
    int64_t added = 1;
    if (flags & kStartupTitleIsLinkName) {
      expected.insert(expected.begin() + 1, u"--source-shortcut=" + title);
    } else if (flags & kStartupTitleIsAppId) {
      expected.insert(expected.begin() + 1, u"--source-app-id");
    } else {
      added = 0;
    }
    single_argument += proxy_line.single_argument_mode();
    broken += written.find(u"\"s\"ingle-argument") != written.npos;

    const bool same =
        received.Items().ToVector() == expected &&
        received.first_argument_index() ==
            proxy_line.first_argument_index() + added &&
        received.single_argument_mode() == proxy_line.single_argument_mode();
    if (!same && ++failures <= 5) {
      ADD_FAILURE() << "proxy text " << testing::PrintToString(text)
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
  EXPECT_GT(single_argument, 1000);
  EXPECT_GT(broken, 100);
}

}  // namespace
}  // namespace launch
