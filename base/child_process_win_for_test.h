#ifndef BASE_CHILD_PROCESS_WIN_FOR_TEST_H_
#define BASE_CHILD_PROCESS_WIN_FOR_TEST_H_

// What the tests that run a child program of their own share: reading the
// child's pipe without blocking the wait for its end, and a wait for that
// end that stops at a safety limit instead of hanging the test. Under heavy
// load Wine now and then counts a process that never runs; such a child
// holds its end of the pipe forever, so a plain read would never return.

#include "base/windows_support.h"

#include <string>
#include <thread>

#include "base/safety_limit_for_test.h"

namespace base::test {

// Reads a pipe to its end on a thread of its own, from construction on.
class PipeReader {
 public:
  // Takes ownership of `read_end`.
  explicit PipeReader(HANDLE read_end)
      : read_end_(read_end), thread_([this] { ReadAll(); }) {}
  PipeReader(const PipeReader&) = delete;
  PipeReader& operator=(const PipeReader&) = delete;
  ~PipeReader() { Finish(); }

  // Waits until every write end is closed, and returns what was written.
  // The writers must have ended (or closed the pipe) first.
  const std::string& Finish() {
    if (thread_.joinable()) thread_.join();
    if (read_end_) {
      ::CloseHandle(read_end_);
      read_end_ = nullptr;
    }
    return text_;
  }

 private:
  void ReadAll() {
    char buffer[4096];
    DWORD read = 0;
    while (::ReadFile(read_end_, buffer, sizeof(buffer), &read, nullptr) &&
           read) {
      text_.append(buffer, read);
    }
  }

  HANDLE read_end_;
  std::string text_;
  std::thread thread_;
};

// The safety limit of a child's run: seconds where the runs take tenths.
inline DWORD ChildLimitMs() { return SafetyLimitMs(30000); }

// Waits up to ChildLimitMs() for `process` to end. Returns false when it
// did not, after ending it, so that the handles it holds close.
inline bool WaitForChildOrEndIt(HANDLE process) {
  if (::WaitForSingleObject(process, ChildLimitMs()) == WAIT_OBJECT_0) {
    return true;
  }
  ::TerminateProcess(process, 1);
  ::WaitForSingleObject(process, ChildLimitMs());
  return false;
}

}  // namespace base::test

#endif  // BASE_CHILD_PROCESS_WIN_FOR_TEST_H_
