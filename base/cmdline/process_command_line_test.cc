#include "base/cmdline/process_command_line.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/cmdline/command_line.h"

namespace base {
namespace {

TEST(ProcessCommandLineTest, CreatedOnceFromTheProcessText) {
  ASSERT_FALSE(HasProcessCommandLine());
  EXPECT_TRUE(InitProcessCommandLine());
  EXPECT_TRUE(HasProcessCommandLine());
  const CommandLine& line = ProcessCommandLine();
  const std::vector<std::u16string> items = line.Items().ToVector();
  // gtest's own switches stand on the test's command line when it runs as a
  // death-test child; in the normal run the program is this test binary.
  const std::u16string base_name = line.ProgramPath().BaseName().value();
  EXPECT_TRUE(base_name.starts_with(u"command_line_test"))
      << testing::PrintToString(line.ToCommandText());

  EXPECT_FALSE(InitProcessCommandLine());
  EXPECT_EQ(&ProcessCommandLine(), &line);
  EXPECT_EQ(ProcessCommandLine().Items().ToVector(), items);
}

}  // namespace
}  // namespace base
