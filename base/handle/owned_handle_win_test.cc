/*
 * Tests OwnedHandle on real events, asking the system after each step whether the raw handle is
 * still open. Together the tests cover what is refused, when the old handle is closed, what
 * happens to the thread's last error, and how ownership is given up. The failing close runs in a
 * death test's child because it ends the process.
 */
#include <gtest/gtest.h>

#include <cstdint>

#include "base/handle/owned_handle.h"
#include "base/immediate_crash_for_test.h"
#include "base/test/process_win_for_test.h"

namespace base {
namespace {

using test::IsOpenHandle;
using test::NewEvent;

HANDLE FromValue(intptr_t value) { return reinterpret_cast<HANDLE>(value); }

TEST(OwnedHandleTest, PseudoHandlesAndNullAreNeverHeld) {
  for (const intptr_t value : {0, -1, -2, -3, -6, -12}) {
    const HANDLE previous = NewEvent();
    OwnedHandle handle(previous);
    ASSERT_TRUE(handle.IsValid());
    handle.Set(FromValue(value));
    EXPECT_FALSE(handle.IsValid()) << value;
    EXPECT_EQ(handle.Get(), nullptr) << value;
    EXPECT_FALSE(IsOpenHandle(previous)) << value;  // Closed, not leaked.

    OwnedHandle direct(FromValue(value));
    EXPECT_FALSE(direct.IsValid()) << value;
  }
  // The current process is a pseudo handle, -1.
  EXPECT_FALSE(OwnedHandle(::GetCurrentProcess()).IsValid());
  EXPECT_FALSE(OwnedHandle(::GetCurrentThread()).IsValid());
}

TEST(OwnedHandleTest, ClosesOnReplaceAndDestructionButNotTheSameValue) {
  const HANDLE first = NewEvent();
  const HANDLE second = NewEvent();
  {
    OwnedHandle handle(first);
    // Setting the value already held must not close it: the owner would be left with a dead
    // handle, and its next close would end the process.
    handle.Set(first);
    EXPECT_TRUE(IsOpenHandle(first));
    handle.Set(second);
    EXPECT_FALSE(IsOpenHandle(first));
    EXPECT_TRUE(IsOpenHandle(second));
  }
  EXPECT_FALSE(IsOpenHandle(second));
}

TEST(OwnedHandleTest, SetKeepsTheErrorOfTheCallThatMadeTheHandle) {
  OwnedHandle handle(NewEvent());
  const wchar_t* name = L"orvex-owned-handle-test-event";
  // Keeps the named event alive, so that the second CreateEventW with this name opens the same
  // object and reports ERROR_ALREADY_EXISTS.
  OwnedHandle original(::CreateEventW(nullptr, TRUE, FALSE, name));
  ASSERT_TRUE(original.IsValid());
  // Closing the held event succeeds and would normally leave its own error.
  handle.Set(::CreateEventW(nullptr, TRUE, FALSE, name));
  EXPECT_EQ(::GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS));
  EXPECT_TRUE(handle.IsValid());

  ::SetLastError(12345);
  // Setting null still closes the held event, and that close must leave the caller's error as it
  // was.
  handle.Set(nullptr);
  EXPECT_EQ(::GetLastError(), 12345u);
}

TEST(OwnedHandleTest, TakeGivesUpOwnership) {
  const HANDLE event = NewEvent();
  {
    OwnedHandle handle(event);
    EXPECT_EQ(handle.Take(), event);
    EXPECT_FALSE(handle.IsValid());
  }
  // The owner went out of scope empty, so the event is still open and closing it falls to the
  // test.
  EXPECT_TRUE(IsOpenHandle(event));
  ::CloseHandle(event);
}

TEST(OwnedHandleDeathTest, FailedCloseEndsTheProcess) {
  EXPECT_EXIT(
      {
        // A first close sets up what closing needs (the verifier and its
        // per-thread state), so that no new handle takes the stale value.
        OwnedHandle(NewEvent()).Close();
        const HANDLE event = NewEvent();
        ::CloseHandle(event);
        OwnedHandle stale(event);
        stale.Close();
        std::exit(0);
      },
      testing::ExitedWithCode(kImmediateCrashExitCode), "");
}

}  // namespace
}  // namespace base
