#ifndef BASE_LOG_WINDOWS_VERSION_REPORT_H_
#define BASE_LOG_WINDOWS_VERSION_REPORT_H_

#include "base/win/windows_version.h"

namespace base::internal {

// Writes what is known of a Windows version that the release table cannot
// place: an "ERROR" line at the report's log site, and a dump at its dump
// site, at most one a day, with the version in the crash keys
// "WindowsVersion-major", "-minor" and "-build" while it is attempted.
// ConfigureLogging installs it as the process's reporter.
void WriteUnsupportedVersionReport(const UnsupportedVersionReport& report);

}  // namespace base::internal

#endif  // BASE_LOG_WINDOWS_VERSION_REPORT_H_
