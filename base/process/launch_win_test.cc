// clang-format off
#include "base/windows_support.h"  // First: tlhelp32.h needs it.
#include <tlhelp32.h>
// clang-format on
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/cmdline/command_line.h"
#include "base/immediate_crash_for_test.h"
#include "base/log/logging.h"
#include "base/process/launch.h"
#include "base/process/launch_system_calls.h"
#include "base/test/child_process_win_for_test.h"
#include "base/test/process_win_for_test.h"
#include "base/win/windows_version.h"

namespace base {
namespace {

using test::BesideTestProgram;

// Bounds the tests' own waits for a child. They compare the result with WAIT_OBJECT_0, so a child
// that hangs makes the test fail instead of blocking it. Launches with wait_for_exit wait inside
// the launch without a limit, and this value does not apply to them.
const DWORD kChildTimeoutMilliseconds = test::SafetyLimitMs();

// LaunchProcess where the test expects a child to start. Under heavy load
// Wine now and then fails a process creation that succeeds when tried
// again, so a failed start is tried once more through the tests' one retry
// policy, with a line that says so; a launch that the code gets wrong fails
// both times and the test with it.
template <typename Command>
Process LaunchExpectingAChild(const Command& command,
                              const LaunchOptions& options) {
  // Declared outside the attempt so that the process of the successful try outlives the lambda. A
  // later attempt simply assigns over the invalid process left by the earlier one.
  Process process;
  std::string trouble;
  if (!test::RetryUnderLoad(
          "launching the test child",
          [&](std::string& attempt_trouble) {
            process = LaunchProcess(command, options);
            if (process.IsValid()) return true;
            attempt_trouble = "LaunchProcess failed (last error " +
                              std::to_string(::GetLastError()) + ")";
            return false;
          },
          trouble)) {
    // A non-fatal failure, because gtest's fatal assertions cannot be used in a function that
    // returns a value. The caller still gets the invalid process, so it has to check IsValid()
    // before it uses the handle.
    ADD_FAILURE() << trouble;
  }
  return process;
}

// What the child program saw, from its report file.
struct Report {
  // Keyed by the text before the first "=" of a report line, without the "env" and "handle" lines.
  // Tests mostly read it with at(), which throws on a missing key, so an empty report cannot pass
  // for an empty value.
  std::map<std::wstring, std::wstring> fields;
  std::vector<std::wstring> environment;
  // One entry per --handle argument, in the order of the arguments, such as "1c4:1" or "1c4:0".
  // The last character is therefore the answer, and the index tells which handle was asked about.
  std::vector<std::wstring> handles;
};

std::u16string Utf16(const std::wstring& text) {
  return std::u16string(AsUtf16View(text.c_str(), text.size()));
}

// Adds quotes and escapes nothing, so `text` must hold no quote of its own and must not end in a
// backslash, which would escape the closing quote when the child splits its command line.
std::wstring Quoted(const std::wstring& text) { return L"\"" + text + L"\""; }

// Returns the texts of an environment block.
std::vector<std::wstring> EnvironmentTexts(std::u16string_view block) {
  // For "A=1", NUL, "B=2", NUL, NUL the first pass finds the end at 3 and drops 4 units, the
  // second does the same, and the empty text then in front stops the loop. A block without that
  // closing empty text stops when nothing is left. Each text must carry its own closing NUL, since
  // the step to the next one relies on finding it.
  std::vector<std::wstring> texts;
  while (!block.empty() && block.front() != u'\0') {
    const size_t end = block.find(u'\0');
    const std::u16string_view text = block.substr(0, end);
    // The temporary string gives AsWide a NUL-terminated text and lives until the end of this
    // statement, long enough for emplace_back to make its own copy.
    texts.emplace_back(AsWide(std::u16string(text).c_str()));
    block.remove_prefix(end + 1);
  }
  return texts;
}

// Returns true for the variables that Wine's loader adds to every process.
bool AddedByWine(const std::wstring& text) {
  // Cut at the first "=". An entry that starts with "=", as Windows uses for the current directory
  // of a drive, gets an empty name here and so is not taken for one of Wine's.
  const std::wstring name = text.substr(0, text.find(L'='));
  return name.rfind(L"WINE", 0) == 0 || name == L"SystemDrive" ||
         name == L"SystemRoot";
}

// Returns the child's environment texts, sorted, without what Wine added
// beyond `expected`. (The order of a new process's variables is the
// system's business, and Wine sorts them.)
std::vector<std::wstring> Comparable(
    std::vector<std::wstring> texts,
    const std::vector<std::wstring>& expected) {
  // Compares name and value together. A Wine variable that `expected` lists with the same value
  // stays. One with another value is dropped, and the comparison then fails because the expected
  // text is missing, so a wrong value does not slip through.
  std::erase_if(texts, [&](const std::wstring& text) {
    return AddedByWine(text) &&
           std::find(expected.begin(), expected.end(), text) == expected.end();
  });
  std::sort(texts.begin(), texts.end());
  return texts;
}

// Takes a copy, so the caller's list keeps its order. It puts the expected side into the same
// order that Comparable gives the child's side.
std::vector<std::wstring> Sorted(std::vector<std::wstring> texts) {
  std::sort(texts.begin(), texts.end());
  return texts;
}

std::vector<std::wstring> OwnEnvironment() {
  wchar_t* own = ::GetEnvironmentStringsW();
  // Ends as the offset of the closing empty text. For "A=1", NUL, "B=2", NUL, NUL it goes 0, 4, 8,
  // and the view below takes 8 + 1 = 9 units so that the closing NUL is included.
  size_t length = 0;
  while (own[length] != L'\0') length += wcslen(own + length) + 1;
  // The texts are copied out here, before the block they lie in is given back to the system.
  std::vector<std::wstring> texts =
      EnvironmentTexts(AsUtf16View(own, length + 1));
  ::FreeEnvironmentStringsW(own);
  return texts;
}

// Gives each test a scratch directory, a report path and a marker variable in its own environment.
// The usual path is ChildCommand, a launch, a wait for the child to end, then ReadReport. Tests
// that launch more than once delete the old report in between, so that a stale one is not read as
// the new child's.
class LaunchTest : public testing::Test {
 protected:
  void SetUp() override {
    wchar_t temp[MAX_PATH];
    ::GetTempPathW(MAX_PATH, temp);
    // GetTempPathW returns a path that ends in a backslash, so the name can follow directly. The
    // process id keeps two test programs running at the same time out of each other's reports.
    directory_ = std::wstring(temp) + L"orvex-launch-test-" +
                 std::to_wstring(::GetCurrentProcessId());
    ::CreateDirectoryW(directory_.c_str(), nullptr);
    report_path_ = directory_ + L"\\report.txt";
    ::DeleteFileW(report_path_.c_str());
    ::SetEnvironmentVariableW(L"ORVEX_LAUNCH_PARENT", L"parent value");
  }

  // The report goes first, because RemoveDirectoryW removes only an empty directory. Setting the
  // marker variable to null removes it from this process's environment, so tests that run later do
  // not inherit it.
  void TearDown() override {
    ::DeleteFileW(report_path_.c_str());
    ::RemoveDirectoryW(directory_.c_str());
    ::SetEnvironmentVariableW(L"ORVEX_LAUNCH_PARENT", nullptr);
  }

