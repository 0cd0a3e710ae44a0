/*
 * Checks which numeric values an owning handle may hold, around both ends of the rejected range
 * -12 to -1.
 */
#include "base/handle/owned_handle.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace base {
namespace {

TEST(IsValidHandleValueTest, RejectsNullAndPseudoHandles) {
  struct Case {
    uintptr_t value;
    bool valid;
  };
  const Case cases[] = {
      {0, false},
      {static_cast<uintptr_t>(-1), false},
      {static_cast<uintptr_t>(-2), false},
      {static_cast<uintptr_t>(-6), false},
      {static_cast<uintptr_t>(-12), false},
      {static_cast<uintptr_t>(-13), true},
      {static_cast<uintptr_t>(-100), true},
      {1, true},
      {4, true},
      {0x7fffffff, true},
      {0x80000000u, true},
      // Only the low 32 bits count.
      {0xfffffff4u, false},
      {0xfffffff3u, true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(IsValidHandleValue(c.value), c.valid) << std::hex << c.value;
  }
  // These values need 64 bits. 0x1fffffffe has the low half 0xfffffffe, which reads as -2 and is
  // rejected; 0x100000000 has a zero low half but is not null as a whole, so it is accepted.
  if constexpr (sizeof(uintptr_t) == 8) {
    EXPECT_FALSE(IsValidHandleValue(static_cast<uintptr_t>(0x1fffffffeull)));
    EXPECT_TRUE(IsValidHandleValue(static_cast<uintptr_t>(0x100000000ull)));
  }
}

}  // namespace
}  // namespace base
