/*
 * Checks logging as Windows programs meet it: most tests run a child program in its own process
 * and judge what it left behind. The child can thus crash, use up its memory or start with logging
 * unconfigured without touching the test program. RunChild starts it and undoes the text mode of
 * its standard error; Lines and IsChildLine then take that text, the debug strings or a log file
 * apart. The in-process tests at the end call logging directly, and one of them configures it for
 * the whole test program.
 */
#include "base/windows_support.h"
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <string>
#include <vector>

#include "base/files/temporary_folder_for_test.h"
#include "base/immediate_crash_for_test.h"
#include "base/log/logging.h"
#include "base/runtime/out_of_memory.h"
#include "base/test/child_process_win_for_test.h"
#include "base/test/process_win_for_test.h"
#include "base/text/utf.h"

namespace base {
namespace {

namespace fs = std::filesystem;
using testing::IsEmpty;

using test::ChildRun;
using test::ExceptionSeen;

// Returns a path argument, quoted.
std::string Quoted(const fs::path& path) {
  // Quotes keep a path with spaces together as one argument. Nothing is escaped, so the path must
  // not end in a backslash, which would take the closing quote as text under the usual argument
  // rules.
  std::string quoted = "\"";
  quoted += path.string();
  quoted += '"';
  return quoted;
}

// The child's descriptor 2 is in the C run time's default text mode, so
// each line feed reaches the pipe as CR LF. Returns the text as logging
// produced it; every line feed must have come with its CR and nothing else
// may have changed.
std::string FromTextMode(const std::string& written) {
  std::string text;
  for (size_t i = 0; i < written.size(); ++i) {
    // The look-ahead needs the bounds test because a CR may be the last character. For "a\r\r\n"
    // the first CR is reported as bare and kept, and the pair after it becomes one line feed.
    if (written[i] == '\r' && i + 1 < written.size() &&
        written[i + 1] == '\n') {
      text.push_back('\n');
      ++i;
      continue;
    }
    // EXPECT rather than ASSERT, since ASSERT works only in functions returning void; the stray
    // character is still copied so that later comparisons show it.
    EXPECT_FALSE(written[i] == '\n' || written[i] == '\r')
        << "bare line break at " << i << " in " << written;
    text.push_back(written[i]);
  }
  return text;
}

// One run of log_child (beside this test program) with `arguments`,
// through the test runner: under a debugger (DEBUG_ONLY_THIS_PROCESS) it
// collects every debug string and exception and passes every exception but
// the loader's breakpoint back. A run that Wine failed to create or run is
// run once more; a fault of logging's own shows in both runs.
ChildRun RunChild(const std::string& arguments, bool under_debugger,
                  const fs::path& current_directory = {}) {
  // The program path is quoted here, while callers quote paths inside `arguments` themselves. Each
  // char is widened on its own, so `arguments` has to be ASCII.
  ChildRun run = test::RunChild(
      {.command_text = L"\"" + test::BesideTestProgram(L"log_child.exe") +
                       L"\" " +
                       std::wstring(arguments.begin(), arguments.end()),
       .current_directory = current_directory.wstring(),
       .under_debugger = under_debugger});
  run.standard_error = FromTextMode(run.standard_error);
  // Logging sends its lines as narrow texts with their NUL.
  EXPECT_FALSE(run.debug_strings_wide);
  EXPECT_TRUE(run.debug_strings_terminated);
  return run;
}

// Returns whether `line` is a complete line of log_child: a real local time,
// then "LEVEL:file:line] text" and one line feed.
testing::AssertionResult IsChildLine(const std::string& line,
                                     const std::string& level,
                                     const std::string& text) {
  // Matches, for example, "[0314/092653.589:INFO:base/log/log_child_win_for_test.cc:12] info
  // line\n". Groups 1 to 5 are month, day, hour, minute and second, 7 is the level, 8 the line
  // number and 9 the text. The pattern is static because compiling a std::regex is slow and this
  // runs for many lines.
  static const std::regex kShape(
      R"(\[(\d\d)(\d\d)/(\d\d)(\d\d)(\d\d)\.(\d\d\d):([A-Z0-9]+):)"
      R"(base/log/log_child_win_for_test\.cc:(\d+)\] ([^\n]*)\n)");
  std::smatch parts;
  // regex_match has to cover the whole string, so a second line or anything before the bracket
  // fails too.
  if (!std::regex_match(line, parts, kShape)) {
    return testing::AssertionFailure() << "not a log line: " << line;
  }
  int month = std::stoi(parts[1]);
  int day = std::stoi(parts[2]);
  // Only the ranges are checked, so 0230 would pass as a date. Second 60 is allowed for a leap
  // second.
  if (month < 1 || month > 12 || day < 1 || day > 31 ||
      std::stoi(parts[3]) > 23 || std::stoi(parts[4]) > 59 ||
      std::stoi(parts[5]) > 60) {
    return testing::AssertionFailure() << "not a time: " << line;
  }
  if (parts[7] != level || parts[9] != text) {
    return testing::AssertionFailure() << "unexpected line: " << line;
  }
  return testing::AssertionSuccess();
}

// Splits a text into its lines, each with its line feed.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    // A last piece without a line feed is kept as it is: "a\nb" gives "a\n" and "b", and an empty
    // text gives no lines. Joining the result gives the text back.
    end = end == std::string::npos ? text.size() : end + 1;
    lines.push_back(text.substr(start, end - start));
    start = end;
  }
  return lines;
}

