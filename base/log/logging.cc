#include "base/log/logging.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>

#include "base/cmdline/process_command_line.h"
#include "base/compiler_specific.h"
#include "base/files/file_path.h"
#include "base/files/file_util.h"
#include "base/immediate_crash.h"
#include "base/log/crash_key.h"
#include "base/log/logging_internal.h"
#include "base/log/verbose_settings.h"
#include "base/log/windows_version_report.h"
#include "base/text/copy_bounded.h"
#include "base/text/trim.h"
#include "base/text/utf.h"

namespace base {
namespace {

// Process-wide logging state. Configuration happens before any other thread
// exists, so only the verbose settings need an atomic publication. The file
// name and handle are never released: messages may be written until the
// very end of the process.
uint32_t g_destinations = kLogToFile;
std::u16string* g_log_file_name = nullptr;
PlatformFile g_log_file = kNoPlatformFile;
int32_t g_min_log_level = 0;
std::atomic<VerboseSettings*> g_verbose_settings{nullptr};
bool g_fatal_in_progress = false;
std::atomic<LocalTimeSource> g_time_source{nullptr};

constexpr std::u16string_view kDebugLogName = u"debug.log";

LocalTime CurrentLocalTime() {
  LocalTimeSource source = g_time_source.load(std::memory_order_relaxed);
  return source ? source() : internal::SystemLocalTime();
}

void AppendTwoDigits(std::string& text, int value) {
  text.push_back(static_cast<char>('0' + value / 10 % 10));
  text.push_back(static_cast<char>('0' + value % 10));
}

// Returns the part of `file` after its last slash or backslash.
std::string_view BaseNameOf(std::string_view file) {
  size_t separator = file.find_last_of("\\/");
  return separator == std::string_view::npos ? file
                                             : file.substr(separator + 1);
}

void ReadVerboseSwitches() {
  if (!HasProcessCommandLine()) return;
  const CommandLine& command_line = ProcessCommandLine();
  if (!command_line.ContainsSwitch("v") &&
      !command_line.ContainsSwitch("vmodule")) {
    return;
  }
  auto* settings =
      new VerboseSettings(command_line.SwitchValueAscii("vmodule"),
                          command_line.SwitchValueAscii("v"), g_min_log_level);
  VerboseSettings* none = nullptr;
  if (g_verbose_settings.compare_exchange_strong(none, settings,
                                                 std::memory_order_acq_rel)) {
    // Only the published settings may change the minimum level, so that a
    // later configuration's "v" cannot count when its "vmodule" does not.
    settings->ApplyMinimumLevel();
  } else {
    delete settings;
  }
}

}  // namespace

bool ConfigureLogging(const LoggingSettings& settings) {
  ReadVerboseSwitches();
  SetUnsupportedVersionReporter(&internal::WriteUnsupportedVersionReport);
  g_destinations = settings.destinations;
  if (!(g_destinations & kLogToFile)) return true;

  // A new configuration replaces the file. The file bit stays as the new
  // settings ask: they name the file that follows.
  if (g_log_file != kNoPlatformFile) {
    internal::CloseFile(g_log_file);
    g_log_file = kNoPlatformFile;
  }

  if (settings.log_file_handle != kNoPlatformFile) {
    CHECK(settings.log_file_path.empty());
    g_log_file = settings.log_file_handle;
    return true;
  }

  CHECK(!settings.log_file_path.empty());
  if (!g_log_file_name) g_log_file_name = new std::u16string();
  *g_log_file_name = settings.log_file_path;
  if (settings.old_log_action == OldLogAction::kDeleteOldLogFile)
    internal::DeleteFileAt(*g_log_file_name);
  return OpenLogFile();
}

bool IsLevelEnabled(LogLevel level) {
  return level >= g_min_log_level &&
         (g_destinations != 0 || level >= kLogERROR);
}

LogLevel GetMinLogLevel() { return g_min_log_level; }

int GetVerboseLevel(const char* file, size_t size) {
  std::string_view file_text(file, size > 0 ? size - 1 : 0);
  if (const VerboseSettings* settings =
          g_verbose_settings.load(std::memory_order_acquire)) {
    return settings->GetVerboseLevel(file_text);
  }
  int64_t level = -static_cast<int64_t>(g_min_log_level);
  return static_cast<int>(std::clamp<int64_t>(level, -1, INT32_MAX));
}

std::u16string DefaultLogFilePath() {
  FilePath executable;
  std::u16string path;
  if (QueryExecutablePath(executable)) path = executable.value();
  size_t separator = path.rfind(internal::kPathSeparator);
  path.resize(separator == std::u16string::npos ? 0 : separator + 1);
  path.append(kDebugLogName);
  return path;
}

bool OpenLogFile() {
  if (g_log_file != kNoPlatformFile) return true;
  if (!g_log_file_name)
    g_log_file_name = new std::u16string(DefaultLogFilePath());
  if (!(g_destinations & kLogToFile)) return true;

  g_log_file = internal::OpenFileForAppend(*g_log_file_name);
  if (g_log_file != kNoPlatformFile) return true;

  // The executable's directory is often not writable; try where we run.
  FilePath directory;
  if (!QueryCurrentDirectory(directory)) return false;
  *g_log_file_name = directory.value();
  if (g_log_file_name->empty() ||
      g_log_file_name->back() != internal::kPathSeparator) {
    g_log_file_name->push_back(internal::kPathSeparator);
  }
  g_log_file_name->append(kDebugLogName);
  g_log_file = internal::OpenFileForAppend(*g_log_file_name);
  return g_log_file != kNoPlatformFile;
}

PreservedErrorState::PreservedErrorState()
    : saved_errno_(errno), saved_last_error_(internal::GetLastSystemError()) {
  internal::SetLastSystemError(0);
  errno = 0;
}

PreservedErrorState::~PreservedErrorState() {
  internal::SetLastSystemError(saved_last_error_);
  errno = saved_errno_;
}

std::string LogLevelName(LogLevel level) {
  switch (level) {
    case kLogINFO:
      return "INFO";
    case kLogWARNING:
      return "WARNING";
    case kLogERROR:
      return "ERROR";
    case kLogFATAL:
      return "FATAL";
  }
  if (level > kLogFATAL) return "UNKNOWN";
  return "VERBOSE" + std::to_string(-static_cast<int64_t>(level));
}

std::string FormatLogPrefix(const LocalTime& time, LogLevel level,
                            std::string_view file, int line) {
  std::string prefix = "[";
  AppendTwoDigits(prefix, time.month);
  AppendTwoDigits(prefix, time.day);
  prefix.push_back('/');
  AppendTwoDigits(prefix, time.hour);
  AppendTwoDigits(prefix, time.minute);
  AppendTwoDigits(prefix, time.second);
  prefix.push_back('.');
  prefix.push_back(static_cast<char>('0' + time.milliseconds / 100 % 10));
  AppendTwoDigits(prefix, time.milliseconds % 100);
  prefix.push_back(':');
  prefix.append(LogLevelName(level));
  prefix.push_back(':');
  prefix.append(file);
  prefix.push_back(':');
  prefix.append(std::to_string(line));
  prefix.append("] ");
  return prefix;
}

void SetLocalTimeSourceForTesting(LocalTimeSource source) {
  g_time_source.store(source, std::memory_order_relaxed);
}

LogMessage::LogMessage(const char* file, int line, LogLevel level)
    : level_(level), file_(file ? file : ""), line_(line) {
  PreservedErrorState preserved;
  // Literals written relative to a build directory begin with "..\..\".
  if (file_[0] == '.') file_ += std::min<size_t>(6, std::strlen(file_));
  stream_ << FormatLogPrefix(CurrentLocalTime(), level_, file_, line_);
  message_start_ = stream_.size();
}

std::string LogMessage::FormatForCrashKey() const {
  std::string text(BaseNameOf(file_));
  text.push_back(':');
  text.append(std::to_string(line_));
  text.append(": ");
  text.append(std::string_view(stream_.str()).substr(message_start_));
  return text;
}

LogMessage::~LogMessage() {
  PreservedErrorState preserved;
  stream_ << '\n';
  const std::string& text = stream_.str();

  if (level_ == kLogFATAL && !g_fatal_in_progress) {
    // The flag keeps a FATAL raised while setting the key from recursing.
    g_fatal_in_progress = true;
    LogFatalCrashKey().Set(FormatForCrashKey());
    g_fatal_in_progress = false;
  }

  if (g_destinations & kLogToDebugStream) {
    internal::WriteToDebugStream(text.c_str());
  }
  // Errors must be seen somewhere even when only a file (or nothing) was
  // chosen.
  if ((g_destinations & kLogToStandardError) ||
      ((g_destinations & ~uint32_t{kLogToFile}) == 0 && level_ >= kLogERROR)) {
    internal::WriteToStandardError(text);
  }
  if ((g_destinations & kLogToFile) && OpenLogFile() &&
      g_log_file != kNoPlatformFile) {
    internal::WriteToFile(g_log_file, text);
  }

  if (level_ == kLogFATAL) {
    // Keep the line on the stack, where a crash dump shows it.
    char line_copy[1024];
    CopyBounded(line_copy, text.c_str(), sizeof(line_copy));
    KeepInMemory(line_copy);
    ImmediateCrash();
  }
}

SystemErrorLogMessage::SystemErrorLogMessage(const char* file, int line,
                                             LogLevel level, uint32_t code)
    : LogMessage(file, line, level), code_(code) {}

SystemErrorLogMessage::~SystemErrorLogMessage() {
  PreservedErrorState preserved;
  stream() << ": " << SystemErrorToText(code_);
}

std::u16string CollapseWhitespace(std::u16string_view text) {
  std::u16string result;
  result.reserve(text.size());
  bool in_run = false;
  bool run_has_line_break = false;
  for (char16_t unit : text) {
    if (kWideWhitespace.find(unit) != std::u16string_view::npos) {
      in_run = true;
      if (unit == u'\r' || unit == u'\n') run_has_line_break = true;
      continue;
    }
    // A run between two words becomes one space, unless it broke the line;
    // a leading run (nothing written yet) disappears.
    if (in_run && !run_has_line_break && !result.empty())
      result.push_back(u' ');
    in_run = false;
    run_has_line_break = false;
    result.push_back(unit);
  }
  return result;
}

// Appends " (0x" and `code` in upper-case hexadecimal digits without leading
// zeros, then ")". Written by hand: the C library's formatter would bring
// its whole floating-point machinery into the programs.
void AppendCodeInParentheses(std::string& text, uint32_t code) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  char digits[8];
  size_t count = 0;
  do {
    digits[count++] = kDigits[code & 0xF];
    code >>= 4;
  } while (code != 0);
  text.append(" (0x");
  while (count > 0) text.push_back(digits[--count]);
  text.push_back(')');
}

std::string ComposeSystemErrorText(uint32_t code,
                                   const std::u16string* formatted,
                                   uint32_t format_error) {
  if (!formatted) {
    std::string text = "Error";
    AppendCodeInParentheses(text, format_error);
    text.append(" while retrieving error.");
    AppendCodeInParentheses(text, code);
    return text;
  }
  std::string text = WideToUtf8(CollapseWhitespace(*formatted));
  AppendCodeInParentheses(text, code);
  return text;
}

std::string SystemErrorToText(uint32_t code) {
  std::u16string formatted;
  uint32_t format_error = 0;
  if (!internal::FormatSystemMessage(code, formatted, format_error)) {
    return ComposeSystemErrorText(code, nullptr, format_error);
  }
  return ComposeSystemErrorText(code, &formatted, 0);
}

}  // namespace base
