// Many runs of a program started at once: every run starts its own browser
// and ends well, and the launcher's shared registry value ends at 0.

#include "base/windows_support.h"
#include <gtest/gtest.h>

#include <cstdio>
#include <cwchar>
#include <optional>
#include <string>
#include <vector>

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

std::wstring RecordPath(const std::wstring& directory, int run) {
  return directory + L"\\run" + std::to_wstring(run) + L".txt";
}

struct Burst {
  std::vector<DWORD> exit_codes;  // One per run, in order.
  DWORD processes = 0;  // Every process that ran: programs and browsers.
  bool all_ended = false;
};

// Starts `runs` copies of `program` suspended in one job, each telling its
// browser to record into its own file under `record_directory`, releases
// them all at once and waits until every process in the job has ended.
Burst StartAtOnce(const std::wstring& program,
                  const std::wstring& record_directory, int runs) {
  Burst burst;
  HANDLE job = ::CreateJobObjectW(nullptr, nullptr);
  JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits = {};
  limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
  ::SetInformationJobObject(job, JobObjectExtendedLimitInformation, &limits,
                            sizeof(limits));

  std::vector<PROCESS_INFORMATION> started;
  for (int run = 0; run < runs; ++run) {
    std::wstring command = L"\"" + program + L"\"";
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
      ADD_FAILURE() << "run " << run << " not created: " << error;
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
    if (::WaitForSingleObject(process.hProcess, 60000) == WAIT_OBJECT_0) {
      ::GetExitCodeProcess(process.hProcess, &code);
    }
    burst.exit_codes.push_back(code);
    ::CloseHandle(process.hThread);
    ::CloseHandle(process.hProcess);
  }

  // The browsers are in the job too, and the programs do not wait for them.
  JOBOBJECT_BASIC_ACCOUNTING_INFORMATION accounting = {};
  for (int waited = 0; waited < 60000; waited += 10) {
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

// Checks that every run ended with 0 and started exactly one browser, and
// returns the records of the browsers, one per run.
std::vector<stand_in::Record> CheckBurst(const Burst& burst,
                                         const std::wstring& record_directory) {
  EXPECT_TRUE(burst.all_ended);
  EXPECT_EQ(burst.exit_codes, std::vector<DWORD>(kRuns, 0));
  EXPECT_EQ(burst.processes, DWORD{2 * kRuns});
  std::vector<stand_in::Record> records;
  for (int run = 0; run < kRuns; ++run) {
    const std::optional<std::string> text =
        ReadBytes(RecordPath(record_directory, run));
    std::optional<stand_in::Record> record;
    if (text) record = stand_in::ParseRecord(*text);
    if (!record) {
      ADD_FAILURE() << "no whole record from run " << run;
      continue;
    }
    records.push_back(*record);
  }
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

  const std::vector<stand_in::Record> records = CheckBurst(burst, records_);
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

  const std::vector<stand_in::Record> records = CheckBurst(burst, records_);
  EXPECT_EQ(records.size(), size_t{kRuns});
  const std::vector<std::u16string> expected_arguments = {
      ToUtf16(directory + L"\\orvex.exe")};
  for (const stand_in::Record& record : records) {
    EXPECT_EQ(record.arguments, expected_arguments);
    EXPECT_EQ(record.current_directory, ToUtf16(directory));
  }
}

}  // namespace