// Reads in binary mode, so a CR in the file stays visible and makes IsChildLine fail. A file that
// cannot be opened reads as an empty string.
std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// GoogleTest builds a new fixture for each test, so each test has its own folder object and the
// log files of one do not meet those of another.
class LoggingWinTest : public testing::Test {
 protected:
  const TemporaryFolder folder_{"orvex_logging_win_test_"};
};

// In these tests the number after the command selects the destinations: 1 goes with a log file, 2
// with the debug stream, 6 with the debug stream and standard error, and 0 names none.
TEST_F(LoggingWinTest, DebugStreamCarriesEachLineExactly) {
  ChildRun run = RunChild("lines 2", /*under_debugger=*/true);
  EXPECT_EQ(run.exit_code, 0u);
  ASSERT_EQ(run.debug_strings.size(), 3u);
  EXPECT_TRUE(IsChildLine(run.debug_strings[0], "INFO", "info line"));
  EXPECT_TRUE(IsChildLine(run.debug_strings[1], "WARNING", "warning line"));
  EXPECT_TRUE(IsChildLine(run.debug_strings[2], "ERROR", "error line 42"));
  for (size_t i = 0; i < run.debug_strings.size(); ++i) {
    // The reported length counts the closing NUL, hence one more than the characters.
    EXPECT_EQ(run.debug_string_lengths[i], run.debug_strings[i].size() + 1);
  }
  // The launcher's settings: even an ERROR goes to the debugger only.
  EXPECT_EQ(run.standard_error, "");
  EXPECT_THAT(run.exceptions, IsEmpty());
}

TEST_F(LoggingWinTest, ProxySettingsWriteTheSameBytesToStandardError) {
  ChildRun run = RunChild("lines 6", /*under_debugger=*/true);
  EXPECT_EQ(run.exit_code, 0u);
  ASSERT_EQ(run.debug_strings.size(), 3u);
  // RunChild has already turned CR LF back into line feeds, so the two can be compared directly.
  // They must agree down to the milliseconds of the time stamp.
  EXPECT_EQ(Lines(run.standard_error), run.debug_strings);
}

TEST_F(LoggingWinTest, WithoutOtherDestinationsErrorsGoToStandardError) {
  ChildRun run = RunChild("lines 0", /*under_debugger=*/true);
  EXPECT_THAT(run.debug_strings, IsEmpty());
  // With no destination the INFO and WARNING lines vanish and only the ERROR line is left.
  ASSERT_EQ(Lines(run.standard_error).size(), 1u);
  EXPECT_TRUE(IsChildLine(run.standard_error, "ERROR", "error line 42"));

  const fs::path log = folder_.path() / "routes.log";
  // With only a file chosen, the ERROR line goes to the file and to standard error alike, while
  // the two lesser lines stay in the file.
  run = RunChild("file 1 " + Quoted(log) + " 1", /*under_debugger=*/true);
  EXPECT_EQ(run.exit_code, 0u);
  EXPECT_THAT(run.debug_strings, IsEmpty());
  std::vector<std::string> file_lines = Lines(ReadFile(log));
  ASSERT_EQ(file_lines.size(), 3u);
  EXPECT_TRUE(IsChildLine(file_lines[0], "INFO", "info line"));
  EXPECT_TRUE(IsChildLine(file_lines[1], "WARNING", "warning line"));
  EXPECT_EQ(run.standard_error, file_lines[2]);
}

