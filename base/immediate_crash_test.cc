#include "base/immediate_crash.h"

#include <gtest/gtest.h>

namespace base {
namespace {

// The process must end at once, with nothing written.
TEST(ImmediateCrashDeathTest, EndsTheProcessSilently) {
  EXPECT_DEATH(ImmediateCrash(), "^$");
}

TEST(ImmediateCrashDeathTest, CheckCrashesOnlyOnFalse) {
  CHECK(1 + 1 == 2);
  EXPECT_DEATH(CHECK(1 + 1 == 3), "^$");
}

}  // namespace
}  // namespace base
