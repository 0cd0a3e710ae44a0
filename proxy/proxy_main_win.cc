// The browser proxy: starts "orvex.exe" from its own directory with every
// item of its own command line and a switch that says how it was started,
// then exits without waiting for the browser.

#include "base/windows_support.h"

#include "base/cmdline/process_command_line.h"
#include "base/files/file_path.h"
#include "base/immediate_crash.h"
#include "base/log/logging.h"
#include "base/process/launch.h"
#include "base/win/path_lookup.h"
#include "launch/launch_plan.h"
#include "launch/proxy_launch_plan.h"
#include "launch/startup_win.h"

int WINAPI wWinMain(HINSTANCE, HINSTANCE, wchar_t*, int) {
  // The first call, which always makes the command line.
  (void)base::InitProcessCommandLine();

  base::LoggingSettings logging_settings;
  logging_settings.destinations =
      base::kLogToDebugStream | base::kLogToStandardError;
  logging_settings.old_log_action = base::OldLogAction::kAppendToOldLogFile;
  // Without a log file nothing can fail.
  (void)base::ConfigureLogging(logging_settings);

  base::FilePath own_directory;
  CHECK(base::PathLookup::Get(base::PathKey::kExecutableDir, own_directory));

  const launch::StartupFacts startup = launch::ReadStartupFacts();

  const launch::LaunchPlan plan = launch::PlanProxyLaunch(
      own_directory, base::ProcessCommandLine(), startup.flags, startup.title);

  const base::LaunchOptions options = launch::LaunchOptionsFor(plan);

  // A browser that cannot be started leaves the proxy nothing to do and no
  // way to say so, so the failure ends the process like a broken
  // precondition.
  CHECK(base::LaunchProcess(plan.command_line, options).IsValid());
  return 0;
}