TEST_F(LoggingWinTest, VerboseSwitchesComeFromTheCommandLine) {
  struct Case {
    const char* switches;
    std::vector<std::string> verbose_texts;
  };
  // "2x" is not a whole number and turns nothing on. A module pattern may name the file without
  // its extension or its path, with either kind of slash and with "*". The last case shows that a
  // matching pattern overrides --v even when its level is lower.
  const Case cases[] = {
      {"", {}},
      {"--v=1", {"verbose one"}},
      {"--v=2", {"verbose one", "verbose two"}},
      {"--v=2x", {}},
      {"--vmodule=log_child_win_for_test=1", {"verbose one"}},
      {"--vmodule=other=2,log_child*=2", {"verbose one", "verbose two"}},
      {"--vmodule=base\\log\\*=1", {"verbose one"}},
      {"--vmodule=base/*=0 --v=2", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.switches);
    ChildRun run = RunChild(std::string("lines 2 ") + c.switches, true);
    std::vector<std::string> verbose;
    for (const std::string& line : run.debug_strings) {
      if (line.find(":VERBOSE") == std::string::npos) continue;
      // Cuts the text out between "] " and the line feed. As it comes from the line itself,
      // IsChildLine below really tests the time, file and level; the text is compared after the
      // loop.
      std::string text = line.substr(line.find("] ") + 2);
      text.pop_back();
      // The level follows from the position: the first verbose line must be VERBOSE1 and the next
      // VERBOSE2.
      std::string level = verbose.empty() ? "VERBOSE1" : "VERBOSE2";
      EXPECT_TRUE(IsChildLine(line, level, text));
      verbose.push_back(text);
    }
    EXPECT_EQ(verbose, c.verbose_texts);
  }
}

TEST_F(LoggingWinTest, LogFileAppendsOrStartsOver) {
  const fs::path log = folder_.path() / "kept.log";
  // The temporary stream closes at the end of this statement, before the child opens the file.
  std::ofstream(log, std::ios::binary) << "earlier\n";
  const std::string arguments = "file 1 " + Quoted(log);
  ASSERT_EQ(RunChild(arguments + " 1", false).exit_code, 0u);
  std::vector<std::string> lines = Lines(ReadFile(log));
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ(lines[0], "earlier\n");
  EXPECT_TRUE(IsChildLine(lines[3], "ERROR", "error line 42"));

  // The last argument 1 appends and 0 starts over: one earlier line plus three gives 4, another
  // run gives 7, and starting over leaves 3.
  ASSERT_EQ(RunChild(arguments + " 1", false).exit_code, 0u);
  EXPECT_EQ(Lines(ReadFile(log)).size(), 7u);

  ASSERT_EQ(RunChild(arguments + " 0", false).exit_code, 0u);
  lines = Lines(ReadFile(log));
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_TRUE(IsChildLine(lines[0], "INFO", "info line"));
}

