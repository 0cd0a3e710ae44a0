/*
 * Drives the check macros end to end and compares what reaches standard error, the crash keys and
 * the dump hook. Non-fatal sites run in process: the fixture installs a hook that copies the crash
 * keys into g_dumps, and the test compares that snapshot and the captured line with expected text.
 * Fatal sites run inside a crash assertion and are matched by their output. A fixed local time
 * makes the log prefix predictable, and constants built from __LINE__ supply the line numbers.
 */
#include "base/log/check.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "base/immediate_crash_for_test.h"
#include "base/log/dump_without_crashing.h"
#include "base/log/logging_internal.h"
#include "base/log/recording_crash_key_sink_for_test.h"
#include "base/log/stderr_capture_for_test.h"

namespace base {
namespace {

using testing::HasSubstr;

// Runs during static initialisation, before a test can use a key. A key looks for the sink once,
// on first use; if it finds none, its slot stays null and later values are dropped.
const bool kSinkInstalled = (TestCrashKeySink(), true);

LocalTime FixedTime() { return LocalTime{1, 2, 3, 4, 5, 6}; }

// What the crash keys held while a dump was being written.
std::vector<std::map<std::string, std::string>> g_dumps;

// Runs inside DumpWithoutCrashing, while the scoped keys are still set. A key without a value is
// left out of the map, so comparing whole maps also catches a key that should not have been set.
void RecordDump() {
  RecordingCrashKeySink& sink = TestCrashKeySink();
  std::map<std::string, std::string> keys;
  for (const char* name :
       {"Logging-DUMP_WILL_BE_CHECK_MESSAGE", "Logging-NOTREACHED_MESSAGE",
        "Logging-FATAL_MILESTONE", "DumpWithoutCrashing-file",
        "DumpWithoutCrashing-line"}) {
    if (auto value = sink.Value(name)) keys[name] = *value;
  }
  g_dumps.push_back(keys);
}

void LogToStandardError() {
  SetLocalTimeSourceForTesting(&FixedTime);
  LoggingSettings settings;
  settings.destinations = kLogToStandardError;
  EXPECT_TRUE(ConfigureLogging(settings));
}

// The dump throttle is process-wide and is not reset here, so a site that has dumped in one test
// stays throttled in the next.
class CheckTest : public testing::Test {
 protected:
  void SetUp() override {
    LogToStandardError();
    SetDumpHook(&RecordDump);
    g_dumps.clear();
    TestCrashKeySink().TakeEvents();
  }
  void TearDown() override {
    SetDumpHook(nullptr);
    SetLocalTimeSourceForTesting(nullptr);
  }
};

std::string Prefix(const char* level, int line) {
  return "[0102/030405.006:" + std::string(level) +
         ":base/log/check_test.cc:" + std::to_string(line) + "] ";
}

// Each site below is written on one line, so `line` is that of the check.
struct NonFatalCase {
  int line;
  void (*run)();
  const char* text;
  const char* message_key;
  // Null when the check has no milestone; the milestone key must then be absent from the dump.
  const char* milestone;
};

// clang-format off
const int kPlainLine = __LINE__ + 1;
void PlainCheck() { LOGGED_CHECK_UNTIL(1 + 1 == 3, 3) << "more " << 7; }
// The constant is __LINE__ + 1, so the function must stay on the very next line, with not even a
// comment between them.
const int kPlainLateLine = __LINE__ + 1;
void PlainCheckLate() { LOGGED_CHECK_UNTIL(false, 138); }
const int kFalseLine = __LINE__ + 1;
void FalseCheck() { LOGGED_CHECK_FALSE_UNTIL(138) << "why"; }
const int kNotReachedLine = __LINE__ + 1;
void NotReached() { NOTREACHED_REPORT() << "here"; }
// clang-format on

TEST_F(CheckTest, NonFatalChecksWriteAnErrorLineAndDumpOnce) {
  // Milestone 3 is the lowest that only reports. The two "Check failed: false. " sites differ in
  // their key: a plain check on `false` uses the plain key, the false check the not-reached one.
  const NonFatalCase cases[] = {
      {kPlainLine, &PlainCheck, "Check failed: 1 + 1 == 3. more 7",
       "Logging-DUMP_WILL_BE_CHECK_MESSAGE", "3"},
      {kPlainLateLine, &PlainCheckLate, "Check failed: false. ",
       "Logging-DUMP_WILL_BE_CHECK_MESSAGE", "138"},
      {kFalseLine, &FalseCheck, "Check failed: false. why",
       "Logging-NOTREACHED_MESSAGE", "138"},
      {kNotReachedLine, &NotReached, "NOTREACHED hit. here",
       "Logging-NOTREACHED_MESSAGE", nullptr},
  };
  for (const NonFatalCase& c : cases) {
    SCOPED_TRACE(c.text);
    g_dumps.clear();
    TestCrashKeySink().TakeEvents();
    StderrCapture capture;
    c.run();
    // A second failure at the same site within 30 days takes no dump.
    c.run();
    std::string line = Prefix("ERROR", c.line) + c.text + "\n";
    // Both runs write the line, because the throttle holds back the dump and not the message.
    EXPECT_EQ(capture.Finish(), line + line);

    ASSERT_EQ(g_dumps.size(), 1u);
    // The message key holds the base name and no trailing newline, since ~CheckMessage formats it
    // before ~LogMessage adds one. The dump's file key keeps the whole path.
    std::map<std::string, std::string> expected = {
        {c.message_key,
         "check_test.cc:" + std::to_string(c.line) + ": " + c.text},
        {"DumpWithoutCrashing-file", "base/log/check_test.cc"},
        {"DumpWithoutCrashing-line", std::to_string(c.line)},
    };
    if (c.milestone) expected["Logging-FATAL_MILESTONE"] = c.milestone;
    EXPECT_EQ(g_dumps[0], expected);

    // Everything set for the dump is cleared again; a not-reached report
    // never touches the milestone key.
    RecordingCrashKeySink& sink = TestCrashKeySink();
    for (const auto& [name, value] : expected) {
      EXPECT_EQ(sink.Value(name), std::nullopt) << name;
    }
    for (const std::string& event : sink.TakeEvents()) {
      if (!c.milestone) {
        EXPECT_THAT(event, testing::Not(HasSubstr("FATAL_MILESTONE")));
      }
    }
  }
}

TEST_F(CheckTest, PassingChecksDoNothing) {
  StderrCapture capture;
  int evaluated = 0;
  // `<<` binds tighter than the `&` in the macro, so the streamed operands belong to the branch
  // not taken and ++evaluated does not run.
  LOGGED_CHECK(1 + 1 == 2) << ++evaluated;
  LOGGED_CHECK_UNTIL(true, 138) << ++evaluated;
  SYSTEM_ERROR_CHECK(true) << ++evaluated;
  EXPECT_EQ(evaluated, 0);
  EXPECT_EQ(capture.Finish(), "");
  EXPECT_TRUE(g_dumps.empty());
}

TEST_F(CheckTest, MilestoneDecidesTheLevel) {
  struct Case {
    int32_t milestone;
    LogLevel level;
  };
  const Case cases[] = {{-1, kLogFATAL},       {0, kLogFATAL}, {1, kLogFATAL},
                        {2, kLogFATAL},        {3, kLogERROR}, {138, kLogERROR},
                        {INT32_MIN, kLogFATAL}};
  for (const Case& c : cases) {
    EXPECT_EQ(CheckLevelForMilestone(c.milestone), c.level) << c.milestone;
  }
  // Declared before `message`, so it is destroyed after it and still captures the line that the
  // message writes on destruction.
  StderrCapture capture;
  SourceLocation here = FROM_HERE;
  auto message = MakeCheckMessage("c", 138, here);
  EXPECT_EQ(message->level(), kLogERROR);
  // The downcast is valid because MakeCheckMessage creates a CheckMessage behind the base pointer.
  EXPECT_EQ(static_cast<CheckMessage*>(message.get())->location().code_address,
            here.code_address);
  EXPECT_EQ(MakeNotReachedMessage(here)->level(), kLogERROR);
}

// clang-format off
const int kFatalLine = __LINE__ + 1;
void FatalCheck(int32_t milestone) { LOGGED_CHECK_UNTIL(2 < 1, milestone) << "x"; }
// clang-format on

TEST(CheckDeathTest, FatalChecksWriteTheLineAndEnd) {
  for (int32_t milestone : {-1, 0, 2}) {
    std::string expected;
    // The milestone key is set before the line, and only with a milestone.
    if (milestone != -1) {
      expected += "[Logging-FATAL_MILESTONE=" + std::to_string(milestone) + "]";
    }
    std::string text = "Check failed: 2 < 1. x";
    // ~LogMessage appends the newline before it sets LOG_FATAL, so the value ends in one, which
    // the echo shows as a backslash and an n. ~CheckMessage runs before ~LogMessage, which puts
    // the milestone key first.
    expected += "[LOG_FATAL=check_test.cc:" + std::to_string(kFatalLine) +
                ": " + text + "\\n]";
    expected += Prefix("FATAL", kFatalLine) + text + "\n";
    EXPECT_IMMEDIATE_CRASH(
        {
          LogToStandardError();
          TestCrashKeySink().set_echo(true);
          FatalCheck(milestone);
        },
        testing::Eq(expected));
  }
}

// clang-format off
const int kSystemErrorLine = __LINE__ + 1;
void SystemErrorCheckFailed() { SYSTEM_ERROR_CHECK_FAILED(); }
bool FailWithError(uint32_t code) {
  // Sets the error while the condition is being evaluated, just before the failed check reads it.
  internal::SetLastSystemError(code);
  return false;
}
const int kSystemErrorConditionLine = __LINE__ + 1;
void SystemErrorCheck() { SYSTEM_ERROR_CHECK(FailWithError(6)) << "more"; }
// clang-format on

TEST(CheckDeathTest, SystemErrorChecksEndWithTheErrorText) {
  // The empty condition gives "Check failed: . ", and the destructor then adds ": " and the error
  // text. Text streamed by the caller therefore lands before the error, as "more: " does below.
  EXPECT_IMMEDIATE_CRASH(
      {
        LogToStandardError();
        internal::SetLastSystemError(6);
        SystemErrorCheckFailed();
      },
      testing::Eq(Prefix("FATAL", kSystemErrorLine) +
                  "Check failed: . : " + SystemErrorToText(6) + "\n"));
  // The error is read before the message exists.
  EXPECT_IMMEDIATE_CRASH(
      {
        LogToStandardError();
        SystemErrorCheck();
      },
      testing::Eq(Prefix("FATAL", kSystemErrorConditionLine) +
                  "Check failed: FailWithError(6). more: " +
                  SystemErrorToText(6) + "\n"));
  // The words before the code come from the system; the suffix is the part fixed here, with 6
  // written in hexadecimal without leading zeros.
  EXPECT_THAT(SystemErrorToText(6), testing::EndsWith(" (0x6)"));
}

TEST(CheckDeathTest, LoggedCheckWithoutMilestoneIsFatal) {
  EXPECT_IMMEDIATE_CRASH(
      {
        LogToStandardError();
        LOGGED_CHECK(false);
      },
      HasSubstr(":FATAL:base/log/check_test.cc:"));
}

}  // namespace
}  // namespace base
