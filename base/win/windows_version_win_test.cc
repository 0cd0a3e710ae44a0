#include "base/windows_support.h"

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "base/win/windows_version.h"
#include "gtest/gtest.h"

// Linked twice: once with a manifest that declares Windows 10 and once
// without any manifest, since the system presents a different version to
// each. CTest tells each program which it is, through
// ORVEX_TEST_DECLARES_WINDOWS_10 (1 or 0).

namespace base {
namespace {

#if defined(ORVEX_ARCH_X86)
constexpr bool kIs32BitProcess = true;
#else
constexpr bool kIs32BitProcess = false;
#endif

// Ends the test program when it was not told which kind it is: a default
// would let one of the two programs test the wrong expectation.
bool DeclaresWindows10() {
  const char* variable = std::getenv("ORVEX_TEST_DECLARES_WINDOWS_10");
  const std::string_view kind = variable ? variable : "";
  if (kind != "0" && kind != "1") {
    std::fprintf(stderr, "ORVEX_TEST_DECLARES_WINDOWS_10 must be 0 or 1\n");
    std::abort();
  }
  return kind == "1";
}

bool RunsUnderWine() {
  const HMODULE ntdll = ::GetModuleHandleW(L"ntdll.dll");
  return ntdll && ::GetProcAddress(ntdll, "wine_get_version");
}

OSVERSIONINFOEXW SystemVersion() {
  OSVERSIONINFOEXW version = {};
  version.dwOSVersionInfoSize = sizeof(version);
  EXPECT_TRUE(::GetVersionExW(reinterpret_cast<OSVERSIONINFOW*>(&version)));
  return version;
}

std::string ReadCurrentVersionText(const wchar_t* name) {
  wchar_t buffer[1024] = {};
  DWORD size = sizeof(buffer);
  if (::RegGetValueW(HKEY_LOCAL_MACHINE,
                     L"SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion", name,
                     RRF_RT_REG_SZ, nullptr, buffer, &size) != ERROR_SUCCESS) {
    return "";
  }
  std::string narrow;
  for (const wchar_t* p = buffer; *p; ++p) narrow += static_cast<char>(*p);
  return narrow;
}

// The version of the running system as ntdll has it, which no manifest
// changes: a source of the expected numbers apart from the code under test.
OSVERSIONINFOEXW TrueSystemVersion() {
  using RtlGetVersionFunction = LONG(WINAPI*)(OSVERSIONINFOEXW*);
  OSVERSIONINFOEXW version = {};
  version.dwOSVersionInfoSize = sizeof(version);
  const HMODULE ntdll = ::GetModuleHandleW(L"ntdll.dll");
  const auto rtl_get_version = reinterpret_cast<RtlGetVersionFunction>(
      reinterpret_cast<void (*)()>(::GetProcAddress(ntdll, "RtlGetVersion")));
  EXPECT_NE(rtl_get_version, nullptr);
  if (rtl_get_version) {
    EXPECT_EQ(rtl_get_version(&version), 0);
  }
  return version;
}

// What the test run says the machine presents, from ORVEX_EXPECTED_WINDOWS
// ("major.minor.build.revision release", e.g. "10.0.22631.4602 23H2"), which
// the Windows 11 pass sets; absent when the variable is not set.
struct ExpectedWindows {
  uint32_t major = 0;
  uint32_t minor = 0;
  uint32_t build = 0;
  uint32_t patch = 0;
  std::string release_id;
};

std::optional<ExpectedWindows> ExpectedWindowsOfTheTestRun() {
  const char* variable = std::getenv("ORVEX_EXPECTED_WINDOWS");
  if (!variable || !*variable) return std::nullopt;
  ExpectedWindows expected;
  char release_id[32] = {};
  if (std::sscanf(variable, "%u.%u.%u.%u %31s", &expected.major,
                  &expected.minor, &expected.build, &expected.patch,
                  release_id) != 5) {
    std::fprintf(stderr,
                 "ORVEX_EXPECTED_WINDOWS is not like "
                 "\"10.0.22631.4602 23H2\": %s\n",
                 variable);
    std::abort();
  }
  expected.release_id = release_id;
  return expected;
}

// First in this file, so that the threads race to create the record.
TEST(OsVersionInfo, IsCreatedOnceForAllThreads) {
  std::vector<const OsVersionInfo*> seen(8);
  std::vector<std::thread> threads;
  for (size_t i = 0; i < seen.size(); ++i)
    threads.emplace_back([&seen, i] { seen[i] = &GetOsVersionInfo(); });
  for (std::thread& thread : threads) thread.join();
  const std::set<const OsVersionInfo*> distinct(seen.begin(), seen.end());
  EXPECT_EQ(distinct.size(), 1u);
  EXPECT_EQ(*distinct.begin(), &GetOsVersionInfo());
}

TEST(OsVersionInfo, MatchesWhatTheSystemReports) {
  const OSVERSIONINFOEXW version = SystemVersion();
  const OsVersionInfo& info = GetOsVersionInfo();
  EXPECT_EQ(info.major, version.dwMajorVersion);
  EXPECT_EQ(info.minor, version.dwMinorVersion);
  EXPECT_EQ(info.build, version.dwBuildNumber);
  EXPECT_EQ(info.release,
            MajorMinorBuildToVersion(info.major, info.minor, info.build));
  EXPECT_EQ(GetOsRelease(), info.release);

  DWORD product_type = 0;
  ASSERT_TRUE(::GetProductInfo(version.dwMajorVersion, version.dwMinorVersion,
                               0, 0, &product_type));
  EXPECT_EQ(info.product_type, product_type);
  EXPECT_EQ(info.edition, EditionFromProductType(product_type));

  SYSTEM_INFO system = {};
  ::GetNativeSystemInfo(&system);
  EXPECT_EQ(info.processors, system.dwNumberOfProcessors);
  EXPECT_GE(info.processors, 1u);
  EXPECT_EQ(info.allocation_granularity, system.dwAllocationGranularity);
  EXPECT_EQ(info.allocation_granularity, 65536u);

  // Wine has none of these values; Windows has at least "ReleaseId" or
  // "DisplayVersion". Either way the record holds what the registry holds.
  DWORD ubr = 0;
  DWORD ubr_size = sizeof(ubr);
  if (::RegGetValueW(HKEY_LOCAL_MACHINE,
                     L"SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion", L"UBR",
                     RRF_RT_REG_DWORD, nullptr, &ubr,
                     &ubr_size) != ERROR_SUCCESS) {
    ubr = 0;
  }
  EXPECT_EQ(info.patch, ubr);
  std::string release_id = ReadCurrentVersionText(L"DisplayVersion");
  if (release_id.empty()) release_id = ReadCurrentVersionText(L"ReleaseId");
  EXPECT_EQ(info.release_id, release_id);
  // A machine that presents an update revision and a release name must
  // have them in the record, not only agree with an empty registry.
  if (const std::optional<ExpectedWindows> expected =
          ExpectedWindowsOfTheTestRun()) {
    EXPECT_EQ(info.patch, expected->patch);
    EXPECT_EQ(info.release_id, expected->release_id);
  }
}

TEST(OsVersionInfo, FollowsTheProgramsManifest) {
  const OsVersionInfo& info = GetOsVersionInfo();
  if (DeclaresWindows10()) {
    // A program that declares Windows 10 sees the true version.
    const OSVERSIONINFOEXW system = TrueSystemVersion();
    EXPECT_EQ(info.major, 10u);
    EXPECT_EQ(info.minor, 0u);
    EXPECT_EQ(info.major, system.dwMajorVersion);
    EXPECT_EQ(info.minor, system.dwMinorVersion);
    EXPECT_EQ(info.build, system.dwBuildNumber);
    EXPECT_GE(info.release, OsRelease::kWin10);
    EXPECT_LT(info.release, OsRelease::kNewerRelease);
    // Wine takes the build from the registry unless told otherwise; the
    // test run may say what its prefix presents.
    const std::optional<ExpectedWindows> expected =
        ExpectedWindowsOfTheTestRun();
    if (expected) {
      EXPECT_EQ(info.major, expected->major);
      EXPECT_EQ(info.minor, expected->minor);
      EXPECT_EQ(info.build, expected->build);
    } else if (RunsUnderWine()) {
      EXPECT_EQ(std::to_string(info.build),
                ReadCurrentVersionText(L"CurrentBuildNumber"));
    }
    // The releases of the builds that the test prefixes present (Wine's
    // Windows 10 setting is 10.0.18362); a run that names another build
    // must list it here.
    const struct {
      uint32_t build;
      OsRelease release;
    } releases[] = {{18362, OsRelease::kWin10_18362},
                    {22631, OsRelease::kWin11_22631}};
    bool listed = false;
    for (const auto& r : releases) {
      if (r.build != info.build) continue;
      listed = true;
      EXPECT_EQ(info.release, r.release) << r.build;
    }
    if (expected) {
      EXPECT_TRUE(listed) << "no release listed for build " << info.build;
    }
  } else {
    // Without a manifest, Windows 8.1 and later present Windows 8.
    EXPECT_EQ(info.major, 6u);
    EXPECT_EQ(info.minor, 2u);
    EXPECT_EQ(info.build, 9200u);
    EXPECT_EQ(info.release, OsRelease::kWin8);
  }
}

TEST(OsVersionInfo, ReportsEmulationOfThirtyTwoBitProcesses) {
  const OsVersionInfo& info = GetOsVersionInfo();
  if (kIs32BitProcess) {
    EXPECT_EQ(info.wow64_mode, Wow64Mode::kX86);
  } else {
    EXPECT_EQ(info.wow64_mode, Wow64Mode::kDisabled);
  }
  EXPECT_EQ(info.native_machine, NativeMachine::kX64);

  // Without IsWow64Process2 the native machine of a process that is not
  // emulated stays unknown.
  const internal::Wow64State fallback =
      internal::QueryWow64State(::GetCurrentProcess(), false);
  EXPECT_EQ(fallback.mode, info.wow64_mode);
  EXPECT_EQ(fallback.native_machine,
            kIs32BitProcess ? NativeMachine::kX64 : NativeMachine::kUnknown);

  // A failed query (a handle that is not a process) leaves both values
  // undetermined.
  const HANDLE event = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
  ASSERT_NE(event, nullptr);
  for (bool use_is_wow64_process2 : {true, false}) {
    const internal::Wow64State failed =
        internal::QueryWow64State(event, use_is_wow64_process2);
    EXPECT_EQ(failed.mode, Wow64Mode::kUnknown) << use_is_wow64_process2;
    EXPECT_EQ(failed.native_machine, NativeMachine::kUnknown)
        << use_is_wow64_process2;
  }
  ::CloseHandle(event);
}

TEST(GetCpuArchitecture, ReportsTheMachineNotTheProcess) {
  // A 32-bit process sees an x86 processor through GetSystemInfo; the
  // machine underneath is what counts.
  EXPECT_EQ(GetCpuArchitecture(), CpuArchitecture::kX64);
}

}  // namespace
}  // namespace base
