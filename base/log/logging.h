#ifndef BASE_LOG_LOGGING_H_
#define BASE_LOG_LOGGING_H_

// Process-wide logging: the settings that choose where lines go, the message
// object that builds one line per log statement, and the statement macros.
//
//   LOG(ERROR) << "could not open " << path;
//   VLOG(2) << "details";
//
// A line reads "[MMDD/hhmmss.mmm:LEVEL:file:line] text\n".

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "base/log/log_stream.h"

namespace base {

// A message level. Negative levels are verbose levels (-2 is "VERBOSE2").
using LogLevel = int32_t;
inline constexpr LogLevel kLogINFO = 0;
inline constexpr LogLevel kLogWARNING = 1;
inline constexpr LogLevel kLogERROR = 2;
inline constexpr LogLevel kLogFATAL = 3;

// Bits of LoggingSettings::destinations.
enum LogDestination : uint32_t {
  kLogToFile = 1,
  kLogToDebugStream = 2,
  kLogToStandardError = 4,
};

// An open file of the platform: a Windows HANDLE, or a POSIX descriptor.
#if defined(_WIN32)
using PlatformFile = void*;
inline const PlatformFile kNoPlatformFile = nullptr;
#else
using PlatformFile = int;
inline constexpr PlatformFile kNoPlatformFile = -1;
#endif

// What ConfigureLogging does with a file that already exists at the log
// file path.
enum class OldLogAction : uint32_t {
  kDeleteOldLogFile = 0,
  kAppendToOldLogFile = 1,
};

// What ConfigureLogging applies; read during the call and not kept.
struct LoggingSettings {
  // LogDestination bits.
  uint32_t destinations = kLogToFile;
  // Path of the log file; empty when none is given.
  std::u16string log_file_path;
  OldLogAction old_log_action = OldLogAction::kAppendToOldLogFile;
  // An open file handed over for logging; owned by the logging state once
  // ConfigureLogging took it. Must not be given together with a path.
  PlatformFile log_file_handle = kNoPlatformFile;
};

// Applies `settings` to the process-wide logging state, reads the "v" and
// "vmodule" switches of the process command line (the first configuration
// that has them wins) and installs the reporter of Windows versions that the
// release table cannot place. Returns false only when the log file cannot be
// opened.
// The file bit with neither a path nor a handle, or with both, ends the
// process at once.
[[nodiscard]] bool ConfigureLogging(const LoggingSettings& settings);

// Returns true when a message of `level` would be built: the level is at
// least the minimum level and either some destination is set or the level
// is ERROR or above.
bool IsLevelEnabled(LogLevel level);

// Returns the minimum level that a message must have to be built (0 unless
// the "v" switch lowered it).
LogLevel GetMinLogLevel();

// Returns the verbose level that applies to the source file `file`, a
// literal of `size` bytes including its terminating zero. A verbose
// statement of level n is active when n is at most the result.
int GetVerboseLevel(const char* file, size_t size);

// Returns the directory of the running executable followed by "debug.log";
// the log file used when a file is to be written but none was configured.
std::u16string DefaultLogFilePath();

// Returns true when a log file is open for writing, opening it first when
// the file destination is on. Falls back to "debug.log" in the current
// directory when the configured (or default) file cannot be opened.
[[nodiscard]] bool OpenLogFile();

// Returns the text of the Windows system error `code` as UTF-8, with its
// white space collapsed and " (0x<hex>)" appended.
std::string SystemErrorToText(uint32_t code);

// Keeps errno and the thread's last-error value across a scope: saves both
// and sets both to 0 on creation, restores both on destruction.
class PreservedErrorState {
 public:
  PreservedErrorState();
  PreservedErrorState(const PreservedErrorState&) = delete;
  PreservedErrorState& operator=(const PreservedErrorState&) = delete;
  ~PreservedErrorState();

 private:
  int saved_errno_;
  uint32_t saved_last_error_;
};

// One log line under construction. The constructor writes the prefix; the
// caller streams its text into stream(); the destructor writes the finished
// line to the destinations, and a FATAL message then ends the process.
class LogMessage {
 public:
  // `file` is not copied and must outlive the message. A file that starts
  // with "." loses its first six characters (a "..\..\" prefix).
  LogMessage(const char* file, int line, LogLevel level);
  LogMessage(const LogMessage&) = delete;
  LogMessage& operator=(const LogMessage&) = delete;
  virtual ~LogMessage();

