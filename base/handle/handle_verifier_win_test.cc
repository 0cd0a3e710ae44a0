/*
 * Exercises the process-wide handle verifier from the executable that exports GetHandleVerifier,
 * from a DLL with its own copy of the code, and from a host program without the export. Tests that
 * keep the rules run in this process on the shared verifier. Those that break a rule or turn
 * tracking off run inside EXPECT_EXIT, whose child process takes the crash or the changed state,
 * so the verifier here stays enabled for the other tests.
 */
#include <gtest/gtest.h>

#include <cstdlib>

#include "base/handle/handle_verifier.h"
#include "base/handle/owned_handle.h"
#include "base/immediate_crash_for_test.h"
#include "base/test/child_process_win_for_test.h"
#include "base/test/process_win_for_test.h"

namespace base {
namespace {

using test::BesideTestProgram;
using test::NewEvent;

// Only the addresses matter: the verifier compares owners as pointers and never reads through
// them.
int kOwner;
int kOtherOwner;

TEST(HandleVerifierTest, OneEnabledVerifierFoundThroughTheExport) {
  HandleVerifier* verifier = GetHandleVerifier();
  ASSERT_NE(verifier, nullptr);
  EXPECT_EQ(GetHandleVerifier(), verifier);
  // This test program exports the function, so it owns an enabled verifier.
  EXPECT_EQ(reinterpret_cast<void*>(::GetProcAddress(
                ::GetModuleHandleW(nullptr), "GetHandleVerifier")),
            reinterpret_cast<void*>(&GetHandleVerifier));
  EXPECT_TRUE(verifier->enabled());
  // ModuleBase looks up the module that contains its own copy of g_verifier, so the executable's
  // base shows that the verifier lives here and not in a DLL.
  EXPECT_EQ(verifier->ModuleBase(), ::GetModuleHandleW(nullptr));

  // Owned handles close through it.
  OwnedHandle handle(NewEvent());
  handle.Close();
  EXPECT_EQ(GetHandleVerifier(), verifier);
}

TEST(HandleVerifierTest, AnotherModuleUsesTheExecutablesVerifier) {
  HMODULE dll = ::LoadLibraryW(
      BesideTestProgram(L"handle_verifier_test_dll.dll").c_str());
  ASSERT_NE(dll, nullptr);
  using Function = void* (*)();
  auto seen = reinterpret_cast<Function>(
      reinterpret_cast<void*>(::GetProcAddress(dll, "VerifierSeenByDll")));
  auto dll_function = reinterpret_cast<Function>(reinterpret_cast<void*>(
      ::GetProcAddress(dll, "DllGetHandleVerifierFunction")));
  ASSERT_TRUE(seen && dll_function);
  // The DLL has its own function at another address, so its lookup finds an export that is not
  // itself and calls that one for the verifier.
  EXPECT_NE(dll_function(), reinterpret_cast<void*>(&GetHandleVerifier));
  EXPECT_EQ(seen(), GetHandleVerifier());
}

TEST(HandleVerifierTest, ProgramWithoutTheExportGetsADisabledVerifier) {
  // Each path is quoted so that one with spaces stays a single argument; the host exits with 2
  // unless it gets exactly one.
  std::wstring command =
      L"\"" + BesideTestProgram(L"handle_verifier_test_host.exe") + L"\" \"" +
      BesideTestProgram(L"handle_verifier_test_dll.dll") + L"\"";
  // 1 would mean enabled.
  EXPECT_EQ(test::RunChild({.command_text = command}).exit_code, 0u);
}

TEST(HandleVerifierTest, TrackingThatKeepsTheRules) {
  HandleVerifier* verifier = GetHandleVerifier();
  const HANDLE event = NewEvent();
  verifier->TrackHandle(event, &kOwner, nullptr, nullptr);
  verifier->UntrackHandle(event, &kOwner, nullptr, nullptr);
  // Untracking erased the record, so this check finds nothing and returns. The operation number
  // plays no part in the outcome.
  verifier->CheckNotTracked(event, 1);
  // Tracked again after being released.
  verifier->TrackHandle(event, &kOtherOwner, nullptr, nullptr);
  verifier->UntrackHandle(event, &kOtherOwner, nullptr, nullptr);
  verifier->CloseHandleChecked(event);
}

TEST(HandleVerifierDeathTest, BrokenRulesEndTheProcess) {
  HandleVerifier* verifier = GetHandleVerifier();
  // No handle needs to be open here, because tracking uses the value only as a map key.
  const HANDLE handle = reinterpret_cast<HANDLE>(uintptr_t{0x4444});
  const auto crashes = testing::ExitedWithCode(kImmediateCrashExitCode);
  // The second call finds the key already present and crashes, even though the owner is the same.
  // Reaching exit(0) would fail the expectation, as in the cases below.
  EXPECT_EXIT(
      {
        verifier->TrackHandle(handle, &kOwner, nullptr, nullptr);
        verifier->TrackHandle(handle, &kOwner, nullptr, nullptr);
        std::exit(0);
      },
      crashes, "");
  EXPECT_EXIT(
      {
        verifier->UntrackHandle(handle, &kOwner, nullptr, nullptr);
        std::exit(0);
      },
      crashes, "");
  // The record exists, but its owner differs from the one that asks to release it.
  EXPECT_EXIT(
      {
        verifier->TrackHandle(handle, &kOwner, nullptr, nullptr);
        verifier->UntrackHandle(handle, &kOtherOwner, nullptr, nullptr);
        std::exit(0);
      },
      crashes, "");
  EXPECT_EXIT(
      {
        verifier->TrackHandle(handle, &kOwner, nullptr, nullptr);
        verifier->CheckNotTracked(handle, 7);
        std::exit(0);
      },
      crashes, "");
  // This handle was never tracked, so the crash comes from CloseHandle failing on a value that is
  // already closed.
  EXPECT_EXIT(
      {
        verifier->CloseHandleChecked(NewEvent());  // Sets up per-thread state.
        const HANDLE event = NewEvent();
        ::CloseHandle(event);
        verifier->CloseHandleChecked(event);
        std::exit(0);
      },
      crashes, "");
}

TEST(HandleVerifierDeathTest, DisabledVerifierStopsTrackingButNotCloseChecks) {
  HandleVerifier* verifier = GetHandleVerifier();
  const HANDLE handle = reinterpret_cast<HANDLE>(uintptr_t{0x4444});
  // With tracking off, the repeated track and the release by another owner both return before
  // touching the map. The exit code then carries enabled() out of the child: 0 for off, 1 for on.
  EXPECT_EXIT(
      {
        verifier->Disable();
        verifier->TrackHandle(handle, &kOwner, nullptr, nullptr);
        verifier->TrackHandle(handle, &kOwner, nullptr, nullptr);
        verifier->UntrackHandle(handle, &kOtherOwner, nullptr, nullptr);
        std::exit(verifier->enabled() ? 1 : 0);
      },
      testing::ExitedWithCode(0), "");
  EXPECT_EXIT(
      {
        verifier->Disable();
        verifier->CloseHandleChecked(NewEvent());  // Sets up per-thread state.
        const HANDLE event = NewEvent();
        ::CloseHandle(event);
        verifier->CloseHandleChecked(event);
        std::exit(0);
      },
      testing::ExitedWithCode(kImmediateCrashExitCode), "");
}

}  // namespace
}  // namespace base
