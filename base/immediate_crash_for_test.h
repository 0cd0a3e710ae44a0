#ifndef BASE_IMMEDIATE_CRASH_FOR_TEST_H_
#define BASE_IMMEDIATE_CRASH_FOR_TEST_H_

// Tests only: the way ImmediateCrash ends a process, for death tests that
// must not take any other death (a segmentation fault, an abort) for it.

#include <gtest/gtest.h>

#include <cstdint>

#if !defined(_WIN32)
#include <sys/wait.h>

#include <csignal>
#endif

namespace base {

// The exit code of a Windows process that ImmediateCrash ended: the
// breakpoint exception, with no debugger to take it.
// kImmediateCrashExitCode is that code as a death test's status;
// kImmediateCrashWindowsExitCode the same bits as GetExitCodeProcess gives
// them to a parent. Every test names one of these, not the number.
inline constexpr int kImmediateCrashExitCode = static_cast<int>(0x80000003u);
inline constexpr uint32_t kImmediateCrashWindowsExitCode =
    static_cast<uint32_t>(kImmediateCrashExitCode);

// Returns whether a death test's child ended as ImmediateCrash ends a
// process: by SIGTRAP on POSIX, with the breakpoint exception code on
// Windows.
inline bool EndedByImmediateCrash(int status) {
#if defined(_WIN32)
  return status == kImmediateCrashExitCode;
#else
  return WIFSIGNALED(status) && WTERMSIG(status) == SIGTRAP;
#endif
}

}  // namespace base

// Expects `statement` to end the process through ImmediateCrash, with
// `stderr_matcher` (a regular expression or a matcher) for what it wrote:
// "^$" for a bare check, which writes nothing.
#define EXPECT_IMMEDIATE_CRASH(statement, stderr_matcher) \
  EXPECT_EXIT(statement, ::base::EndedByImmediateCrash, stderr_matcher)

#endif  // BASE_IMMEDIATE_CRASH_FOR_TEST_H_