TEST_F(LoggingWinTest, LogFileFallsBackToTheCurrentDirectory) {
  // The folder "missing" is never created, so the log file cannot be opened there. The child's
  // current directory is the test folder, which is where the fallback must appear.
  const fs::path unreachable = folder_.path() / "missing" / "x.log";
  ChildRun run =
      RunChild("file 1 " + Quoted(unreachable) + " 1", false, folder_.path());
  EXPECT_EQ(run.exit_code, 0u);
  EXPECT_FALSE(fs::exists(unreachable));
  std::vector<std::string> lines =
      Lines(ReadFile(folder_.path() / "debug.log"));
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_TRUE(IsChildLine(lines[1], "WARNING", "warning line"));

  // With the fallback blocked too, configuration reports the failure and
  // the lines reach the file nowhere.
  fs::remove(folder_.path() / "debug.log");
  // A directory of that name keeps a file from being opened in its place.
  fs::create_directory(folder_.path() / "debug.log");
  run = RunChild("file 1 " + Quoted(unreachable) + " 1", false, folder_.path());
  EXPECT_EQ(run.exit_code, 1u);
  // The whole of standard error must be this one line, so no other message may accompany the
  // failure.
  EXPECT_TRUE(IsChildLine(run.standard_error, "ERROR", "error line 42"));
}

TEST_F(LoggingWinTest, UnconfiguredLoggingWritesBesideTheExecutable) {
  const fs::path log = fs::path(test::BesideTestProgram(L"debug.log"));
  // This path lies beside the programs rather than in the test's own folder. A file left from an
  // earlier run would add lines to the text compared below.
  fs::remove(log);
  ChildRun run = RunChild("unconfigured", false, folder_.path());
  EXPECT_EQ(run.exit_code, 0u);
  std::string text = ReadFile(log);
  fs::remove(log);
  EXPECT_TRUE(IsChildLine(text, "ERROR", "before configuration"));
  EXPECT_EQ(run.standard_error, text);
  // The child ran in the test folder, so a default path taken from the current directory would
  // have shown up here.
  EXPECT_FALSE(fs::exists(folder_.path() / "debug.log"));
}

TEST_F(LoggingWinTest, FatalWritesItsLineThenEndsWithABreakpoint) {
  ChildRun run = RunChild("fatal 6", /*under_debugger=*/false);
  EXPECT_EQ(run.exit_code, kImmediateCrashWindowsExitCode);
  EXPECT_TRUE(IsChildLine(run.standard_error, "FATAL", "fatal line"));

  run = RunChild("fatal 2", /*under_debugger=*/true);
  ASSERT_EQ(run.debug_strings.size(), 1u);
  EXPECT_TRUE(IsChildLine(run.debug_strings[0], "FATAL", "fatal line"));
  // The first recorded exception is the crash itself; the loader's breakpoint is not in the list,
  // as the runs without any exception show.
  ASSERT_FALSE(run.exceptions.empty());
  EXPECT_EQ(run.exceptions[0].code, static_cast<DWORD>(EXCEPTION_BREAKPOINT));
  EXPECT_TRUE(run.exceptions[0].first_chance);
  EXPECT_EQ(run.exit_code, kImmediateCrashWindowsExitCode);
}

TEST_F(LoggingWinTest, SystemErrorCheckEndsWithTheErrorText) {
  ChildRun run = RunChild("system-error-check 6", false);
  EXPECT_EQ(run.exit_code, kImmediateCrashWindowsExitCode);
  // The expected message is asked of the system, so it holds in any system language. The literal
  // "(0x6)" below pins the code separately, as both sides use SystemErrorToText.
  const std::string suffix =
      "] Check failed: . : " + SystemErrorToText(6) + "\n";
  EXPECT_TRUE(run.standard_error.ends_with(suffix)) << run.standard_error;
  EXPECT_TRUE(run.standard_error.ends_with("(0x6)\n"));
  EXPECT_TRUE(IsChildLine(run.standard_error, "FATAL",
                          "Check failed: . : " + SystemErrorToText(6)));
}

