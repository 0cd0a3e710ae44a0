#include "base/immediate_crash.h"

#include <gtest/gtest.h>

#include "base/immediate_crash_for_test.h"

namespace base {
namespace {

// The process must end at once, with nothing written.
TEST(ImmediateCrashDeathTest, EndsTheProcessSilently) {
  EXPECT_IMMEDIATE_CRASH(ImmediateCrash(), "^$");
}

TEST(ImmediateCrashDeathTest, CheckCrashesOnlyOnFalse) {
  CHECK(1 + 1 == 2);
  EXPECT_IMMEDIATE_CRASH(CHECK(1 + 1 == 3), "^$");
}

}  // namespace
}  // namespace base
