#include "base/log/check.h"

#include <optional>
#include <string>

#include "base/compiler_specific.h"
#include "base/immediate_crash.h"
#include "base/log/dump_without_crashing.h"
#include "base/log/logging_internal.h"
#include "base/text/copy_bounded.h"

namespace base {
namespace {

// A report from a non-fatal check is taken at most once per site in this
// long a time.
constexpr int64_t kCheckDumpIntervalMicroseconds = 30LL * 24 * 3600 * 1000000;

}  // namespace

CheckMessage::CheckMessage(const SourceLocation& location,
                           int32_t fatal_milestone)
    : CheckMessage(location, CheckLevelForMilestone(fatal_milestone),
                   fatal_milestone, DumpWillBeCheckMessageCrashKey()) {}

CheckMessage::CheckMessage(const SourceLocation& location, LogLevel level,
                           int32_t fatal_milestone, CrashKey& message_key)
    : LogMessage(location.file, location.line, level),
      location_(location),
      fatal_milestone_(fatal_milestone),
      message_key_(message_key) {}

CheckMessage::~CheckMessage() {
  // A non-fatal check returns to code that may still look at its error.
  PreservedErrorState preserved;
  std::string milestone = std::to_string(fatal_milestone_);
  if (level() == kLogFATAL) {
    // The line and the end of the process follow in ~LogMessage.
    if (fatal_milestone_ != kNoFatalMilestone) {
      FatalMilestoneCrashKey().Set(milestone);
    }
    return;
  }
  std::string report = FormatForCrashKey();
  ScopedCrashKeyValue message_key(message_key_, report);
  std::optional<ScopedCrashKeyValue> milestone_key;
  if (fatal_milestone_ != kNoFatalMilestone) {
    milestone_key.emplace(FatalMilestoneCrashKey(), milestone);
  }
  // Keep the report on the stack, where the dump shows it.
  char report_copy[1024];
  CopyBounded(report_copy, report.c_str(), sizeof(report_copy));
  KeepInMemory(report_copy);
  // The throttle may skip the dump; the message goes on either way.
  (void)DumpWithoutCrashing(location_, kCheckDumpIntervalMicroseconds);
}

NotReachedMessage::NotReachedMessage(const SourceLocation& location,
                                     LogLevel level, int32_t fatal_milestone)
    : CheckMessage(location, level, fatal_milestone,
                   NotReachedMessageCrashKey()) {}

std::unique_ptr<LogMessage> MakeCheckMessage(std::string_view condition,
                                             int32_t fatal_milestone,
                                             const SourceLocation& location) {
  auto message = std::make_unique<CheckMessage>(location, fatal_milestone);
  message->stream() << "Check failed: " << condition << ". ";
  return message;
}

std::unique_ptr<LogMessage> MakeCheckFalseMessage(
    int32_t fatal_milestone, const SourceLocation& location) {
  auto message = std::make_unique<NotReachedMessage>(
      location, CheckLevelForMilestone(fatal_milestone), fatal_milestone);
  message->stream() << "Check failed: false. ";
  return message;
}

std::unique_ptr<LogMessage> MakeNotReachedMessage(
    const SourceLocation& location) {
  auto message = std::make_unique<NotReachedMessage>(location, kLogERROR,
                                                     kNoFatalMilestone);
  message->stream() << "NOTREACHED hit. ";
  return message;
}

std::unique_ptr<LogMessage> MakeSystemErrorCheckMessage(
    std::string_view condition, const SourceLocation& location) {
  uint32_t code = internal::GetLastSystemError();
  auto message = std::make_unique<SystemErrorLogMessage>(
      location.file, location.line, kLogFATAL, code);
  message->stream() << "Check failed: " << condition << ". ";
  return message;
}

CheckStatement::~CheckStatement() {
  LogLevel level = message_->level();
  message_.reset();
  // ~LogMessage has ended the process already; this keeps the promise even
  // if it ever did not.
  if (level == kLogFATAL) ImmediateCrash();
}

}  // namespace base
