/*
 * Reports an unsupported Windows version in two independent ways: a log line, and a dump that
 * carries the version numbers as crash keys.
 */
#include "base/log/windows_version_report.h"

#include <cstdint>
#include <string>

#include "base/log/crash_key.h"
#include "base/log/dump_without_crashing.h"
#include "base/log/logging.h"

namespace base::internal {

namespace {
// 24 * 60 * 60 seconds times 1'000'000.
constexpr int64_t kOneDayInMicroseconds = 86'400'000'000;
}  // namespace

void WriteUnsupportedVersionReport(const UnsupportedVersionReport& report) {
  // Guards only the log line; the dump is attempted even when this level is off.
  if (IsLevelEnabled(kLogERROR)) {
    LogMessage(report.log_site.file, report.log_site.line, kLogERROR).stream()
        << "Unsupported version: " << report.major << "." << report.minor << "."
        << report.build;
  }
  // Static, so later calls reuse the same three keys.
  static CrashKey major_key("WindowsVersion-major", 32);
  static CrashKey minor_key("WindowsVersion-minor", 32);
  static CrashKey build_key("WindowsVersion-build", 32);
  // The scoped values must stay alive across the dump call below.
  ScopedCrashKeyValue major_value(major_key, std::to_string(report.major));
  ScopedCrashKeyValue minor_value(minor_key, std::to_string(report.minor));
  ScopedCrashKeyValue build_value(build_key, std::to_string(report.build));
  // One dump a day is enough; a skipped one needs nothing done.
  (void)DumpWithoutCrashing(report.dump_site, kOneDayInMicroseconds);
}

}  // namespace base::internal
