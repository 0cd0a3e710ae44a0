#include <gtest/gtest.h>

#include <string>

#include "base/immediate_crash_for_test.h"
#include "base/process/process.h"
#include "base/test/child_process_win_for_test.h"
#include "base/test/process_win_for_test.h"

namespace base {
namespace {

using test::IsOpenHandle;

// Starts a small program (base/handle's verifier host) that, without arguments,
// exits with 2 at once (or never, while suspended).
PROCESS_INFORMATION StartHelper(DWORD flags) {
  std::wstring command =
      L"\"" + test::BuiltFile(ORVEX_HELPER_HOST_PATH) + L"\"";
  STARTUPINFOW startup = {};
  startup.cb = sizeof(startup);
  PROCESS_INFORMATION info = {};
  EXPECT_TRUE(::CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE,
                               flags, nullptr, nullptr, &startup, &info));
  return info;
}

DWORD ExitCodeOf(HANDLE process) {
  DWORD code = 0;
  EXPECT_TRUE(::GetExitCodeProcess(process, &code));
  return code;
}

TEST(ProcessTest, ValidityAndMoves) {
  EXPECT_FALSE(Process().IsValid());
  EXPECT_FALSE(Process(nullptr).IsValid());

  PROCESS_INFORMATION info = StartHelper(0);
  ::CloseHandle(info.hThread);
  Process process(info.hProcess);
  EXPECT_TRUE(process.IsValid());
  EXPECT_EQ(process.Handle(), info.hProcess);

  Process moved(std::move(process));
  EXPECT_FALSE(process.IsValid());  // NOLINT(bugprone-use-after-move)
  EXPECT_TRUE(moved.IsValid());
  { Process destroyed_after_move(std::move(process)); }
  EXPECT_TRUE(IsOpenHandle(info.hProcess));

  moved.Close();
  EXPECT_FALSE(moved.IsValid());
  EXPECT_FALSE(IsOpenHandle(info.hProcess));
}

TEST(ProcessDeathTest, TheCurrentProcessPseudoHandleIsRefused) {
  EXPECT_EXIT(
      {
        Process self(::GetCurrentProcess());
        std::exit(0);
      },
      testing::ExitedWithCode(kImmediateCrashExitCode), "");
}

TEST(ProcessTest, TerminateEndsARunningProcess) {
  PROCESS_INFORMATION info = StartHelper(CREATE_SUSPENDED);
  ::CloseHandle(info.hThread);
  Process process(info.hProcess);
  EXPECT_EQ(ExitCodeOf(process.Handle()), static_cast<DWORD>(STILL_ACTIVE));
  EXPECT_TRUE(process.Terminate(42, true));
  EXPECT_EQ(::WaitForSingleObject(process.Handle(), 0), WAIT_OBJECT_0);
  EXPECT_EQ(ExitCodeOf(process.Handle()), 42u);
}

TEST(ProcessTest, TerminateOfAnEndedProcessSucceedsAndKeepsItsExitCode) {
  PROCESS_INFORMATION info = StartHelper(0);
  ::CloseHandle(info.hThread);
  Process process(info.hProcess);
  ASSERT_EQ(::WaitForSingleObject(process.Handle(), test::SafetyLimitMs()),
            WAIT_OBJECT_0);
  EXPECT_TRUE(process.Terminate(9, false));
  EXPECT_EQ(ExitCodeOf(process.Handle()), 2u);
}

TEST(ProcessTest, TerminateFailsWhenThereIsNoRightToEndOrWait) {
  PROCESS_INFORMATION info = StartHelper(CREATE_SUSPENDED);
  ::CloseHandle(info.hThread);
  Process full(info.hProcess);
  HANDLE limited = nullptr;
  ASSERT_TRUE(::DuplicateHandle(::GetCurrentProcess(), full.Handle(),
                                ::GetCurrentProcess(), &limited,
                                PROCESS_QUERY_LIMITED_INFORMATION, FALSE, 0));
  Process process(limited);
  EXPECT_FALSE(process.Terminate(1, true));
  EXPECT_EQ(ExitCodeOf(full.Handle()), static_cast<DWORD>(STILL_ACTIVE));
  EXPECT_TRUE(full.Terminate(1, true));
}

TEST(ProcessIdFromHandleTest, Answers) {
  ::SetLastError(777);
  EXPECT_EQ(ProcessIdFromHandle(nullptr), 0u);
  EXPECT_EQ(::GetLastError(), 777u);  // Nothing was asked of the system.

  EXPECT_EQ(ProcessIdFromHandle(::GetCurrentProcess()),
            ::GetCurrentProcessId());

  PROCESS_INFORMATION info = StartHelper(CREATE_SUSPENDED);
  ::CloseHandle(info.hThread);
  Process process(info.hProcess);
  EXPECT_EQ(ProcessIdFromHandle(process.Handle()), info.dwProcessId);

  // A handle without the right to ask gives 0.
  HANDLE synchronize_only = nullptr;
  ASSERT_TRUE(::DuplicateHandle(::GetCurrentProcess(), process.Handle(),
                                ::GetCurrentProcess(), &synchronize_only,
                                SYNCHRONIZE, FALSE, 0));
  EXPECT_EQ(ProcessIdFromHandle(synchronize_only), 0u);
  ::CloseHandle(synchronize_only);
  process.Terminate(1, true);
}

TEST(ProcessIdFromHandleDeathTest, AnInvalidHandleEndsTheProcess) {
  EXPECT_EXIT(
      {
        const HANDLE event = test::NewEvent();
        ::CloseHandle(event);
        ProcessIdFromHandle(event);
        std::exit(0);
      },
      testing::ExitedWithCode(kImmediateCrashExitCode), "");
}

TEST(ProcessInfoHolderTest, HoldsTakesAndCloses) {
  PROCESS_INFORMATION first = StartHelper(CREATE_SUSPENDED);
  PROCESS_INFORMATION second = StartHelper(CREATE_SUSPENDED);
  HANDLE taken = nullptr;
  {
    ProcessInfoHolder holder;
    holder.Set(first);
    EXPECT_EQ(holder.process_handle(), first.hProcess);
    EXPECT_EQ(holder.thread_handle(), first.hThread);
    EXPECT_EQ(holder.process_id(), first.dwProcessId);
    EXPECT_EQ(holder.thread_id(), first.dwThreadId);

    // A second Set closes what the first one gave.
    ::TerminateProcess(first.hProcess, 1);
    holder.Set(second);
    EXPECT_FALSE(IsOpenHandle(first.hProcess));
    EXPECT_FALSE(IsOpenHandle(first.hThread));
    EXPECT_EQ(holder.process_id(), second.dwProcessId);

    taken = holder.TakeProcessHandle();
    EXPECT_EQ(taken, second.hProcess);
    EXPECT_EQ(holder.process_handle(), nullptr);
    EXPECT_EQ(holder.process_id(), 0u);
    EXPECT_EQ(holder.thread_id(), second.dwThreadId);
  }
  EXPECT_FALSE(IsOpenHandle(second.hThread));
  EXPECT_TRUE(IsOpenHandle(taken));
  Process(taken).Terminate(1, true);
}

}  // namespace
}  // namespace base
