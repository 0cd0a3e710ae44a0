#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/immediate_crash_for_test.h"
#include "base/process/process.h"
#include "base/process/process_system_calls.h"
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

// Gives STILL_ACTIVE while the process has not ended.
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

  // The move empties `process`, so moving from it again and destroying the result must not close
  // the handle that `moved` now owns.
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
  // Suspended, the helper cannot exit with its own code 2 first, so the 42 read below can only
  // come from Terminate.
  PROCESS_INFORMATION info = StartHelper(CREATE_SUSPENDED);
  ::CloseHandle(info.hThread);
  Process process(info.hProcess);
  EXPECT_EQ(ExitCodeOf(process.Handle()), static_cast<DWORD>(STILL_ACTIVE));
  EXPECT_TRUE(process.Terminate(42, true));
  // A zero timeout only polls: Terminate has already waited for the end.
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
  // The duplicate carries neither the right to terminate nor the right to wait. Both calls in
  // Terminate fail, and the failed wait returns at once instead of after a minute.
  ASSERT_TRUE(::DuplicateHandle(::GetCurrentProcess(), full.Handle(),
                                ::GetCurrentProcess(), &limited,
                                PROCESS_QUERY_LIMITED_INFORMATION, FALSE, 0));
  Process process(limited);
  EXPECT_FALSE(process.Terminate(1, true));
  EXPECT_EQ(ExitCodeOf(full.Handle()), static_cast<DWORD>(STILL_ACTIVE));
  // The handle with full rights still works, and it ends the helper, which would otherwise stay
  // suspended.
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
  EXPECT_TRUE(process.Terminate(1, true));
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
  EXPECT_TRUE(Process(taken).Terminate(1, true));
}

// What Process::Terminate asked of the system, with the results the test
// chose.
struct TerminateRecord {
  BOOL terminate_result = TRUE;
  DWORD wait_result = WAIT_OBJECT_0;
  std::vector<HANDLE> terminated;
  std::vector<UINT> exit_codes;
  std::vector<HANDLE> waited;
  std::vector<DWORD> wait_milliseconds;
};
TerminateRecord g_terminate;

constexpr ProcessSystemCalls kRecordingCalls = {
    [](HANDLE process, UINT exit_code) -> BOOL {
      g_terminate.terminated.push_back(process);
      g_terminate.exit_codes.push_back(exit_code);
      return g_terminate.terminate_result;
    },
    [](HANDLE handle, DWORD milliseconds) -> DWORD {
      g_terminate.waited.push_back(handle);
      g_terminate.wait_milliseconds.push_back(milliseconds);
      return g_terminate.wait_result;
    },
};

// Every path of Terminate with known results of its calls: the wait, when
// there is one, is of exactly a minute on the same handle.
TEST(ProcessTest, TerminateWaitsAMinuteAndAnswersByTheResults) {
  struct Case {
    const char* what;
    BOOL terminate_result;
    DWORD wait_result;
    bool wait;
    bool waits;
    bool expected;
  };
  const Case cases[] = {
      {"ended, waited for", TRUE, WAIT_OBJECT_0, true, true, true},
      {"ended, waited for too long", TRUE, WAIT_TIMEOUT, true, true, true},
      {"ended, not waited for", TRUE, WAIT_TIMEOUT, false, false, true},
      {"refused, ends by itself", FALSE, WAIT_OBJECT_0, false, true, true},
      {"refused, runs on", FALSE, WAIT_TIMEOUT, true, true, false},
      {"refused, the wait fails", FALSE, WAIT_FAILED, false, true, false},
      {"refused, abandoned", FALSE, WAIT_ABANDONED, true, true, false},
  };
  const HANDLE process = reinterpret_cast<HANDLE>(uintptr_t{0x1234});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    g_terminate = TerminateRecord();
    g_terminate.terminate_result = c.terminate_result;
    g_terminate.wait_result = c.wait_result;
    EXPECT_EQ(internal::TerminateProcessWith(process, 0xC0000409u, c.wait,
                                             kRecordingCalls),
              c.expected);
    EXPECT_EQ(g_terminate.terminated, std::vector<HANDLE>{process});
    EXPECT_EQ(g_terminate.exit_codes, std::vector<UINT>{0xC0000409u});
    EXPECT_EQ(g_terminate.waited,
              c.waits ? std::vector<HANDLE>{process} : std::vector<HANDLE>{});
    EXPECT_EQ(g_terminate.wait_milliseconds,
              c.waits ? std::vector<DWORD>{60000} : std::vector<DWORD>{});
  }
}

}  // namespace
}  // namespace base