  LogStream& stream() { return stream_; }
  LogLevel level() const { return level_; }
  const char* file() const { return file_; }
  int line() const { return line_; }
  // Returns the offset in the stream's text where the caller's text begins.
  size_t message_start() const { return message_start_; }

  // Returns "<base name of file>:<line>: <text after the prefix>", the value
  // that crash keys and the fatal report carry.
  std::string FormatForCrashKey() const;

 private:
  LogLevel level_;
  LogStream stream_;
  size_t message_start_ = 0;
  const char* file_;
  int line_;
};

// A LogMessage that ends in ": " and the text of a system error code.
class SystemErrorLogMessage : public LogMessage {
 public:
  // `code` is normally GetLastError taken before anything else was done.
  SystemErrorLogMessage(const char* file, int line, LogLevel level,
                        uint32_t code);
  ~SystemErrorLogMessage() override;

 private:
  uint32_t code_;
};

// Makes the statement macros below expressions of type void.
struct LogVoidify {
  void operator&(LogStream&) {}
};

// The broken-down local time that starts every line.
struct LocalTime {
  int month = 0;
  int day = 0;
  int hour = 0;
  int minute = 0;
  int second = 0;
  int milliseconds = 0;
};
using LocalTimeSource = LocalTime (*)();

// Replaces the clock of the line prefix; null restores the system's.
void SetLocalTimeSourceForTesting(LocalTimeSource source);

// Returns the prefix of a line: "[", the time, ":", the level name, ":",
// `file` (already shortened), ":", `line`, "] ".
std::string FormatLogPrefix(const LocalTime& time, LogLevel level,
                            std::string_view file, int line);

// Returns the name of `level` in a line ("INFO", "VERBOSE2", "UNKNOWN").
std::string LogLevelName(LogLevel level);

// Returns the system's message text for `code` with the white space
// collapsed and " (0x<hex>)" appended; `formatted` is the system's text, or
// null when formatting failed with `format_error`.
std::string ComposeSystemErrorText(uint32_t code,
                                   const std::u16string* formatted,
                                   uint32_t format_error);

// Returns `text` without leading and trailing white space, without any run
// of white space that holds a line break, and with every other run made one
// space.
std::u16string CollapseWhitespace(std::u16string_view text);

}  // namespace base

// Builds a message only when its level is enabled; the streamed operands are
// not evaluated otherwise. `severity` is INFO, WARNING, ERROR or FATAL.
// Unparenthesized on purpose: the caller's `<<` must bind to the stream
// before `&` and `?:` apply.
// NOLINTBEGIN(bugprone-macro-parentheses)
#define BASE_LAZY_LOG_STREAM(message, condition) \
  !(condition) ? (void)0 : ::base::LogVoidify() & (message).stream()
// NOLINTEND(bugprone-macro-parentheses)

// Each macro pastes `severity` itself: an argument handed on to another
// macro would be expanded first, and Windows headers define ERROR.
#define LOG_IS_ON(severity) (::base::IsLevelEnabled(::base::kLog##severity))

#define LOG(severity)                                                 \
  BASE_LAZY_LOG_STREAM(                                               \
      ::base::LogMessage(__FILE__, __LINE__, ::base::kLog##severity), \
      ::base::IsLevelEnabled(::base::kLog##severity))

#define LOG_IF(severity, condition)                                   \
  BASE_LAZY_LOG_STREAM(                                               \
      ::base::LogMessage(__FILE__, __LINE__, ::base::kLog##severity), \
      ::base::IsLevelEnabled(::base::kLog##severity) && (condition))

// A log statement that ends in ": " and the text of `code`.
#define LOG_SYSTEM_ERROR(severity, code)                             \
  BASE_LAZY_LOG_STREAM(                                              \
      ::base::SystemErrorLogMessage(__FILE__, __LINE__,              \
                                    ::base::kLog##severity, (code)), \
      ::base::IsLevelEnabled(::base::kLog##severity))

// A verbose statement of level `verbose_level` (1, 2, ...), active when the
// "v" or "vmodule" switches allow that level for this source file.
#define VLOG_IS_ON(verbose_level) \
  ((verbose_level) <= ::base::GetVerboseLevel(__FILE__, sizeof(__FILE__)))

#define VLOG(verbose_level)                                     \
  BASE_LAZY_LOG_STREAM(                                         \
      ::base::LogMessage(__FILE__, __LINE__, -(verbose_level)), \
      VLOG_IS_ON(verbose_level))

#endif  // BASE_LOG_LOGGING_H_
