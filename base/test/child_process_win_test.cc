#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "base/test/child_process_win_for_test.h"
#include "base/test/process_win_for_test.h"

namespace base::test {
namespace {

// A child that leaves a process of its own holding copies of its pipes'
// write ends, as Wine's desktop process does when the first child that
// needs it starts it: the run ends with the child, with all it wrote,
// while that process lives on.
TEST(RunChildTest, EndsWithTheChildWhileAnotherProcessHoldsItsPipes) {
  const std::wstring program =
      BesideTestProgram(L"pipe_holder_child_for_test.exe");
  const ChildRun run = RunChild(
      {.program = program, .command_text = L"\"" + program + L"\" spawn"});
  EXPECT_EQ(run.exit_code, 0u);
  unsigned long holder_id = 0;
  ASSERT_EQ(std::sscanf(run.standard_output.c_str(), "holder %lu", &holder_id),
            1)
      << run.standard_output;
  const ScopedHandle holder(
      ::OpenProcess(PROCESS_TERMINATE | SYNCHRONIZE, FALSE, holder_id));
  ASSERT_TRUE(holder.IsValid());
  EXPECT_EQ(::WaitForSingleObject(holder.Get(), 0), WAIT_TIMEOUT)
      << "the holder ended before the run did";
  ::TerminateProcess(holder.Get(), kEndedByTestExitCode);
}

}  // namespace
}  // namespace base::test
