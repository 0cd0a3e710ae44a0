/*
 * Drives the logging code through real files and captured standard error, and can compare exact
 * text because a fixed clock stands in for the system's. Logging state is process-wide, so the
 * fixture tests configure what they need first and the teardown moves the state off the test's
 * directory. Some tests use the statement macros, which check the level before a message exists;
 * others build a LogMessage directly, which skips that check and reaches the destructor's routing.
 * Prefix and error-text functions are called with plain values and need no configuration. Several
 * expectations are computed from `__LINE__`, so the distance between a statement and its check
 * matters.
 */
#include "base/log/logging.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cerrno>
#include <climits>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "base/files/temporary_folder_for_test.h"
#include "base/immediate_crash_for_test.h"
#include "base/log/logging_internal.h"
#include "base/log/stderr_capture_for_test.h"
#include "base/text/utf.h"

namespace base {
namespace {

namespace fs = std::filesystem;

// Six different values make a swapped field visible: they print as "0102/030405.006", month and
// day first, then the time padded to two digits and the milliseconds to three.
LocalTime FixedTime() { return LocalTime{1, 2, 3, 4, 5, 6}; }

// A file that does not exist reads as an empty string, which the routing test relies on for rows
// that must not write one. Binary mode keeps the line feeds as they are on disk.
std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// The temporary stream is closed at the end of the statement, so the text is on disk before
// logging opens the same path.
void WriteFile(const fs::path& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

std::u16string Wide(const fs::path& path) { return path.u16string(); }

// Each test gets its own directory and a fixed clock; every test configures
// the logging state it needs.
class LoggingTest : public testing::Test {
 protected:
  void SetUp() override { SetLocalTimeSourceForTesting(&FixedTime); }
  void TearDown() override {
    // Release the log file before its directory goes.
    LoggingSettings settings;
    settings.destinations = 0;
    EXPECT_TRUE(ConfigureLogging(settings));
    // Configuring a path replaces the open file, so this moves the state to a file outside
    // `folder_`. `folder_` is a member and is destroyed only after TearDown, when its log must no
    // longer be held open.
    LoggingSettings to_other_file;
    to_other_file.destinations = kLogToFile;
    to_other_file.log_file_path =
        Wide(fs::temp_directory_path() / "orvex_logging_test_last.log");
    EXPECT_TRUE(ConfigureLogging(to_other_file));
    // Turns the file destination off again, so that the next test does not start with lines going
    // to the shared file.
    settings.destinations = 0;
    EXPECT_TRUE(ConfigureLogging(settings));
    SetLocalTimeSourceForTesting(nullptr);
  }

  // Configures the file destination (plus `extra`) at `path`.
  bool LogToFile(
      const fs::path& path,
      OldLogAction old_log_action = OldLogAction::kAppendToOldLogFile,
      uint32_t extra = 0) {
    // Returns the result of ConfigureLogging unchanged, because some tests expect the failure. The
    // file bit is set even when `extra` is 0, and `path` must not be empty: the file bit without a
    // path or handle ends the process.
    LoggingSettings settings;
    settings.destinations = kLogToFile | extra;
    settings.log_file_path = Wide(path);
    settings.old_log_action = old_log_action;
    return ConfigureLogging(settings);
  }

  const TemporaryFolder folder_{"orvex_logging_test_"};
};

TEST(LogPrefixTest, LevelsTimeAndPosition) {
  struct Case {
    LocalTime time;
    LogLevel level;
    const char* file;
    int line;
    const char* expected;
  };
  // Covers padding (50 ms prints as ".050"), an empty file name (two colons in a row), and levels
  // above FATAL, which print as UNKNOWN. INT32_MIN is the edge for verbose names: its magnitude,
  // 2147483648, does not fit in an int32_t, so the level cannot simply be negated in its own type.
  const Case cases[] = {
      {{1, 2, 3, 4, 5, 6},
       kLogINFO,
       "a.cc",
       7,
       "[0102/030405.006:INFO:a.cc:7] "},
      {{12, 31, 23, 59, 59, 999},
       kLogWARNING,
       "b\\c",
       0,
       "[1231/235959.999:WARNING:b\\c:0] "},
      {{10, 1, 0, 0, 0, 50},
       kLogERROR,
       "x",
       -5,
       "[1001/000000.050:ERROR:x:-5] "},
      {{1, 1, 1, 1, 1, 1},
       kLogFATAL,
       "",
       2147483647,
       "[0101/010101.001:FATAL::2147483647] "},
      {{1, 1, 1, 1, 1, 1}, 4, "f", 1, "[0101/010101.001:UNKNOWN:f:1] "},
      {{1, 1, 1, 1, 1, 1}, 7, "f", 1, "[0101/010101.001:UNKNOWN:f:1] "},
      {{1, 1, 1, 1, 1, 1}, -1, "f", 1, "[0101/010101.001:VERBOSE1:f:1] "},
      {{1, 1, 1, 1, 1, 1}, -3, "f", 1, "[0101/010101.001:VERBOSE3:f:1] "},
      {{1, 1, 1, 1, 1, 1},
       INT32_MIN,
       "f",
       1,
       "[0101/010101.001:VERBOSE2147483648:f:1] "},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(FormatLogPrefix(c.time, c.level, c.file, c.line), c.expected);
  }
}

TEST_F(LoggingTest, LineIsPrefixTextAndOneLineFeed) {
  const fs::path log = folder_.path() / "lines.log";
  ASSERT_TRUE(LogToFile(log));
  // A leading "." costs the name six characters whatever they are. "..\..\" is exactly six, while
  // "./ab" and ".." are shorter and end up empty, giving "::" or ":INFO::" before the line number.
  // The level -2 row still reaches the file since no macro checks the level.
  struct Case {
    const char* file;
    LogLevel level;
    const char* expected;
  };
  // Files written relative to a build directory lose their "..\..\".
  const Case cases[] = {
      {"..\\..\\base\\win\\windows_version", kLogERROR,
       "[0102/030405.006:ERROR:base\\win\\windows_version:42] text 5 -3 x\n"},
      {"base/log/logging.cc", kLogWARNING,
       "[0102/030405.006:WARNING:base/log/logging.cc:42] text 5 -3 x\n"},
      {"./ab", kLogINFO, "[0102/030405.006:INFO::42] text 5 -3 x\n"},
      {"..", -2, "[0102/030405.006:VERBOSE2::42] text 5 -3 x\n"},
  };
  std::string expected;
  for (const Case& c : cases) {
    // The temporary message dies at the semicolon, and its destructor writes the line; the file is
    // therefore complete when it is read after the loop, although logging still has it open.
    LogMessage(c.file, 42, c.level).stream()
        << "text " << 5 << ' ' << -3L << " x";
    expected += c.expected;
  }
  EXPECT_EQ(ReadFile(log), expected);
}

TEST_F(LoggingTest, MessageStartIsWhereTheCallersTextBegins) {
  ASSERT_TRUE(LogToFile(folder_.path() / "start.log"));
  LogMessage message("..\\..\\base\\x", 9, kLogINFO);
  message.stream() << "hello";
  // The message is still alive here, so its text has no closing line feed yet; the destructor adds
  // that.
  const std::string& text = message.stream().str();
  EXPECT_EQ(text.substr(0, message.message_start()),
            "[0102/030405.006:INFO:base\\x:9] ");
  EXPECT_EQ(text.substr(message.message_start()), "hello");
  EXPECT_STREQ(message.file(), "base\\x");
  // The crash key drops the directory as well as the prefix, treating the backslash as a
  // separator: "base\x" becomes "x".
  EXPECT_EQ(message.FormatForCrashKey(), "x:9: hello");
}

TEST_F(LoggingTest, DestinationsChooseWhereEachLevelGoes) {
  struct Case {
    uint32_t destinations;
    LogLevel level;
    bool to_standard_error;
    bool to_file;
  };
  // ERROR and above go to standard error on their own only while no bit other than the file bit is
  // set. With 0 or kLogToFile they appear there; with kLogToDebugStream alone they do not. Level 7
  // behaves like ERROR because the comparison is by "at least", not by name.
  const Case cases[] = {
      {kLogToFile, kLogINFO, false, true},
      {kLogToFile, kLogWARNING, false, true},
      {kLogToFile, kLogERROR, true, true},
      {kLogToFile, 7, true, true},
      {0, kLogINFO, false, false},
      {0, kLogWARNING, false, false},
      {0, kLogERROR, true, false},
      {kLogToDebugStream, kLogERROR, false, false},
      {kLogToDebugStream, kLogINFO, false, false},
      {kLogToDebugStream | kLogToStandardError, kLogINFO, true, false},
      {kLogToDebugStream | kLogToStandardError, kLogERROR, true, false},
      {kLogToStandardError, -1, true, false},
      {kLogToFile | kLogToStandardError, kLogINFO, true, true},
      // An unknown bit is still "another destination".
      {kLogToFile | 8, kLogERROR, false, true},
  };
  int case_number = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message()
                 << "destinations " << c.destinations << " level " << c.level);
    // A fresh file each time: the open one cannot be removed on Windows.
    const fs::path log =
        folder_.path() / ("routes" + std::to_string(case_number++) + ".log");
    LoggingSettings settings;
    settings.destinations = c.destinations;
    // The path is given in each row, but only rows with the file bit create the file; elsewhere
    // ReadFile finds nothing and returns "".
    settings.log_file_path = Wide(log);
    ASSERT_TRUE(ConfigureLogging(settings));
    StderrCapture capture;
    LogMessage(__FILE__, __LINE__, c.level).stream() << "routed";
    std::string standard_error = capture.Finish();
    EXPECT_EQ(standard_error.find("routed\n") != std::string::npos,
              c.to_standard_error)
        << standard_error;
    EXPECT_EQ(ReadFile(log).find("routed\n") != std::string::npos, c.to_file);
  }
}

TEST_F(LoggingTest, IsLevelEnabledNeedsADestinationBelowError) {
  struct Case {
    uint32_t destinations;
    bool verbose, info, warning, error, fatal;
  };
  const Case cases[] = {
      {0, false, false, false, true, true},
      {1, false, true, true, true, true},
      {2, false, true, true, true, true},
      {6, false, true, true, true, true},
  };
  // The verbose column below holds only at a minimum level of 0, so a "v" switch on the test's own
  // command line would stop the test here.
  ASSERT_EQ(GetMinLogLevel(), 0);
  for (const Case& c : cases) {
    LoggingSettings settings;
    settings.destinations = c.destinations;
    // Needed for the row with destinations 1, where the file bit without a path would end the
    // process.
    settings.log_file_path = Wide(folder_.path() / "enabled.log");
    EXPECT_TRUE(ConfigureLogging(settings));
    SCOPED_TRACE(c.destinations);
    EXPECT_EQ(IsLevelEnabled(-1), c.verbose);
    EXPECT_EQ(IsLevelEnabled(kLogINFO), c.info);
    EXPECT_EQ(IsLevelEnabled(kLogWARNING), c.warning);
    EXPECT_EQ(IsLevelEnabled(kLogERROR), c.error);
    EXPECT_EQ(IsLevelEnabled(kLogFATAL), c.fatal);
  }
}

int g_evaluations = 0;
// Returns the new count, so the logged text also shows which evaluation produced it.
int Evaluate() { return ++g_evaluations; }

TEST_F(LoggingTest, StatementsEvaluateNothingWhenDisabled) {
  LoggingSettings settings;
  settings.destinations = 0;
  EXPECT_TRUE(ConfigureLogging(settings));
  // Starts from 0 so that the texts "evaluated 1" and "evaluated 2" also hold when the test is
  // repeated in one process.
  g_evaluations = 0;
  StderrCapture capture;
  LOG(INFO) << Evaluate();
  LOG(WARNING) << Evaluate();
  // ERROR is enabled even with no destination, so only the false condition keeps the operand from
  // running.
  LOG_IF(ERROR, false) << Evaluate();
  // Without "v" or "vmodule" the verbose level is 0.
  VLOG(1) << Evaluate();
  EXPECT_EQ(g_evaluations, 0);
  LOG(ERROR) << "evaluated " << Evaluate();
  LOG_IF(ERROR, true) << "evaluated " << Evaluate();
  // Two active statements give exactly two, so an operand is evaluated once and not again when the
  // line is written.
  EXPECT_EQ(g_evaluations, 2);
  std::string standard_error = capture.Finish();
  EXPECT_NE(standard_error.find("] evaluated 1\n"), std::string::npos);
  EXPECT_NE(standard_error.find("] evaluated 2\n"), std::string::npos);
}

TEST_F(LoggingTest, AppendsUnlessAskedToDeleteTheOldFile) {
  const fs::path log = folder_.path() / "kept.log";
  WriteFile(log, "earlier\n");
  ASSERT_TRUE(LogToFile(log, OldLogAction::kAppendToOldLogFile));
  // The check below computes this statement's line as `__LINE__ - 3`, counted from the line where
  // `__LINE__` stands. Adding or removing a line between them breaks the expectation.
  LOG(INFO) << "appended";
  EXPECT_EQ(ReadFile(log),
            "earlier\n[0102/030405.006:INFO:base/log/logging_test.cc:" +
                std::to_string(__LINE__ - 3) + "] appended\n");

  // Names the path that is already open, so the earlier file has to be given up and deleted before
  // a new one starts. The exact comparison shows that both older lines are gone.
  ASSERT_TRUE(LogToFile(log, OldLogAction::kDeleteOldLogFile));
  LOG(INFO) << "fresh";
  EXPECT_EQ(ReadFile(log), "[0102/030405.006:INFO:base/log/logging_test.cc:" +
                               std::to_string(__LINE__ - 2) + "] fresh\n");
}

TEST_F(LoggingTest, FallsBackToTheCurrentDirectory) {
  const fs::path saved = fs::current_path();
  // The fallback "debug.log" is relative to the current directory, so this makes it land in the
  // test's own folder.
  fs::current_path(folder_.path());
  const fs::path unreachable = folder_.path() / "missing" / "dir" / "x.log";
  // Succeeds although the path's parent directories do not exist: opening the fallback counts as
  // success.
  EXPECT_TRUE(LogToFile(unreachable));
  LOG(WARNING) << "fallback";
  fs::current_path(saved);
  EXPECT_FALSE(fs::exists(unreachable));
  EXPECT_NE(ReadFile(folder_.path() / "debug.log").find("] fallback\n"),
            std::string::npos);
}

TEST_F(LoggingTest, ReportsFailureWhenNeitherPlaceCanBeOpened) {
  const fs::path saved = fs::current_path();
  fs::current_path(folder_.path());
  // A directory where the fallback file would be.
  fs::create_directory(folder_.path() / "debug.log");
  EXPECT_FALSE(LogToFile(folder_.path() / "missing" / "x.log"));
  // A failed configuration leaves the file destination on, so this call tries both places again
  // and fails again.
  EXPECT_FALSE(OpenLogFile());
  // Once the obstacle is gone, the next message opens the file itself.
  fs::remove(folder_.path() / "debug.log");
  // Still enabled, since the file bit survived the failure. The configured path remains
  // unreachable, so the message opens "debug.log", and it must do so before the current directory
  // is restored.
  LOG(INFO) << "later";
  fs::current_path(saved);
  EXPECT_NE(ReadFile(folder_.path() / "debug.log").find("] later\n"),
            std::string::npos);
}

TEST_F(LoggingTest, AdoptsAHandedOverFileAndReplacesItLater) {
  const fs::path handed = folder_.path() / "handed.log";
  const fs::path named = folder_.path() / "named.log";
  PlatformFile file = internal::OpenFileForAppend(Wide(handed));
  ASSERT_NE(file, kNoPlatformFile);
  LoggingSettings settings;
  settings.destinations = kLogToFile;
  // Ownership passes to the logging state with the successful call, so the test does not close
  // `file`. No path is set, because giving both ends the process.
  settings.log_file_handle = file;
  ASSERT_TRUE(ConfigureLogging(settings));
  LOG(INFO) << "to handle";

  // A later configuration with a path takes over the file destination.
  ASSERT_TRUE(LogToFile(named));
  LOG(INFO) << "to name";
  EXPECT_NE(ReadFile(handed).find("] to handle\n"), std::string::npos);
  EXPECT_EQ(ReadFile(handed).find("to name"), std::string::npos);
  EXPECT_NE(ReadFile(named).find("] to name\n"), std::string::npos);
}

TEST_F(LoggingTest, WithoutTheFileBitNothingElseIsLookedAt) {
  LoggingSettings settings;
  settings.destinations = kLogToStandardError;
  settings.log_file_path = Wide(folder_.path() / "ignored.log");
  settings.old_log_action = OldLogAction::kDeleteOldLogFile;
  EXPECT_TRUE(ConfigureLogging(settings));
  LOG(INFO) << "x";
  EXPECT_FALSE(fs::exists(folder_.path() / "ignored.log"));
}

// The pattern "^$" expects the child to print nothing: the process ends without writing a message.
// The first case gives neither path nor handle, the second gives both.
TEST(LoggingDeathTest, FileBitNeedsExactlyOneOfPathAndHandle) {
  EXPECT_IMMEDIATE_CRASH(
      {
        LoggingSettings settings;
        settings.destinations = kLogToFile;
        (void)ConfigureLogging(settings);  // Ends the process.
      },
      "^$");
  EXPECT_IMMEDIATE_CRASH(
      {
        LoggingSettings settings;
        settings.destinations = kLogToFile;
        settings.log_file_path = u"x.log";
        settings.log_file_handle = internal::OpenFileForAppend(
            Wide(fs::temp_directory_path() / "orvex_both.log"));
        (void)ConfigureLogging(settings);  // Ends the process.
      },
      "^$");
}

// Must stay directly above WriteFatal: the value is the number of the next line, where the LOG
// statement stands, and the fatal test expects it in the output.
const int kFatalLine = __LINE__ + 1;
void WriteFatal() { LOG(FATAL) << "the end " << 1; }

TEST(LoggingDeathTest, FatalWritesItsLineThenEnds) {
  EXPECT_IMMEDIATE_CRASH(
      {
        SetLocalTimeSourceForTesting(&FixedTime);
        LoggingSettings settings;
        settings.destinations = kLogToStandardError;
        // Only the child's end and output count here.
        (void)ConfigureLogging(settings);
        WriteFatal();
      },
      testing::Eq("[0102/030405.006:FATAL:base/log/logging_test.cc:" +
                  std::to_string(kFatalLine) + "] the end 1\n"));
}

// Sets errno and the last system error to distinct values (on the host
// they are one and the same, so errno's value wins there).
void SetErrorState() {
  // Goes first because off Windows this call writes errno too. In the other order errno would be
  // left at 1234 there and the check for 33 would fail.
  internal::SetLastSystemError(1234);
  errno = 33;
}

void ExpectErrorState() {
#if defined(_WIN32)
  // Checked only on Windows, where the two values are separate; elsewhere the last system error is
  // errno and would read 33.
  EXPECT_EQ(internal::GetLastSystemError(), 1234u);
#endif
  EXPECT_EQ(errno, 33);
}

TEST_F(LoggingTest, MessagesKeepErrnoAndTheLastError) {
  LoggingSettings settings;
  settings.destinations = kLogToStandardError;
  EXPECT_TRUE(ConfigureLogging(settings));
  StderrCapture capture;
  SetErrorState();
  {
    LogMessage message(__FILE__, __LINE__, kLogINFO);
    // The prefix leaves the caller's values for its own text.
    ExpectErrorState();
    message.stream() << "kept";
  }
  // The destructor has written the line by now, so this covers the output calls as well as the
  // prefix.
  ExpectErrorState();
  SetErrorState();
  LOG_SYSTEM_ERROR(WARNING, 2) << "kept too";
  ExpectErrorState();
  std::string standard_error = capture.Finish();
  // The expected text comes from SystemErrorToText because the system's wording for code 2 differs
  // between platforms. That call follows the last state check, so it may change errno freely.
  EXPECT_NE(standard_error.find("] kept too: " + SystemErrorToText(2) + "\n"),
            std::string::npos)
      << standard_error;
}

TEST(SystemErrorTextTest, CollapsesWhiteSpace) {
  struct Case {
    std::u16string_view formatted;
    std::u16string_view expected;
  };
  // A run of white space becomes one space unless it holds a line break, in which case the whole
  // run goes: "a \n b" gives "ab", and two sentences split by "\r\n" are joined without a space.
  // The no-break space and the ideographic space count as white space, so the two together become
  // one plain space.
  const Case cases[] = {
      {u"Access is denied.\r\n", u"Access is denied."},
      {u"  \t lead and trail \t ", u"lead and trail"},
      {u"one  \t two", u"one two"},
      {u"Line one.\r\nLine two.", u"Line one.Line two."},
      {u"a \n b", u"ab"},
      {u"a\u00A0\u3000b", u"a b"},
      {u"\r\n\r\n", u""},
      {u"", u""},
      {u"x", u"x"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(CollapseWhitespace(c.formatted), c.expected)
        << WideToUtf8(c.formatted);
  }
}

TEST(SystemErrorTextTest, AppendsTheCodeOrExplainsTheFailure) {
  const std::u16string denied = u"Access is denied.\r\n";
  const std::u16string accented = u"Fehler \u00e4  ok \r\n";
  // The code is printed in upper-case hexadecimal without padding, so 5 gives "(0x5)".
  EXPECT_EQ(ComposeSystemErrorText(5, &denied, 0), "Access is denied. (0x5)");
  EXPECT_EQ(ComposeSystemErrorText(0xDEADBEEF, &accented, 0),
            "Fehler \xC3\xA4 ok (0xDEADBEEF)");
  // A null text selects the failure wording, which names the formatting error first and the
  // original code last; 317 is 0x13D. The last case shows that null alone decides this, even when
  // both numbers are 0.
  EXPECT_EQ(ComposeSystemErrorText(0x2A2A2A2A, nullptr, 317),
            "Error (0x13D) while retrieving error. (0x2A2A2A2A)");
  EXPECT_EQ(ComposeSystemErrorText(0, nullptr, 0),
            "Error (0x0) while retrieving error. (0x0)");
}

}  // namespace
}  // namespace base