  // Returns the child's command text with `arguments` after the report path.
  std::u16string ChildCommand(const std::wstring& arguments = L"") const {
    // Both paths are quoted because they may contain spaces. `arguments` is appended as it stands,
    // so a caller that needs quotes inside it has to supply them.
    std::wstring text = Quoted(BesideTestProgram(L"launch_test_child.exe")) +
                        L" --report=" + Quoted(report_path_);
    if (!arguments.empty()) text += L" " + arguments;
    return Utf16(text);
  }

  // Looks only at whether the file is there. The child creates the file before it fills it, so the
  // answer says something about the contents only once the child has ended.
  bool ReportExists() const {
    return ::GetFileAttributesW(report_path_.c_str()) !=
           INVALID_FILE_ATTRIBUTES;
  }

  // Call it after the child has ended. The child opens the report without sharing and writes it as
  // its last step, so an earlier call would find no file or fail to open it.
  Report ReadReport() const {
    Report report;
    const HANDLE file =
        ::CreateFileW(report_path_.c_str(), GENERIC_READ, FILE_SHARE_READ,
                      nullptr, OPEN_EXISTING, 0, nullptr);
    // Reports the missing file without leaving the test, then hands back an empty report. The
    // lookups with at() that follow throw on it.
    EXPECT_NE(file, INVALID_HANDLE_VALUE) << "the child wrote no report";
    if (file == INVALID_HANDLE_VALUE) return report;
    // The size in bytes becomes a number of UTF-16 units, so a report of 120 bytes gives 60. The
    // child writes its string as raw units without a byte order mark, which is why the bytes can
    // be read straight into the text.
    std::wstring text(::GetFileSize(file, nullptr) / sizeof(wchar_t), L'\0');
    DWORD read = 0;
    ::ReadFile(file, text.data(), static_cast<DWORD>(text.size() * 2), &read,
               nullptr);
    ::CloseHandle(file);
    size_t start = 0;
    while (start < text.size()) {
      // Without a final line feed `end` is npos: substr then takes the rest of the text, and
      // `start` moves to the end, which stops the loop.
      const size_t end = text.find(L'\n', start);
      const std::wstring line = text.substr(start, end - start);
      start = end == std::wstring::npos ? text.size() : end + 1;
      // Splits at the first "=" only, because environment values carry one of their own: "env=A=1"
      // gives the key "env" and the value "A=1".
      const size_t equals = line.find(L'=');
      const std::wstring key = line.substr(0, equals);
      const std::wstring value = line.substr(equals + 1);
      if (key == L"env") {
        report.environment.push_back(value);
      } else if (key == L"handle") {
        report.handles.push_back(value);
      } else {
        report.fields[key] = value;
      }
    }
    return report;
  }

  // Launches `command` on the direct or the elevated route, waits for it
  // through the launch itself, and returns its exit code (a failure: a
  // code no test child gives).
  DWORD WaitedExitCode(std::u16string_view command, bool elevated) {
    // Goes through the text form of the launch, where run_elevated alone decides between the
    // creation call and the shell. No wait is needed here: with wait_for_exit the child has ended
    // when a valid process comes back.
    LaunchOptions options;
    options.run_elevated = elevated;
    options.wait_for_exit = true;
    Process process = LaunchExpectingAChild(command, options);
    DWORD exit_code = 0xDEADu;
    // When the launch failed, the second operand is not evaluated and exit_code keeps 0xDEAD, so
    // the caller's comparison fails too instead of matching by chance.
    EXPECT_TRUE(process.IsValid() &&
                ::GetExitCodeProcess(process.Handle(), &exit_code));
    return exit_code;
  }

  // Launches the child, waits for it and returns its report.
  Report Run(const LaunchOptions& options, const std::wstring& arguments = L"",
             DWORD* exit_code = nullptr) {
    ::DeleteFileW(report_path_.c_str());
    // Any earlier report was deleted just above, so what ReadReport finds later comes from this
    // launch.
    Process process = LaunchExpectingAChild(ChildCommand(arguments), options);
    EXPECT_TRUE(process.IsValid());
    if (!process.IsValid()) return Report();
    EXPECT_EQ(
        ::WaitForSingleObject(process.Handle(), kChildTimeoutMilliseconds),
        WAIT_OBJECT_0);
    // Written only when the child was started. Callers that expect 0 start their variable at 1, so
    // a launch that failed does not look like success.
    if (exit_code) ::GetExitCodeProcess(process.Handle(), exit_code);
    return ReadReport();
  }

  std::wstring directory_;
  std::wstring report_path_;
};

// Same call and same buffer size as the child uses for its "cwd" line, so that the two texts can
// be compared directly.
std::wstring CurrentDirectory() {
  wchar_t directory[MAX_PATH];
  ::GetCurrentDirectoryW(MAX_PATH, directory);
  return directory;
}

// Each case starts from default options, changes one thing and compares what the child reads back
// from its own start-up information.
TEST_F(LaunchTest, StartupInformation) {
  struct Case {
    const char* what;
    std::function<void(LaunchOptions&)> set;
    DWORD flags;
    std::wstring show;
    bool blank_desktop;
  };
  const Case cases[] = {
      {"defaults", [](LaunchOptions&) {}, STARTF_USESHOWWINDOW, L"1", false},
      {"the programs' options",
       [this](LaunchOptions& o) {
         o.working_directory = FilePath(Utf16(directory_));
         o.allow_foreground = true;
       },
       STARTF_USESHOWWINDOW, L"1", false},
      {"hidden", [](LaunchOptions& o) { o.hide_window = true; },
       STARTF_USESHOWWINDOW, L"0", false},
      {"no busy cursor",
       [](LaunchOptions& o) { o.suppress_busy_cursor = true; },
       STARTF_USESHOWWINDOW | STARTF_FORCEOFFFEEDBACK, L"1", false},
      {"blank desktop", [](LaunchOptions& o) { o.blank_desktop = true; },
       STARTF_USESHOWWINDOW, L"1", true},
  };
  const std::wstring own_directory = CurrentDirectory();
  for (const Case& c : cases) {
    LaunchOptions options;
    c.set(options);
    const Report report = Run(options);
    // The child writes the flag word in decimal. STARTF_USESHOWWINDOW is set in each case, giving
    // "1"; without the busy cursor STARTF_FORCEOFFFEEDBACK joins it, 0x1 | 0x80 = 129. The whole
    // word is compared, so an unexpected extra flag fails as well.
    EXPECT_EQ(report.fields.at(L"flags"), std::to_wstring(c.flags)) << c.what;
    EXPECT_EQ(report.fields.at(L"show"), c.show) << c.what;
    // The child writes "(null)" for a missing desktop name and nothing for an empty one. Only the
    // blank desktop has a fixed expectation, since otherwise the text depends on what the system
    // hands the child.
    if (c.blank_desktop) {
      EXPECT_EQ(report.fields.at(L"desktop"), L"") << c.what;
    }
    // An empty working directory reaches the creation call as null, and the child then starts in
    // this process's directory.
    const std::wstring expected_directory =
        options.working_directory.empty()
            ? own_directory
            : std::wstring(AsWide(options.working_directory.value()));
    EXPECT_EQ(report.fields.at(L"cwd"), expected_directory) << c.what;
    // The child asks whether it is in any job at all. A child joins its parent's job by default,
    // so this expectation also needs the test program itself to run outside a job.
    EXPECT_EQ(report.fields.at(L"injob"), L"0") << c.what;
  }
}

// The build of the running system as ntdll has it, apart from the code
// under test.
DWORD TrueSystemBuild() {
  using RtlGetVersionFunction = LONG(WINAPI*)(OSVERSIONINFOEXW*);
  OSVERSIONINFOEXW version = {};
  // The call reads this size to learn which version of the structure it was given, so it has to be
  // set first.
  version.dwOSVersionInfoSize = sizeof(version);
  const auto rtl_get_version =
      reinterpret_cast<RtlGetVersionFunction>(reinterpret_cast<void (*)()>(
          ::GetProcAddress(::GetModuleHandleW(L"ntdll.dll"), "RtlGetVersion")));
  // On failure the build number stays 0, which counts as a release before 19041.
  if (!rtl_get_version || rtl_get_version(&version) != 0) {
    ADD_FAILURE() << "RtlGetVersion failed";
  }
  return version.dwBuildNumber;
}

// Windows 10 2004 (build 19041) and later are given the policy that turns
// user-mode shadow stacks off; earlier releases would refuse a creation with
// it. Wine takes the policy and ignores it (docs/wine-windows11.md), so the
// decision is read through its seam and the launches show that the list
// with the policy, alone or beside a handle list, is accepted. This program
// declares Windows 10, so it sees the true release.
TEST_F(LaunchTest, ShadowStackPolicyFollowsTheRelease) {
  const std::wstring name = L"orvex-launch-test-" +
                            std::to_wstring(::GetCurrentProcessId()) +
                            L"-shadow";
  const HANDLE event = ::CreateEventW(nullptr, TRUE, FALSE, name.c_str());
  ASSERT_NE(event, nullptr);
  wchar_t value[32];
  // Hexadecimal, because the child parses the value with base 16.
  swprintf(value, 32, L"%llx",
           static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(event)));
  const std::wstring handle_argument =
      std::wstring(L"--handle=") + value + L":" + name;