TEST_F(LoggingWinTest, ExhaustedMemoryRaisesItsException) {
  ChildRun run = RunChild("out-of-memory", false);
  EXPECT_EQ(run.exit_code, kOutOfMemoryExceptionCode);

  run = RunChild("out-of-memory", true);
  ASSERT_FALSE(run.exceptions.empty());
  const ExceptionSeen& raised = run.exceptions[0];
  EXPECT_EQ(raised.code, kOutOfMemoryExceptionCode);
  EXPECT_EQ(raised.flags, static_cast<DWORD>(EXCEPTION_NONCONTINUABLE));
  ASSERT_EQ(raised.arguments.size(), 3u);
  // This figure has its top bit set and differs from its lower half, so a size cut to a narrower
  // type would show.
  EXPECT_EQ(raised.arguments[0], SIZE_MAX / 2 + 12345);
  MEMORYSTATUSEX status = {};
  // GlobalMemoryStatusEx fails unless the structure's size is filled in first.
  status.dwLength = sizeof(status);
  ASSERT_TRUE(::GlobalMemoryStatusEx(&status));
  // A figure too large for a pointer is given as all ones (a 32-bit program
  // on a machine with more than 4 GiB of page file), never cut to its low
  // half.
  const auto as_argument = [](DWORDLONG figure) {
    // In a 32-bit program 6 GiB (0x180000000) becomes 0xFFFFFFFF, where a plain cast would give
    // 0x80000000.
    return figure > ~ULONG_PTR{0} ? ~ULONG_PTR{0}
                                  : static_cast<ULONG_PTR>(figure);
  };
  EXPECT_EQ(raised.arguments[1], as_argument(status.ullTotalPageFile));
  // The available amount moves between two readings, but not by much.
  const ULONG_PTR parent_available = as_argument(status.ullAvailPageFile);
  // The values are unsigned, so the smaller is taken from the larger; the other way round would
  // wrap to a huge drift. The limit below is 1 GiB.
  const ULONG_PTR drift = raised.arguments[2] > parent_available
                              ? raised.arguments[2] - parent_available
                              : parent_available - raised.arguments[2];
  const ULONG_PTR kAllowed = ULONG_PTR{1} << 30;
  EXPECT_LT(drift, kAllowed)
      << raised.arguments[2] << " vs " << parent_available;
  EXPECT_EQ(run.exit_code, kOutOfMemoryExceptionCode);
}

TEST(LoggingWinInProcessTest, SystemErrorTextOfKnownAndUnknownCodes) {
  std::string denied = SystemErrorToText(ERROR_ACCESS_DENIED);
  EXPECT_THAT(denied, testing::EndsWith(" (0x5)"));
  EXPECT_THAT(denied, testing::HasSubstr("denied"));
  // System messages usually end in a line break, which would split a log line. Nor may its removal
  // leave doubled spaces before the code.
  EXPECT_EQ(denied.find_first_of("\r\n"), std::string::npos);
  EXPECT_NE(denied.front(), ' ');
  EXPECT_EQ(denied.find("  "), std::string::npos);

  // 0x13D is ERROR_MR_MID_NOT_FOUND, the reason the lookup failed; the code asked for comes last.
  EXPECT_EQ(SystemErrorToText(0x2A2A2A2A),
            "Error (0x13D) while retrieving error. (0x2A2A2A2A)");
}

TEST(LoggingWinInProcessTest, MessagesKeepLastErrorAndErrno) {
  LoggingSettings settings;
  settings.destinations = kLogToDebugStream;
  EXPECT_TRUE(ConfigureLogging(settings));
  ::SetLastError(1234);
  errno = 33;
  LOG(ERROR) << "x";
  EXPECT_EQ(::GetLastError(), 1234u);
  EXPECT_EQ(errno, 33);
  // Neither value is set again, so both must survive two messages. The code passed here must not
  // become the thread's last error either.
  LOG_SYSTEM_ERROR(ERROR, ERROR_FILE_NOT_FOUND) << "y";
  EXPECT_EQ(::GetLastError(), 1234u);
  EXPECT_EQ(errno, 33);
}

TEST(LoggingWinInProcessTest, DefaultLogFileIsBesideTheExecutable) {
  wchar_t path[MAX_PATH];
  DWORD length = ::GetModuleFileNameW(nullptr, path, MAX_PATH);
  ASSERT_GT(length, 0u);
  std::wstring expected(path, length);
  // Keeps everything up to and including the last backslash: "C:\a\t.exe" becomes "C:\a\" and then
  // "C:\a\debug.log".
  expected.resize(expected.rfind(L'\\') + 1);
  expected += L"debug.log";
  EXPECT_EQ(WideToUtf8(DefaultLogFilePath()),
            WideToUtf8(std::u16string(expected.begin(), expected.end())));
}

}  // namespace
}  // namespace base
