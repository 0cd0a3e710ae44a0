// The start-up benchmark's baselines against their programs: each baseline
// must make its program's calls, so it must also hand the browser what its
// program hands it, and the launcher's must leave the result value where
// and as the launcher leaves it. A baseline that drifted would make the
// benchmark compare unlike runs without a word.

#include "base/windows_support.h"

#include <optional>
#include <string>

#include "gtest/gtest.h"
#include "tests/e2e_support_win.h"
#include "tests/forwarding_win.h"
#include "tests/program_tree_win.h"

namespace e2e {
namespace {

// Runs the baseline, copied beside the tree's program as the benchmark lays
// it out, with the program's start (the benchmark's: the quoted path alone,
// from the same folder), and checks that it started the tree's stand-in.
Outcome RunBaseline(const ProgramTree& tree, const char* built_baseline,
                    const wchar_t* baseline_name) {
  const std::wstring baseline =
      DirectoryOf(tree.program) + L"\\" + baseline_name;
  EXPECT_TRUE(CopyTo(BuiltFile(built_baseline), baseline));
  Start start = tree.StartWith();
  start.program = baseline;
  start.command_text = L"\"" + baseline + L"\"";
  const Outcome outcome = RunProgram(start, tree.Record());
  EXPECT_TRUE(ExpectBrowserRan(outcome, tree.browser)) << "the baseline";
  return outcome;
}

// Returns the command text that the run gave the stand-in, or a text that
// says there was none.
std::wstring CommandTextOf(const Outcome& outcome) {
  return outcome.record ? ToWide(outcome.record->command_text) : L"(no record)";
}

TEST(StartupBaselineTest, TheLaunchersBaselineDoesWhatTheLauncherDoes) {
  const std::optional<RegistryValue> saved = ReadResultValue();
  LauncherTree tree(L"launcher_baseline");
  tree.PointAt(tree.browser);

  DeleteResultKey();
  const Outcome program = RunProgram(tree.StartWith(), tree.Record());
  EXPECT_TRUE(ExpectBrowserRan(program, tree.browser)) << "the launcher";
  EXPECT_EQ(ReadResultValue(), (RegistryValue{REG_DWORD, 4, 0}))
      << "the launcher";

  DeleteResultKey();
  const Outcome floor =
      RunBaseline(tree, ORVEX_LAUNCHER_BASELINE_PATH, L"launcher_baseline.exe");
  EXPECT_EQ(ReadResultValue(), (RegistryValue{REG_DWORD, 4, 0}))
      << "the baseline";
  EXPECT_EQ(CommandTextOf(floor), CommandTextOf(program));

  DeleteResultKey();
  if (saved) WriteResultValue(saved->data);
}

TEST(StartupBaselineTest, TheProxysBaselineGivesTheBrowserTheSameText) {
  ProxyTree tree(L"proxy_baseline");
  const Outcome program = RunProgram(tree.StartWith(), tree.Record());
  EXPECT_TRUE(ExpectBrowserRan(program, tree.browser)) << "the proxy";
  const Outcome floor =
      RunBaseline(tree, ORVEX_PROXY_BASELINE_PATH, L"proxy_baseline.exe");
  EXPECT_EQ(CommandTextOf(floor), CommandTextOf(program));
}

}  // namespace
}  // namespace e2e
