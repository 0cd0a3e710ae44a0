// Cost of building, parsing, planning and writing command lines. Every
// operation must grow linearly with the number of items: compare the
// per_item counters across sizes.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>

#include "base/cmdline/command_line.h"
#include "base/files/file_path.h"
#include "launch/launch_plan.h"
#include "launch/launcher_launch_plan.h"

namespace {

// The longest command text Windows passes to a new process.
constexpr int64_t kLargestCommandText = 32767;

std::u16string Number(int64_t value) {
  std::u16string text;
  do {
    text.insert(text.begin(), static_cast<char16_t>(u'0' + value % 10));
    value /= 10;
  } while (value != 0);
  return text;
}

// Alternates switches and arguments so that every switch goes in front of
// the arguments already added.
void BM_BuildCommandLine(benchmark::State& state) {
  const int64_t count = state.range(0);
  for (auto _ : state) {
    base::CommandLine line(base::FilePath(u"C:\\B\\orvex.exe"));
    for (int64_t i = 0; i < count; ++i) {
      if (i % 2 == 0) {
        line.AddArgument(u"argument");
      } else {
        line.AddSwitch("switch", u"value");
      }
    }
    benchmark::DoNotOptimize(line);
  }
  state.counters["per_item"] =
      benchmark::Counter(static_cast<double>(count),
                         benchmark::Counter::kIsIterationInvariantRate |
                             benchmark::Counter::kInvert);
}
BENCHMARK(BM_BuildCommandLine)->Arg(10)->Arg(1000)->Arg(16000);

// A launcher command text of `count` items, switches and quoted arguments
// mixed, or the largest text when `count` is 0.
std::u16string LauncherText(int64_t count) {
  std::u16string text = u"\"C:\\Program Files\\Orvex\\launcher.exe\"";
  for (int64_t i = 0; count == 0 || i < count; ++i) {
    std::u16string item;
    switch (i % 3) {
      case 0:
        item = u"--s" + Number(i) + u"=v";
        break;
      case 1:
        item = u"\"a " + Number(i) + u"\"";
        break;
      default:
        item = u"x\\\\\\\"" + Number(i);
        break;
    }
    if (count == 0 && static_cast<int64_t>(text.size() + 1 + item.size()) >
                          kLargestCommandText) {
      // Fill up to the limit with one last argument.
      text.push_back(u' ');
      text.append(kLargestCommandText - text.size(), u'x');
      break;
    }
    text.push_back(u' ');
    text.append(item);
  }
  return text;
}

// What the launcher does with its own command text: parse it, plan the
// browser's command line, write that as one text.
void BM_ParsePlanWrite(benchmark::State& state) {
  const std::u16string text = LauncherText(state.range(0));
  const base::FilePath browser(u"C:\\Program Files\\Orvex\\orvex.exe");
  size_t items = 0;
  for (auto _ : state) {
    base::CommandLine line;
    line.ResetFromText(text);
    const launch::LaunchPlan plan = launch::PlanLauncherLaunch(
        browser, line, launch::kStartupTitleIsLinkName,
        u"C:\\Users\\u\\Desktop\\My App.lnk");
    std::u16string written = plan.command_line.ToCommandText();
    benchmark::DoNotOptimize(written);
    items = line.Items().size();
  }
  state.counters["items"] = static_cast<double>(items);
  state.counters["units"] = static_cast<double>(text.size());
  state.counters["per_item"] =
      benchmark::Counter(static_cast<double>(items),
                         benchmark::Counter::kIsIterationInvariantRate |
                             benchmark::Counter::kInvert);
}
// 0 stands for the largest command text.
BENCHMARK(BM_ParsePlanWrite)
    ->Arg(10)
    ->Arg(1000)
    ->Arg(16000)
    ->Arg(0)
    ->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
