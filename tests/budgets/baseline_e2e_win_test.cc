// The start-up benchmark's baselines against their programs: each baseline
// must make its program's calls, so it must also hand the browser what its
// program hands it. A baseline that drifted would make the benchmark
// compare unlike runs without a word.

#include "base/windows_support.h"

#include <optional>
#include <string>

#include "gtest/gtest.h"
#include "tests/e2e_support_win.h"
#include "tests/forwarding_win.h"
#include "tests/program_tree_win.h"

namespace e2e {
namespace {

// Runs the tree's program and then, with the same start (the benchmark's:
// the quoted path alone, from the same folder), the baseline copied beside
// it as the benchmark lays it out, and checks that both exited 0 having
// started the stand-in with the same command text.
void ExpectTheSameCommandText(const ProgramTree& tree,
                              const char* built_baseline,
                              const wchar_t* baseline_name) {
  const std::wstring baseline =
      DirectoryOf(tree.program) + L"\\" + baseline_name;
  ASSERT_TRUE(CopyTo(BuiltFile(built_baseline), baseline));
  Start baseline_start = tree.StartWith();
  baseline_start.program = baseline;
  baseline_start.command_text = L"\"" + baseline + L"\"";

  const Outcome program = RunForwarding(tree.StartWith(), tree.Record());
  const Outcome floor = RunForwarding(baseline_start, tree.Record());
  ASSERT_TRUE(ExpectBrowserRan(program, tree.browser)) << "the program";
  ASSERT_TRUE(ExpectBrowserRan(floor, tree.browser)) << "the baseline";
  EXPECT_EQ(ToWide(floor.record->command_text),
            ToWide(program.record->command_text));
}

TEST(StartupBaselineTest, TheLaunchersBaselineGivesTheBrowserTheSameText) {
  const std::optional<RegistryValue> saved = ReadResultValue();
  DeleteResultKey();
  LauncherTree tree(L"launcher_baseline");
  tree.PointAt(tree.browser);
  ExpectTheSameCommandText(tree, ORVEX_LAUNCHER_BASELINE_PATH,
                           L"launcher_baseline.exe");
  // It writes the result value where the launcher does, as the launcher
  // leaves it.
  EXPECT_EQ(ReadResultValue(), (RegistryValue{REG_DWORD, 4, 0}));
  DeleteResultKey();
  if (saved) WriteResultValue(saved->data);
}

TEST(StartupBaselineTest, TheProxysBaselineGivesTheBrowserTheSameText) {
  ProxyTree tree(L"proxy_baseline");
  ExpectTheSameCommandText(tree, ORVEX_PROXY_BASELINE_PATH,
                           L"proxy_baseline.exe");
}

}  // namespace
}  // namespace e2e