  const struct {
    const char* what;
    // Empty means the release of the running system; a value makes the code under test believe it
    // runs on that release.
    std::optional<OsRelease> release;
    bool adds_policy;
  } cases[] = {
      {"this system", std::nullopt, TrueSystemBuild() >= 19041},
      {"Windows 10 1903", OsRelease::kWin10_18362, false},
      {"Windows 10 1909", OsRelease::kWin10_18363, false},
      {"Windows 10 2004", OsRelease::kWin10_19041, true},
      {"Windows 10 22H2", OsRelease::kWin10_19045, true},
      {"Windows 11 23H2", OsRelease::kWin11_22631, true},
  };
  // What reaches the attribute list: the mitigation policy, 16 bytes with
  // the user-mode shadow stacks' "always off" bit in the second half.
  static std::vector<std::pair<DWORD_PTR, DWORD64>> g_attributes;
  LaunchSystemCalls recording = kLaunchSystemCalls;
  // The table holds plain function pointers, so this lambda cannot capture. It records into the
  // static vector instead, then passes the call on, so the launch still goes through with the
  // attribute in place.
  recording.update_attribute =
      [](LPPROC_THREAD_ATTRIBUTE_LIST list, DWORD flags, DWORD_PTR attribute,
         void* value, SIZE_T size, void* previous, SIZE_T* returned) -> BOOL {
    // The second half of the value is read only for a mitigation policy of exactly 16 bytes. Any
    // other attribute is recorded with 0, because its value need not be two 64-bit words.
    g_attributes.emplace_back(
        attribute, attribute == PROC_THREAD_ATTRIBUTE_MITIGATION_POLICY &&
                           size == 2 * sizeof(DWORD64)
                       ? static_cast<const DWORD64*>(value)[1]
                       : 0);
    return kLaunchSystemCalls.update_attribute(list, flags, attribute, value,
                                               size, previous, returned);
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    internal::SetOsReleaseForTesting(c.release);
    EXPECT_EQ(internal::AddsShadowStackPolicy(), c.adds_policy);
    {
      // The vector outlives the cases, so what the previous one recorded has to go first.
      g_attributes.clear();
      LaunchOptions options;
      options.shadow_stacks_off = true;
      Process process =
          internal::LaunchProcessWith(ChildCommand(), options, recording);
      ASSERT_TRUE(process.IsValid());
      EXPECT_EQ(
          ::WaitForSingleObject(process.Handle(), kChildTimeoutMilliseconds),
          WAIT_OBJECT_0);
      using Attributes = std::vector<std::pair<DWORD_PTR, DWORD64>>;
      // Before build 19041 the attribute count is 0 and no list is made, so nothing at all is
      // recorded. From that build on exactly one entry is expected, with bit 29 set.
      const Attributes expected =
          c.adds_policy ? Attributes{{PROC_THREAD_ATTRIBUTE_MITIGATION_POLICY,
                                      DWORD64{1} << 29}}
                        : Attributes{};
      EXPECT_EQ(g_attributes, expected);
    }
    // These launches use the direct calls rather than the recording table. With the handle, the
    // attribute list needs room for two entries on a release that takes the policy, and for one on
    // a release that does not.
    for (const bool with_handle : {false, true}) {
      SCOPED_TRACE(with_handle ? "with a handle list" : "alone");
      LaunchOptions options;
      options.shadow_stacks_off = true;
      if (with_handle) options.inherited_handles = {event};
      Report report = Run(options, with_handle ? handle_argument : L"");
      // The attribute list is announced by a creation flag, not by a start-up flag, so the child
      // sees the same flag word with and without it.
      EXPECT_EQ(report.fields[L"flags"], std::to_wstring(STARTF_USESHOWWINDOW));
      EXPECT_EQ(report.fields[L"show"], L"1");
      if (with_handle) {
        ASSERT_EQ(report.handles.size(), 1u);
        EXPECT_EQ(report.handles[0].back(), L'1') << "the listed handle";
      }
    }
  }
  // Ends the override, so that launches in later tests go by the system's own release again.
  internal::SetOsReleaseForTesting(std::nullopt);
  ::CloseHandle(event);
}

// The launch keeps at most 199 units of the text for crash dumps. A command longer than that shows
// that the shortened copy is not what gets launched. The child ignores the argument of 300 letters
// but reports it as part of its command line.
TEST_F(LaunchTest, LongCommandTextLaunchesUnchanged) {
  const std::wstring long_argument(300, L'x');
  const std::u16string command = ChildCommand(long_argument);
  ASSERT_GT(command.size(), 199u);
  const Report report = Run(LaunchOptions(), long_argument);
  EXPECT_EQ(report.fields.at(L"command"),
            std::wstring(AsWide(command.c_str())));
}

// A command text cut from a longer one starts as itself: what follows the
// view, here another exit code, is not part of it, on either route.
TEST_F(LaunchTest, ACommandTextCutFromALongerOneEndsWithItsView) {
  // The longer text continues as "--exit=31 --exit=9". Since the child's last --exit argument
  // wins, a launch that read past the view would give 9, one that stopped at the next space 31,
  // and only the view itself gives 3.
  const std::u16string command = ChildCommand(L"--exit=3");
  const std::u16string longer = command + u"1 --exit=9";
  const std::u16string_view view =
      std::u16string_view(longer).substr(0, command.size());
  for (const bool elevated : {false, true}) {
    SCOPED_TRACE(elevated ? "elevated" : "direct");
    ::DeleteFileW(report_path_.c_str());
    EXPECT_EQ(WaitedExitCode(view, elevated), 3u);
    // Compared on the direct route only: the elevated route hands the shell the program and the
    // parameters separately, and the shell puts together the child's command text.
    if (!elevated) {
      EXPECT_EQ(ReadReport().fields.at(L"command"),
                std::wstring(AsWide(command.c_str())));
    }
  }
}

TEST_F(LaunchTest, InheritedHandles) {
  // Events named so that the child can tell that a handle value it holds is
  // the very object, not a handle of its own with the same value.
  const std::wstring prefix =
      L"orvex-launch-test-" + std::to_wstring(::GetCurrentProcessId());
  // "other" is inheritable from the start. "listed" is not, so a child can get it only after the
  // launch itself has made it inheritable.
  SECURITY_ATTRIBUTES inheritable = {sizeof(inheritable), nullptr, TRUE};
  struct Event {
    std::wstring name;
    HANDLE handle;
  };
  const Event listed = {
      prefix + L"-listed",
      ::CreateEventW(nullptr, TRUE, FALSE, (prefix + L"-listed").c_str())};
  const Event other = {
      prefix + L"-other",
      ::CreateEventW(&inheritable, TRUE, FALSE, (prefix + L"-other").c_str())};
  ASSERT_TRUE(listed.handle && other.handle);
  // Builds the argument that the child checks: a handle with the value 0x1c4 and the name N
  // becomes "--handle=1c4:N".
  auto argument = [](const Event& event) {
    wchar_t value[32];
    swprintf(value, 32, L"%llx",
             static_cast<unsigned long long>(
                 reinterpret_cast<uintptr_t>(event.handle)));
    return std::wstring(L"--handle=") + value + L":" + event.name;
  };
  auto seen = [](const Report& report, size_t index) {
    return index < report.handles.size() &&
           report.handles[index].back() == L'1';
  };
  // This order fixes the indexes below: 0 is the listed event, 1 the other one.
  const std::wstring arguments = argument(listed) + L" " + argument(other);

  struct Case {
    const char* what;
    HandleInheritance inheritance;
    bool list;
    bool listed_seen;
    bool other_seen;
  };
  // The order matters. A launch with a list leaves the listed event inheritable for good, so "all
  // inheritable", which expects that event not to be seen, has to run before the cases with a
  // list.
  const Case cases[] = {
      {"default: nothing", HandleInheritance::kListedOnly, false, false, false},
      {"all inheritable", HandleInheritance::kAllInheritable, false, false,
       true},
      {"the list only", HandleInheritance::kListedOnly, true, true, false},
      {"the list wins over all", HandleInheritance::kAllInheritable, true, true,
       false},
  };
  for (const Case& c : cases) {
    LaunchOptions options;
    options.handle_inheritance = c.inheritance;
    if (c.list) options.inherited_handles = {listed.handle};
    const Report report = Run(options, arguments);
    ASSERT_EQ(report.handles.size(), 2u) << c.what;
    EXPECT_EQ(seen(report, 0), c.listed_seen) << c.what;
    EXPECT_EQ(seen(report, 1), c.other_seen) << c.what;
  }
  // A listed handle stays inheritable.
  DWORD flags = 0;
  ASSERT_TRUE(::GetHandleInformation(listed.handle, &flags));
  EXPECT_TRUE(flags & HANDLE_FLAG_INHERIT);
  ::CloseHandle(listed.handle);
  ::CloseHandle(other.handle);
}

TEST_F(LaunchTest, Environment) {
  ::SetEnvironmentVariableW(L"ORVEX_LAUNCH_KEEP", L"kept");
  // The cases differ in where the child's environment starts from, this process's block or
  // nothing, and in the changes put on top.
  struct Case {
    const char* what;
    bool from_empty;
    EnvironmentMap changes;
  };
  const Case cases[] = {
      {"changes on the caller's environment",
       false,
       {{u"ORVEX_LAUNCH_NEW", u"new value"},
        {u"ORVEX_LAUNCH_PARENT", u""},
        {u"ORVEX_LAUNCH_ABSENT", u""}}},
      {"a replaced value", false, {{u"ORVEX_LAUNCH_PARENT", u"replaced"}}},
      {"from empty", true, {{u"ORVEX_ONLY", u"x"}, {u"ORVEX_GONE", u""}}},
      {"from empty without changes", true, {}},
  };
  for (const Case& c : cases) {
    LaunchOptions options;
    options.start_from_empty_environment = c.from_empty;
    options.environment_changes = c.changes;
    // Rebuilds the block the launch starts from, each text with its closing NUL. For a start from
    // empty it stays empty, matching the empty text that the launch passes in that case.
    std::u16string own_block;
    if (!c.from_empty) {
      for (const std::wstring& text : OwnEnvironment()) {
        own_block += Utf16(text);
        own_block.push_back(u'\0');
      }
    }
    // The expected texts come from BuildEnvironmentBlock itself. The test therefore checks that
    // its block reaches the child, not the rules by which it applies the changes.
    const std::vector<std::wstring> expected =
        EnvironmentTexts(BuildEnvironmentBlock(own_block, c.changes));
    const Report report = Run(options);
    EXPECT_EQ(Comparable(report.environment, expected), Sorted(expected))
        << c.what;
  }
  // Without changes the child inherits the caller's environment as it is.
  const std::vector<std::wstring> own = OwnEnvironment();
  // Here the creation call gets a null environment, a path of its own beside the cases above, each
  // of which passes a block.
  EXPECT_EQ(Comparable(Run(LaunchOptions()).environment, own), Sorted(own));
  ::SetEnvironmentVariableW(L"ORVEX_LAUNCH_KEEP", nullptr);
}

// The launch asks for the token user's environment without inheriting this process's. The marker
// set by SetUp and the change below share the prefix ORVEX_LAUNCH_, so one check shows that
// neither reached the child.
TEST_F(LaunchTest, UserTokenGivesTheUsersDefaultEnvironment) {
  HANDLE token = nullptr;
  ASSERT_TRUE(
      ::OpenProcessToken(::GetCurrentProcess(), TOKEN_ALL_ACCESS, &token));
  LaunchOptions options;
  options.user_token = token;
  // Not applied on this path.
  options.environment_changes = {{u"ORVEX_LAUNCH_NEW", u"new value"}};
  const Report report = Run(options);
  ::CloseHandle(token);
  // Without this the loop below would pass on an empty list without having checked anything.
  ASSERT_FALSE(report.environment.empty());
  for (const std::wstring& text : report.environment) {
    EXPECT_NE(text.rfind(L"ORVEX_LAUNCH_", 0), 0u)
        << std::string(text.begin(), text.end());
  }
}

TEST_F(LaunchTest, WaitForExit) {
  LaunchOptions options;
  options.wait_for_exit = true;
  // The child sleeps 300 ms before it exits. A launch that returned without waiting would find
  // STILL_ACTIVE here instead of 7.
  Process waited =
      LaunchExpectingAChild(ChildCommand(L"--sleep=300 --exit=7"), options);
  ASSERT_TRUE(waited.IsValid());
  DWORD exit_code = 0;
  ASSERT_TRUE(::GetExitCodeProcess(waited.Handle(), &exit_code));
  EXPECT_EQ(exit_code, 7u);
  EXPECT_TRUE(ReportExists());

  ::DeleteFileW(report_path_.c_str());
  // The opposite case: the child sleeps for a second, so asking for its exit code straight after
  // the launch shows that it still runs.
  Process running = LaunchExpectingAChild(
      ChildCommand(L"--sleep=1000 --exit=7"), LaunchOptions());
  ASSERT_TRUE(running.IsValid());
  ASSERT_TRUE(::GetExitCodeProcess(running.Handle(), &exit_code));
  EXPECT_EQ(exit_code, static_cast<DWORD>(STILL_ACTIVE));
  // Waits until the child is done, so that it does not write its report while TearDown removes the
  // directory.
  EXPECT_EQ(::WaitForSingleObject(running.Handle(), kChildTimeoutMilliseconds),
            WAIT_OBJECT_0);
}

// Returns the number of running children of this process started from the
// child program.
int RunningChildren() {
  const HANDLE snapshot = ::CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
  int count = 0;
  PROCESSENTRY32W entry = {};
  // Process32FirstW fails unless this size is set beforehand.
  entry.dwSize = sizeof(entry);
  for (BOOL more = ::Process32FirstW(snapshot, &entry); more;
       more = ::Process32NextW(snapshot, &entry)) {
    // Both tests are needed: the parent id leaves out children of other test programs, the name
    // leaves out other processes started by this one.
    if (entry.th32ParentProcessID == ::GetCurrentProcessId() &&
        _wcsicmp(entry.szExeFile, L"launch_test_child.exe") == 0) {
      ++count;
    }
  }
  ::CloseHandle(snapshot);
  return count;
}

TEST_F(LaunchTest, JobAssignment) {
  const HANDLE job = ::CreateJobObjectW(nullptr, nullptr);
  ASSERT_NE(job, nullptr);
  LaunchOptions options;
  options.job_object = job;
  Process process = LaunchExpectingAChild(ChildCommand(), options);
  ASSERT_TRUE(process.IsValid());
  BOOL in_job = FALSE;
  EXPECT_TRUE(::IsProcessInJob(process.Handle(), job, &in_job));
  EXPECT_TRUE(in_job);
  ASSERT_EQ(::WaitForSingleObject(process.Handle(), kChildTimeoutMilliseconds),
            WAIT_OBJECT_0);
  EXPECT_EQ(ReadReport().fields.at(L"injob"), L"1");

  // A job handle that does not allow assignment: the child must not survive.
  HANDLE query_only = nullptr;
  // Assigning a process needs a right that JOB_OBJECT_QUERY does not include. The launch thus
  // fails after the child exists, which is the path where AssignToJob has to end it.
  ASSERT_TRUE(::DuplicateHandle(::GetCurrentProcess(), job,
                                ::GetCurrentProcess(), &query_only,
                                JOB_OBJECT_QUERY, FALSE, 0));
  options.job_object = query_only;
  // The count must be 0 beforehand for the count after the launch to speak about this child alone.
  ASSERT_EQ(RunningChildren(), 0);
  // Calls LaunchProcess directly, because the failure is expected and must not be retried. The
  // sleep of ten seconds keeps a child that wrongly survived alive long enough to be counted.
  EXPECT_FALSE(
      LaunchProcess(ChildCommand(L"--sleep=10000"), options).IsValid());
  EXPECT_EQ(RunningChildren(), 0);
  ::CloseHandle(query_only);
  ::CloseHandle(job);
}

TEST_F(LaunchTest, StandardHandles) {
  HANDLE read_end = nullptr;
  HANDLE write_end = nullptr;
  ASSERT_TRUE(::CreatePipe(&read_end, &write_end, nullptr, 0));
  LaunchOptions options;
  // The pipe was created without security attributes, so its ends are not inheritable. Listing
  // this end makes it so and lets it through.
  options.std_output = write_end;
  // A handle list allows the other two to stay unset.
  options.inherited_handles = {write_end};
  // Starts at 1 so that only a code really read from the child can give 0. The child exits with
  // 101 when it cannot write to the handle.
  DWORD exit_code = 1;
  Run(options, L"--stdout=through-the-pipe", &exit_code);
  EXPECT_EQ(exit_code, 0u);
  ::CloseHandle(write_end);
  // This process's own write end is closed by now. With the child gone too, a read from an empty
  // pipe ends with an error instead of waiting forever.
  char buffer[64] = {};
  DWORD read = 0;
  ::ReadFile(read_end, buffer, sizeof(buffer), &read, nullptr);
  ::CloseHandle(read_end);
  EXPECT_EQ(std::string(buffer, read), "through-the-pipe");
}

TEST_F(LaunchTest, CommandLineFormLaunchesTheSerialisedCommand) {
  DWORD exit_code = 0;
  ::DeleteFileW(report_path_.c_str());
  // FromText selects the CommandLine form, which names the program as the application and builds
  // the command text anew. The exit code shows that the argument came through both steps.
  Process process = LaunchExpectingAChild(FromText(ChildCommand(L"--exit=3")),
                                          LaunchOptions());
  ASSERT_TRUE(process.IsValid());
  ASSERT_EQ(::WaitForSingleObject(process.Handle(), kChildTimeoutMilliseconds),
            WAIT_OBJECT_0);
  ::GetExitCodeProcess(process.Handle(), &exit_code);
  EXPECT_EQ(exit_code, 3u);
  EXPECT_TRUE(ReportExists());
}

TEST_F(LaunchTest, ElevatedLaunch) {
  enum class Route { kDirect, kCommandLineOptions, kTextOptions };
  struct Case {
    const char* what;
    Route route;
    bool hide;
  };
  // The three routes meet in the same elevated launch: called directly, reached from the
  // CommandLine form, and reached from the text form, which parses its text first.
  const Case cases[] = {
      {"direct, hidden", Route::kDirect, true},
      {"command line through the options", Route::kCommandLineOptions, false},
      {"text through the options, hidden", Route::kTextOptions, true},
  };
  for (const Case& c : cases) {
    ::DeleteFileW(report_path_.c_str());
    const std::u16string command = ChildCommand(L"--exit=5");
    LaunchOptions options;
    options.run_elevated = true;
    options.wait_for_exit = true;
    options.hide_window = c.hide;
    // Not passed to the shell: a child started by the shell has the caller's
    // directory, one started directly would have this one.
    options.working_directory = FilePath(Utf16(directory_));
    Process process;
    switch (c.route) {
      case Route::kDirect:
        process = LaunchElevatedProcess(FromText(command), c.hide, true);
        break;
      case Route::kCommandLineOptions:
        process = LaunchExpectingAChild(FromText(command), options);
        break;
      case Route::kTextOptions:
        process = LaunchExpectingAChild(command, options);
        break;
    }
    ASSERT_TRUE(process.IsValid()) << c.what;
    DWORD exit_code = 0;
    ::GetExitCodeProcess(process.Handle(), &exit_code);
    EXPECT_EQ(exit_code, 5u) << c.what;  // Waited for.
    const Report report = ReadReport();
    // The window setting travels through the shell's show value: SW_HIDE arrives as 0,
    // SW_SHOWNORMAL as 1.
    EXPECT_EQ(report.fields.at(L"show"), c.hide ? L"0" : L"1") << c.what;
    // The caller's directory rather than the option's, since the elevated launch gives the shell
    // no directory.
    EXPECT_EQ(report.fields.at(L"cwd"), CurrentDirectory()) << c.what;
  }
}

TEST_F(LaunchTest, FailuresGiveAnInvalidProcess) {
  // Quoted because of the spaces: without quotes the system would also try shorter readings of the
  // path, cut at each space.
  const std::u16string missing =
      u"\"C:\\no such directory\\no such program.exe\"";
  LaunchOptions options;
  EXPECT_FALSE(LaunchProcess(missing, options).IsValid());
  // The same options go on with an environment change and a handle list, so the second failure
  // happens with a built environment block and an attribute list to release.
  options.environment_changes = {{u"A", u"1"}};
  options.inherited_handles = {test::NewEvent()};
  EXPECT_FALSE(LaunchProcess(missing, options).IsValid());
  ::CloseHandle(options.inherited_handles[0]);
  LaunchOptions elevated;
  elevated.run_elevated = true;
  EXPECT_FALSE(LaunchProcess(missing, elevated).IsValid());
}

// Outside the fixture: the dying copies of this program need no report
// directory.
TEST(LaunchDeathTest, BrokenPreconditionsEndTheProcess) {
  // On Windows gtest runs a death test by starting this program again and going through the test
  // body up to the statement, so the set-up here also runs in each dying copy.
  const std::u16string child =
      Utf16(Quoted(BesideTestProgram(L"launch_test_child.exe")));
  HANDLE read_end = nullptr;
  HANDLE write_end = nullptr;
  ASSERT_TRUE(::CreatePipe(&read_end, &write_end, nullptr, 0));
  LaunchOptions partial;
  // One standard handle of three and no handle list is the combination that FillStartupInfo
  // refuses. In StandardHandles the same single handle is accepted because a list goes with it.
  partial.std_output = write_end;
  EXPECT_EXIT(LaunchProcess(child, partial),
              testing::ExitedWithCode(kImmediateCrashExitCode), "");

  LaunchOptions with_nul;
  // The explicit length of 3 keeps the NUL inside the value. Built from the literal alone, the
  // string would end after "x" and be an ordinary value.
  with_nul.environment_changes = {{u"A", std::u16string(u"x\0y", 3)}};
  EXPECT_EXIT(LaunchProcess(child, with_nul),
              testing::ExitedWithCode(kImmediateCrashExitCode), "");

  // A handle that cannot be made inheritable, with the system's reason.
  EXPECT_EXIT(
      {
        LoggingSettings settings;
        settings.destinations = kLogToStandardError;
        // Without a log file nothing can fail.
        (void)ConfigureLogging(settings);
        const HANDLE event = test::NewEvent();
        ::CloseHandle(event);
        LaunchOptions stale;
        stale.inherited_handles = {event};
        LaunchProcess(child, stale);
        std::exit(0);
      },
      testing::ExitedWithCode(kImmediateCrashExitCode),
      "FATAL:base/process/launch_win\\.cc:\\d+\\] Check failed: \\. : "
      ".*\\(0x6\\)\n$");
  ::CloseHandle(read_end);
  ::CloseHandle(write_end);
}

TEST_F(LaunchTest, AllThreeStandardHandles) {
  struct Pipe {
    HANDLE read_end = nullptr;
    HANDLE write_end = nullptr;
  };
  Pipe input, output, error;
  for (Pipe* pipe : {&input, &output, &error}) {
    ASSERT_TRUE(::CreatePipe(&pipe->read_end, &pipe->write_end, nullptr, 0));
  }
  DWORD written = 0;
  // Written before the child exists: 14 bytes fit into the pipe's buffer, so the write does not
  // wait for a reader.
  ASSERT_TRUE(
      ::WriteFile(input.write_end, "from-the-input", 14, &written, nullptr));
  ::CloseHandle(input.write_end);
  // Without a handle list the three are passed with every inheritable
  // handle.
  for (HANDLE handle : {input.read_end, output.write_end, error.write_end}) {
    // Without a list the launch changes no handle, so the caller has to make the three inheritable
    // itself.
    ASSERT_TRUE(::SetHandleInformation(handle, HANDLE_FLAG_INHERIT,
                                       HANDLE_FLAG_INHERIT));
  }
  LaunchOptions options;
  options.handle_inheritance = HandleInheritance::kAllInheritable;
  options.std_input = input.read_end;
  options.std_output = output.write_end;
  options.std_error = error.write_end;
  DWORD exit_code = 1;
  const Report report =
      Run(options, L"--stdin --stdout=to-the-output --stderr=to-the-error",
          &exit_code);
  EXPECT_EQ(exit_code, 0u);
  EXPECT_EQ(report.fields.at(L"stdin"), L"from-the-input");
  // Giving standard handles adds STARTF_USESTDHANDLES to the usual flag: 0x1 | 0x100 = 257.
  EXPECT_EQ(report.fields.at(L"flags"),
            std::to_wstring(STARTF_USESHOWWINDOW | STARTF_USESTDHANDLES));
  ::CloseHandle(input.read_end);
  for (const auto& [pipe, expected] :
       {std::pair{&output, "to-the-output"}, {&error, "to-the-error"}}) {
    ::CloseHandle(pipe->write_end);
    // Read after this process's copy of the write end is closed, so that an empty pipe gives an
    // error and not an endless wait.
    char buffer[64] = {};
    DWORD read = 0;
    ::ReadFile(pipe->read_end, buffer, sizeof(buffer), &read, nullptr);
    ::CloseHandle(pipe->read_end);
    EXPECT_EQ(std::string(buffer, read), expected);
  }
}

// What the launch asked of the system through its table of calls, and the
// process that the real creation call made.
struct Recorded {
  // Counts the calls of both creation functions, including those that fail.
  int creations = 0;
  BOOL inherit = FALSE;
  DWORD flags = 0;
  bool environment = false;
  bool directory = false;
  // This and the thread handle are plain values noted at creation and belong to the launch. The
  // tests compare them or ask whether they are still open, and must not close them.
  HANDLE process = nullptr;
  HANDLE thread = nullptr;
  // A duplicate of the process handle that the record owns, unlike the two above. The test that
  // asks for it has to close it.
  HANDLE assigned_copy = nullptr;
  int foreground_calls = 0;
  DWORD foreground_id = 0;
  int shell_calls = 0;
};
// Global because the functions in the table are plain pointers without captures. It describes one
// launch at a time.
Recorded g_recorded;

// The real calls, with the creation recorded.
LaunchSystemCalls RecordingCalls() {
  // Cleared each time the table is made, so take a new table for each launch whose counts are
  // checked, and read the results before the next one.
  g_recorded = Recorded();
  LaunchSystemCalls calls = kLaunchSystemCalls;
  calls.create_process = [](const wchar_t* application, wchar_t* command,
                            SECURITY_ATTRIBUTES* process_attributes,
                            SECURITY_ATTRIBUTES* thread_attributes,
                            BOOL inherit, DWORD flags, void* environment,
                            const wchar_t* directory, STARTUPINFOW* startup,
                            PROCESS_INFORMATION* created) -> BOOL {
    ++g_recorded.creations;
    g_recorded.inherit = inherit;
    g_recorded.flags = flags;
    // Only whether a block was given is kept, since the block itself belongs to the launch and is
    // gone when it returns.
    g_recorded.environment = environment != nullptr;
    g_recorded.directory = directory != nullptr;
    const BOOL result = kLaunchSystemCalls.create_process(
        application, command, process_attributes, thread_attributes, inherit,
        flags, environment, directory, startup, created);
    // The handles are noted only on success; after a failed creation there are none to look at.
    if (result) {
      g_recorded.process = created->hProcess;
      g_recorded.thread = created->hThread;
    }
    return result;
  };
  calls.create_process_as_user =
      [](HANDLE token, const wchar_t* application, wchar_t* command,
         SECURITY_ATTRIBUTES* process_attributes,
         SECURITY_ATTRIBUTES* thread_attributes, BOOL inherit, DWORD flags,
         void* environment, const wchar_t* directory, STARTUPINFOW* startup,
         PROCESS_INFORMATION* created) -> BOOL {
    ++g_recorded.creations;
    const BOOL result = kLaunchSystemCalls.create_process_as_user(
        token, application, command, process_attributes, thread_attributes,
        inherit, flags, environment, directory, startup, created);
    if (result) {
      g_recorded.process = created->hProcess;
      g_recorded.thread = created->hThread;
    }
    return result;
  };
  // Not passed on to the system, so the test notes the request without changing who may take the
  // foreground.
  calls.allow_set_foreground_window = [](DWORD process_id) -> BOOL {
    ++g_recorded.foreground_calls;
    g_recorded.foreground_id = process_id;
    return TRUE;
  };
  calls.shell_execute = [](_SHELLEXECUTEINFOW* execute) -> BOOL {
    ++g_recorded.shell_calls;
    return kLaunchSystemCalls.shell_execute(execute);
  };
  return calls;
}

TEST_F(LaunchTest, TheCreationCallCarriesTheOptions) {
  const HANDLE event = test::NewEvent();
  struct Case {
    const char* what;
    std::function<void(LaunchOptions&)> set;
    BOOL inherit;
    DWORD flags;
    bool environment;
    bool directory;
  };
  const Case cases[] = {
      {"defaults", [](LaunchOptions&) {}, FALSE, 0, false, false},
      {"breakaway", [](LaunchOptions& o) { o.breakaway_from_job = true; },
       FALSE, CREATE_BREAKAWAY_FROM_JOB, false, false},
      {"a handle list",
       [&](LaunchOptions& o) { o.inherited_handles = {event}; }, TRUE,
       EXTENDED_STARTUPINFO_PRESENT, false, false},
      {"every inheritable handle",
       [](LaunchOptions& o) {
         o.handle_inheritance = HandleInheritance::kAllInheritable;
       },
       TRUE, 0, false, false},
      {"environment changes",
       [](LaunchOptions& o) {
         o.environment_changes = {{u"A", u"1"}};
       },
       FALSE, CREATE_UNICODE_ENVIRONMENT, true, false},
      {"a directory",
       [this](LaunchOptions& o) {
         o.working_directory = FilePath(Utf16(directory_));
       },
       FALSE, 0, false, true},
      {"the foreground", [](LaunchOptions& o) { o.allow_foreground = true; },
       FALSE, 0, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    LaunchOptions options;
    c.set(options);
    const LaunchSystemCalls calls = RecordingCalls();
    Process process =
        internal::LaunchProcessWith(ChildCommand(), options, calls);
    ASSERT_TRUE(process.IsValid());
    // The wait also matters for clean-up: in the directory case the child runs inside directory_,
    // which cannot be removed while it is a process's current directory.
    EXPECT_EQ(
        ::WaitForSingleObject(process.Handle(), kChildTimeoutMilliseconds),
        WAIT_OBJECT_0);
    EXPECT_EQ(g_recorded.creations, 1);
    EXPECT_EQ(g_recorded.inherit, c.inherit);
    // The whole word is compared, so a flag set without need fails too, such as the Unicode flag
    // without a block.
    EXPECT_EQ(g_recorded.flags, c.flags);
    EXPECT_EQ(g_recorded.environment, c.environment);
    EXPECT_EQ(g_recorded.directory, c.directory);
    // The process handed back holds the very handle the creation call gave, not a duplicate.
    EXPECT_EQ(g_recorded.process, process.Handle());
    // The thread handle is the launch's to close.
    EXPECT_FALSE(test::IsOpenHandle(g_recorded.thread));
    if (options.allow_foreground) {
      EXPECT_EQ(g_recorded.foreground_calls, 1);
      EXPECT_EQ(g_recorded.foreground_id, ::GetProcessId(process.Handle()));
    } else {
      EXPECT_EQ(g_recorded.foreground_calls, 0);
    }
  }
  ::CloseHandle(event);
}

// Every system call of a launch that can fail, failing: the launch gives an
// invalid process, leaves no child running and no handle of its own open.
TEST_F(LaunchTest, FailingSystemCallsFailTheLaunch) {
  const HANDLE event = test::NewEvent();
  const HANDLE job = ::CreateJobObjectW(nullptr, nullptr);
  HANDLE token = nullptr;
  ASSERT_TRUE(
      ::OpenProcessToken(::GetCurrentProcess(), TOKEN_ALL_ACCESS, &token));
  struct Case {
    const char* what;
    std::function<void(LaunchOptions&)> set;
    std::function<void(LaunchSystemCalls&)> fail;
    // The process is created before the failing call.
    bool created;
  };
  // The job assignment has to stay last: each case clears g_recorded through RecordingCalls, and
  // the checks after the loop read the copy of the process handle that this case leaves there.
  const Case cases[] = {
      {"the caller's environment",
       [](LaunchOptions& o) {
         o.environment_changes = {{u"A", u"1"}};
       },
       [](LaunchSystemCalls& c) {
         // An unreadable environment stops the launch before the creation call. The change set
         // above is needed, because without changes the launch does not ask for the environment.
         c.get_environment_strings = []() -> wchar_t* { return nullptr; };
       },
       false},
      {"the user's environment",
       [&](LaunchOptions& o) { o.user_token = token; },
       [](LaunchSystemCalls& c) {
         c.create_environment_block = [](void**, HANDLE, BOOL) -> BOOL {
           return FALSE;
         };
       },
       false},
      {"the size of the attribute list",
       [&](LaunchOptions& o) { o.inherited_handles = {event}; },
       [](LaunchSystemCalls& c) {
         // Leaves the size at 0, which is how the launch notices the failure: the first call, made
         // only to learn the size, fails in normal use as well, so its result tells nothing.
         c.initialize_attribute_list = [](LPPROC_THREAD_ATTRIBUTE_LIST, DWORD,
                                          DWORD,
                                          SIZE_T*) -> BOOL { return FALSE; };
       },
       false},
      {"the attribute list",
       [&](LaunchOptions& o) { o.inherited_handles = {event}; },
       [](LaunchSystemCalls& c) {
         c.initialize_attribute_list = [](LPPROC_THREAD_ATTRIBUTE_LIST list,
                                          DWORD count, DWORD flags,
                                          SIZE_T* size) -> BOOL {
           // The call without a list asks for the size and goes through to the system. Only the
           // second call, with the memory in hand, fails.
           return list ? FALSE
                       : kLaunchSystemCalls.initialize_attribute_list(
                             list, count, flags, size);
         };
       },
       false},
      {"the handle-list attribute",
       [&](LaunchOptions& o) { o.inherited_handles = {event}; },
       [](LaunchSystemCalls& c) {
         c.update_attribute = [](LPPROC_THREAD_ATTRIBUTE_LIST, DWORD, DWORD_PTR,
                                 void*, SIZE_T, void*,
                                 SIZE_T*) -> BOOL { return FALSE; };
       },
       false},
      {"the creation",
       [](LaunchOptions& o) {
         o.environment_changes = {{u"A", u"1"}};
       },
       [](LaunchSystemCalls& c) {
         // Replaces the recording function as well, so this failed creation is not counted and the
         // case expects 0 creations.
         c.create_process = [](const wchar_t*, wchar_t*, SECURITY_ATTRIBUTES*,
                               SECURITY_ATTRIBUTES*, BOOL, DWORD, void*,
                               const wchar_t*, STARTUPINFOW*,
                               PROCESS_INFORMATION*) -> BOOL { return FALSE; };
       },
       false},
      {"the creation as the user",
       [&](LaunchOptions& o) { o.user_token = token; },
       [](LaunchSystemCalls& c) {
         c.create_process_as_user =
             [](HANDLE, const wchar_t*, wchar_t*, SECURITY_ATTRIBUTES*,
                SECURITY_ATTRIBUTES*, BOOL, DWORD, void*, const wchar_t*,
                STARTUPINFOW*, PROCESS_INFORMATION*) -> BOOL { return FALSE; };
       },
       false},
      {"the shell", [](LaunchOptions& o) { o.run_elevated = true; },
       [](LaunchSystemCalls& c) {
         c.shell_execute = [](_SHELLEXECUTEINFOW*) -> BOOL {
           // Counts the call itself because it stands in for the recording version. The check
           // below wants one shell call for an elevated launch.
           ++g_recorded.shell_calls;
           return FALSE;
         };
       },
       false},
      {"the job assignment", [&](LaunchOptions& o) { o.job_object = job; },
       [](LaunchSystemCalls& c) {
         // The launch closes its own handle before it returns. The duplicate taken here lets the
         // test look at the ended child afterwards.
         c.assign_process_to_job = [](HANDLE, HANDLE process) -> BOOL {
           ::DuplicateHandle(::GetCurrentProcess(), process,
                             ::GetCurrentProcess(), &g_recorded.assigned_copy,
                             0, FALSE, DUPLICATE_SAME_ACCESS);
           return FALSE;
         };
       },
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    LaunchOptions options;
    c.set(options);
    // The recording table comes first and `fail` then replaces one entry in it, so the remaining
    // calls are still recorded and still reach the system.
    LaunchSystemCalls calls = RecordingCalls();
    c.fail(calls);
    ASSERT_EQ(RunningChildren(), 0);
    EXPECT_FALSE(internal::LaunchProcessWith(ChildCommand(L"--sleep=10000"),
                                             options, calls)
                     .IsValid());
    EXPECT_EQ(RunningChildren(), 0);
    EXPECT_EQ(g_recorded.creations, c.created ? 1 : 0);
    EXPECT_EQ(g_recorded.shell_calls, options.run_elevated ? 1 : 0);
    if (c.created) {
      EXPECT_FALSE(test::IsOpenHandle(g_recorded.process));
      EXPECT_FALSE(test::IsOpenHandle(g_recorded.thread));
    }
  }
  // The child that could not be put into its job was ended with exit code 1
  // before the launch returned.
  ASSERT_NE(g_recorded.assigned_copy, nullptr);
  // A timeout of 0 passes only if the child has already ended. The sleeping child would exit with
  // 0 by itself, so the code 1 checked below shows that the launch ended it.
  EXPECT_EQ(::WaitForSingleObject(g_recorded.assigned_copy, 0), WAIT_OBJECT_0);
  DWORD exit_code = 0;
  ASSERT_TRUE(::GetExitCodeProcess(g_recorded.assigned_copy, &exit_code));
  EXPECT_EQ(exit_code, 1u);
  ::CloseHandle(g_recorded.assigned_copy);
  ::CloseHandle(token);
  ::CloseHandle(job);
  ::CloseHandle(event);
}

// A page of memory followed by one that cannot be read, for text that
// must be read up to its end and not one unit further.
class GuardedPage {
 public:
  GuardedPage() {
    SYSTEM_INFO system = {};
    ::GetSystemInfo(&system);
    size_ = system.dwPageSize;
    // One allocation of two pages guarantees that they lie side by side. The second then loses all
    // access, so a read one unit past the first page faults at once.
    pages_ = static_cast<char*>(::VirtualAlloc(
        nullptr, 2 * size_, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE));
    DWORD old_protection = 0;
    if (pages_ && !::VirtualProtect(pages_ + size_, size_, PAGE_NOACCESS,
                                    &old_protection)) {
      ::VirtualFree(pages_, 0, MEM_RELEASE);
      pages_ = nullptr;
    }
  }
  // The destructor frees the pages, so a copy would free them twice.
  GuardedPage(const GuardedPage&) = delete;
  GuardedPage& operator=(const GuardedPage&) = delete;
  ~GuardedPage() {
    if (pages_) ::VirtualFree(pages_, 0, MEM_RELEASE);
  }

  bool IsValid() const { return pages_ != nullptr; }
  // Copies `count` units to the end of the page and returns where they are.
  template <typename Unit>
  Unit* AtTheEnd(const Unit* units, size_t count) {
    // With a page of 4096 bytes, 100 units of 2 bytes start at offset 3896 and end with byte 4095.
    // The units must fit into one page, IsValid() must hold, and each call writes over the same
    // end of the page.
    Unit* at = reinterpret_cast<Unit*>(pages_ + size_ - count * sizeof(Unit));
    std::copy_n(units, count, at);
    return at;
  }

 private:
  char* pages_ = nullptr;
  size_t size_ = 0;
};

// A command text that ends where readable memory ends is read up to its end
// only, on both routes, however short it is (the launch keeps a copy of its
// start for crash dumps).
TEST_F(LaunchTest, ACommandTextIsReadToItsEndOnly) {
  GuardedPage page;
  ASSERT_TRUE(page.IsValid());
  const std::u16string command = ChildCommand(L"--exit=4");
  // Below 199 units the crash-dump copy is limited by the length of the text and not by its
  // buffer. A copy of a fixed 199 units would run into the unreadable page.
  ASSERT_LT(command.size(), 199u);
  // No NUL follows the view, so code that looked for one would fault as well.
  const std::u16string_view view(page.AtTheEnd(command.data(), command.size()),
                                 command.size());
  for (const bool elevated : {false, true}) {
    SCOPED_TRACE(elevated ? "elevated" : "direct");
    EXPECT_EQ(WaitedExitCode(view, elevated), 4u);
  }
}

// The caller's environment block is read up to its closing empty text and
// not one unit further: here it ends at the end of a page, before a page
// that cannot be read.
TEST_F(LaunchTest, TheCallersEnvironmentIsReadToItsEndOnly) {
  // Two texts of 9 units with a NUL each make 20 units, and the literal's own NUL is the closing
  // empty text, 21 in all. That is also what EnvironmentBlockLength gives, so the launch may read
  // exactly up to the end of the page.
  static constexpr wchar_t kBlock[] = L"ORVEX_A=1\0ORVEX_B=2\0";  // + NUL
  static wchar_t* g_block = nullptr;
  static wchar_t* g_freed = nullptr;
  GuardedPage page;
  ASSERT_TRUE(page.IsValid());
  g_block = page.AtTheEnd(kBlock, std::size(kBlock));

  LaunchSystemCalls calls = RecordingCalls();
  // The block is the guarded page's: the launch hands it back to the calls
  // that gave it, and the page stays.
  calls.get_environment_strings = []() -> wchar_t* { return g_block; };
  // Notes the pointer and frees nothing, because the memory belongs to `page`.
  calls.free_environment_strings = [](wchar_t* block) -> BOOL {
    g_freed = block;
    return TRUE;
  };
  LaunchOptions options;
  // A change is needed for the launch to read the block at all; without one the child would
  // inherit the environment directly.
  options.environment_changes = {{u"ORVEX_C", u"3"}};
  ::DeleteFileW(report_path_.c_str());
  Process process = internal::LaunchProcessWith(ChildCommand(), options, calls);
  ASSERT_TRUE(process.IsValid());
  ASSERT_EQ(::WaitForSingleObject(process.Handle(), kChildTimeoutMilliseconds),
            WAIT_OBJECT_0);
  // Written in sorted order, the order in which Comparable returns the child's texts.
  const std::vector<std::wstring> expected = {L"ORVEX_A=1", L"ORVEX_B=2",
                                              L"ORVEX_C=3"};
  EXPECT_EQ(Comparable(ReadReport().environment, expected), expected);
  EXPECT_EQ(g_freed, g_block);
}

}  // namespace
}  // namespace base
