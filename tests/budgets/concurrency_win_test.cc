// Many runs of a program started at once: every run starts its own browser
// and ends well, and the launcher's shared registry value ends at 0.

#include "base/windows_support.h"
#include <gtest/gtest.h>

#include <cstdio>
#include <cwchar>
#include <optional>
#include <string>
#include <vector>

#include "base/test/child_process_win_for_test.h"
#include "tests/e2e_support_win.h"
#include "tests/stand_in_record.h"

namespace {

using e2e::CopyTo;
using e2e::CreateDirectories;
using e2e::CreateProcessRetrying;
using e2e::ReadBytes;
using e2e::ScratchDirectory;
using e2e::ToUtf16;

constexpr int kRuns = 50;

// Returns this process's environment with the stand-in's record path set to
// `record_path`, as a block for CreateProcessW.
std::wstring EnvironmentWithRecordPath(const std::wstring& record_path) {
  const std::wstring variable = stand_in::kRecordPathVariable;
  wchar_t* own = ::GetEnvironmentStringsW();
  std::wstring block;
  for (const wchar_t* entry = own; *entry; entry += wcslen(entry) + 1) {
    if (_wcsnicmp(entry, (variable + L"=").c_str(), variable.size() + 1) == 0) {
      continue;
    }
    block.append(entry).push_back(L'\0');
  }
  ::FreeEnvironmentStringsW(own);
  block.append(variable + L"=" + record_path).push_back(L'\0');
  block.push_back(L'\0');
  return block;
}

// The command text of every run: the program alone.
std::wstring CommandText(const std::wstring& program) {
  return L"\"" + program + L"\"";
}

std::string Hex(DWORD code) {
  char text[16];
  std::snprintf(text, sizeof(text), "0x%lX", static_cast<unsigned long>(code));
  return text;
}

std::wstring RecordPath(const std::wstring& directory, int run) {
  return directory + L"\\run" + std::to_wstring(run) + L".txt";
}

struct Burst {
  std::vector<DWORD> exit_codes;  // One per run, in order.
  DWORD processes = 0;  // Every process that ran: programs and browsers.
  bool all_ended = false;
};

// Starts `runs` copies of `program` suspended in one job, each telling its
// browser to record into its own file under `record_directory` (numbered
// from `first_run`), releases them all at once and waits until every
// process in the job has ended.
Burst StartAtOnce(const std::wstring& program,
                  const std::wstring& record_directory, int runs,
                  int first_run = 0) {
  Burst burst;
  HANDLE job = ::CreateJobObjectW(nullptr, nullptr);
  JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits = {};
  limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
  ::SetInformationJobObject(job, JobObjectExtendedLimitInformation, &limits,
                            sizeof(limits));

  std::vector<PROCESS_INFORMATION> started;
  for (int run = first_run; run < first_run + runs; ++run) {
    std::wstring command = CommandText(program);
    std::wstring environment =
        EnvironmentWithRecordPath(RecordPath(record_directory, run));
    STARTUPINFOW startup = {};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION process = {};
    DWORD error = 0;
    if (!CreateProcessRetrying(program.c_str(), command.data(), FALSE,
                               CREATE_SUSPENDED | CREATE_UNICODE_ENVIRONMENT,
                               environment.data(), nullptr, startup, process,
                               error)) {
      ADD_FAILURE() << "run " << run << " of "
                    << base::test::MessageText(command)
                    << " not created: error " << error;
      continue;
    }
    EXPECT_TRUE(::AssignProcessToJobObject(job, process.hProcess));
    started.push_back(process);
  }
  for (const PROCESS_INFORMATION& process : started) {
    ::ResumeThread(process.hThread);
  }
  for (const PROCESS_INFORMATION& process : started) {
    DWORD code = STILL_ACTIVE;
    if (::WaitForSingleObject(process.hProcess, base::test::SafetyLimitMs()) ==
        WAIT_OBJECT_0) {
      ::GetExitCodeProcess(process.hProcess, &code);
    }
    burst.exit_codes.push_back(code);
    ::CloseHandle(process.hThread);
    ::CloseHandle(process.hProcess);
  }

  // The browsers are in the job too, and the programs do not wait for them.
  JOBOBJECT_BASIC_ACCOUNTING_INFORMATION accounting = {};
  for (DWORD waited = 0; waited < base::test::SafetyLimitMs(); waited += 10) {
    ::QueryInformationJobObject(job, JobObjectBasicAccountingInformation,
                                &accounting, sizeof(accounting), nullptr);
    if (accounting.ActiveProcesses == 0) {
      burst.all_ended = true;
      break;
    }
    ::Sleep(10);
  }
  burst.processes = accounting.TotalProcesses;
  ::CloseHandle(job);
  return burst;
}

std::optional<stand_in::Record> ReadRecord(const std::wstring& directory,
                                           int run) {
  const std::optional<std::string> text = ReadBytes(RecordPath(directory, run));
  if (!text) return std::nullopt;
  return stand_in::ParseRecord(*text);
}

// Checks that every run of `program` ended with 0 and started exactly one
// browser, and returns the records of the browsers, one per run.
//
// A run whose own start of the browser failed (it ended with
// `failed_start_exit_code` and no browser recorded anything) is run once
// more, alone, through the tests' retry policy, with a line that says so:
// under heavy load Wine now and then fails a CreateProcessW that succeeds
// on the next try, which says nothing about the program. Any other wrong
// end, or the same again, fails the test with the run's index, exit code
// and command text.
std::vector<stand_in::Record> CheckBurst(const Burst& burst,
                                         const std::wstring& program,
                                         const std::wstring& record_directory,
                                         DWORD failed_start_exit_code) {
  EXPECT_TRUE(burst.all_ended);
  EXPECT_EQ(burst.exit_codes.size(), size_t{kRuns});
  const std::string command = base::test::MessageText(CommandText(program));
  DWORD processes = burst.processes;
  int repeated = 0;
  std::vector<stand_in::Record> records;
  for (int run = 0; run < kRuns && run < int(burst.exit_codes.size()); ++run) {
    DWORD exit_code = burst.exit_codes[run];
    std::optional<stand_in::Record> record = ReadRecord(record_directory, run);
    bool first = true;
    std::string trouble;
    const bool ran = base::test::RetryUnderLoad(
        "run " + std::to_string(run) + " of " + command,
        [&](std::string& attempt_trouble) {
          if (!first) {
            // Alone, with the same command text and record file.
            const Burst again = StartAtOnce(program, record_directory, 1, run);
            exit_code =
                again.exit_codes.empty() ? STILL_ACTIVE : again.exit_codes[0];
            record = ReadRecord(record_directory, run);
            // Counted without the failed run's browser, which Wine may or
            // may not have counted (see below).
            processes += again.processes - 1;
            ++repeated;
          }
          first = false;
          if (exit_code != failed_start_exit_code || record) return true;
          attempt_trouble = "ended " + Hex(exit_code) +
                            " with no browser record (its start of the "
                            "browser failed)";
          return false;
        },
        trouble);
    if (!ran || exit_code != 0 || !record) {
      ADD_FAILURE() << "run " << run << " of " << command << " ended "
                    << Hex(exit_code)
                    << (record ? "" : " with no browser record")
                    << (trouble.empty() ? "" : ": " + trouble);
      continue;
    }
    records.push_back(*record);
  }
  if (repeated > 0) {
    std::printf("%d of %d runs repeated after a failed start of the browser\n",
                repeated, kRuns);
  }
  // Each run is the program and its browser. A run whose start of the
  // browser failed counted itself and, when Wine created the browser's
  // process but never ran it, that process too: one more for each such run
  // at the most. Without a repeated run the count is exact.
  EXPECT_GE(processes, DWORD{2 * kRuns});
  EXPECT_LE(processes, DWORD{2 * kRuns} + DWORD(repeated));
  return records;
}

class ConcurrentStartsTest : public ::testing::Test {
 protected:
  ScratchDirectory scratch_{L"budgets"};
  const std::wstring records_ = scratch_.path() + L"\\records";
};

TEST_F(ConcurrentStartsTest, Launchers) {
  // The launcher three folders below the "Last Browser" file.
  const std::wstring launcher =
      scratch_.path() + L"\\a\\b\\c\\orvex_pwa_launcher.exe";
  const std::wstring browser_directory = scratch_.path() + L"\\browser";
  const std::wstring browser = browser_directory + L"\\orvex.exe";
  ASSERT_TRUE(CopyTo(e2e::LauncherExecutable(), launcher));
  ASSERT_TRUE(CopyTo(e2e::StandInExecutable(), browser));
  ASSERT_TRUE(e2e::WriteBytes(scratch_.path() + L"\\Last Browser",
                              e2e::Utf16LeBytes(browser)));
  ASSERT_TRUE(CreateDirectories(records_));
  // A value that no run writes, so that the end value is the runs' own.
  e2e::WriteResultValue(7);

  const Burst burst = StartAtOnce(launcher, records_, kRuns);

  // The launcher reports a failed start of the browser with exit 2.
  const std::vector<stand_in::Record> records =
      CheckBurst(burst, launcher, records_, 2);
  EXPECT_EQ(records.size(), size_t{kRuns});
  const std::vector<std::u16string> expected_arguments = {
      ToUtf16(browser), u"--pwa-launcher-version=" ORVEX_PRODUCT_VERSION};
  for (const stand_in::Record& record : records) {
    EXPECT_EQ(record.arguments, expected_arguments);
    EXPECT_EQ(record.current_directory, ToUtf16(browser_directory));
  }
  EXPECT_EQ(e2e::ReadResultValue(), (e2e::RegistryValue{REG_DWORD, 4, 0}));
  e2e::DeleteResultKey();
}

TEST_F(ConcurrentStartsTest, Proxies) {
  const std::wstring directory = scratch_.path() + L"\\browser";
  const std::wstring proxy = directory + L"\\orvex_proxy.exe";
  const std::wstring assembly =
      L"\\" ORVEX_PRODUCT_VERSION "\\" ORVEX_PRODUCT_VERSION ".manifest";
  ASSERT_TRUE(CopyTo(e2e::ProxyExecutable(), proxy));
  ASSERT_TRUE(CopyTo(e2e::DirectoryOf(e2e::ProxyExecutable()) + assembly,
                     directory + assembly));
  ASSERT_TRUE(CopyTo(e2e::StandInExecutable(), directory + L"\\orvex.exe"));
  ASSERT_TRUE(CreateDirectories(records_));

  const Burst burst = StartAtOnce(proxy, records_, kRuns);

  // The proxy treats a failed start of the browser as fatal.
  const std::vector<stand_in::Record> records =
      CheckBurst(burst, proxy, records_, e2e::kCrashExitCode);
  EXPECT_EQ(records.size(), size_t{kRuns});
  const std::vector<std::u16string> expected_arguments = {
      ToUtf16(directory + L"\\orvex.exe")};
  for (const stand_in::Record& record : records) {
    EXPECT_EQ(record.arguments, expected_arguments);
    EXPECT_EQ(record.current_directory, ToUtf16(directory));
  }
}

}  // namespace
