#ifndef BASE_LOG_CHECK_H_
#define BASE_LOG_CHECK_H_

// Checks that write a message before they act. Every other fatal check is
// the bare CHECK of base/immediate_crash.h, which writes nothing.
//
//   LOGGED_CHECK(count > 0);             FATAL line, then the process ends
//   LOGGED_CHECK_UNTIL(ok, 138);         ERROR line and a dump attempt
//   LOGGED_CHECK_FALSE_UNTIL(138);       "Check failed: false. " the same way
//   NOTREACHED_REPORT();                 ERROR line and a dump attempt
//   SYSTEM_ERROR_CHECK(::CloseHandle(h)); FATAL line with GetLastError's text
//   SYSTEM_ERROR_CHECK_FAILED();         the same with an empty condition
//
// Each may be followed by `<< more text`. A check's milestone is the
// product release from which its failure is to end the process: a
// milestone below 3 (or -1, none) makes the check fatal now; from 3 on it
// only reports.

#include <cstdint>
#include <memory>
#include <string_view>

#include "base/log/crash_key.h"
#include "base/log/logging.h"
#include "base/source_location.h"

namespace base {

// The milestone of a check that has none; such a check is fatal.
inline constexpr int32_t kNoFatalMilestone = -1;

// Returns FATAL for a milestone below 3, else ERROR.
constexpr LogLevel CheckLevelForMilestone(int32_t fatal_milestone) {
  return fatal_milestone < 3 ? kLogFATAL : kLogERROR;
}

// The message of a failed plain check. A FATAL one records its milestone
// and ends the process once written; an ERROR one also sets its message key
// and attempts a dump before the line is written, and then returns.
class CheckMessage : public LogMessage {
 public:
  CheckMessage(const SourceLocation& location, int32_t fatal_milestone);
  ~CheckMessage() override;

  const SourceLocation& location() const { return location_; }
  int32_t fatal_milestone() const { return fatal_milestone_; }

 protected:
  CheckMessage(const SourceLocation& location, LogLevel level,
               int32_t fatal_milestone, CrashKey& message_key);

 private:
  SourceLocation location_;
  int32_t fatal_milestone_;
  CrashKey& message_key_;
};

// The message of a false check or a not-reached report; it differs from a
// plain check only in its crash key, "Logging-NOTREACHED_MESSAGE".
class NotReachedMessage : public CheckMessage {
 public:
  NotReachedMessage(const SourceLocation& location, LogLevel level,
                    int32_t fatal_milestone);
};

// Returns the message of a failed plain check: "Check failed: <condition>. ".
std::unique_ptr<LogMessage> MakeCheckMessage(std::string_view condition,
                                             int32_t fatal_milestone,
                                             const SourceLocation& location);
// Returns the message of a false check: "Check failed: false. ".
std::unique_ptr<LogMessage> MakeCheckFalseMessage(
    int32_t fatal_milestone, const SourceLocation& location);
// Returns the ERROR message of a not-reached report: "NOTREACHED hit. ".
std::unique_ptr<LogMessage> MakeNotReachedMessage(
    const SourceLocation& location);
// Reads the thread's last system error first, then returns the FATAL
// message "Check failed: <condition>. " that ends in ": " and that error's
// text.
std::unique_ptr<LogMessage> MakeSystemErrorCheckMessage(
    std::string_view condition, const SourceLocation& location);

// Owns a check message for one statement. Destruction writes the message
// and, if it was FATAL, makes sure the process ends.
class CheckStatement {
 public:
  explicit CheckStatement(std::unique_ptr<LogMessage> message)
      : message_(std::move(message)) {}
  CheckStatement(const CheckStatement&) = delete;
  CheckStatement& operator=(const CheckStatement&) = delete;
  ~CheckStatement();

  LogStream& stream() { return message_->stream(); }

 private:
  std::unique_ptr<LogMessage> message_;
};

}  // namespace base

#define BASE_CHECK_STATEMENT(make_message) \
  ::base::LogVoidify() & ::base::CheckStatement(make_message).stream()

#define LOGGED_CHECK_UNTIL(condition, fatal_milestone) \
  __builtin_expect(!!(condition), 1)                   \
      ? (void)0                                        \
      : BASE_CHECK_STATEMENT(::base::MakeCheckMessage( \
            #condition, (fatal_milestone), FROM_HERE))

#define LOGGED_CHECK(condition) \
  LOGGED_CHECK_UNTIL(condition, ::base::kNoFatalMilestone)

#define LOGGED_CHECK_FALSE_UNTIL(fatal_milestone) \
  BASE_CHECK_STATEMENT(                           \
      ::base::MakeCheckFalseMessage((fatal_milestone), FROM_HERE))

#define NOTREACHED_REPORT() \
  BASE_CHECK_STATEMENT(::base::MakeNotReachedMessage(FROM_HERE))

#define SYSTEM_ERROR_CHECK(condition) \
  __builtin_expect(!!(condition), 1)  \
      ? (void)0                       \
      : BASE_CHECK_STATEMENT(         \
            ::base::MakeSystemErrorCheckMessage(#condition, FROM_HERE))

// For a call whose failure the caller has already seen: the line reads
// "Check failed: . : <error text>".
#define SYSTEM_ERROR_CHECK_FAILED() \
  BASE_CHECK_STATEMENT(::base::MakeSystemErrorCheckMessage("", FROM_HERE))

#endif  // BASE_LOG_CHECK_H_
