// The web-app launcher: starts the browser that the "Last Browser" file names
// for an installed web application, records the outcome in the user's
// registry hive, and exits without waiting for the browser.

#include "base/windows_support.h"

#include "base/cmdline/process_command_line.h"
#include "base/files/file_path.h"
#include "base/files/file_util.h"
#include "base/immediate_crash.h"
#include "base/log/logging.h"
#include "base/process/launch.h"
#include "base/win/path_lookup.h"
#include "install/install_details.h"
#include "launch/launch_plan.h"
#include "launch/launcher_launch_plan.h"
#include "launch/startup_win.h"
#include "launcher/last_browser.h"
#include "launcher/launcher_log.h"

int WINAPI wWinMain(HINSTANCE, HINSTANCE, wchar_t*, int) {
  // The first call, which always makes the command line.
  (void)base::InitProcessCommandLine();

  // Nothing is logged on the way in normal operation; a failed check's
  // message, if any, goes to the debugger only, since nobody watches this
  // windowless program's other outputs.
  base::LoggingSettings logging_settings;
  logging_settings.destinations = base::kLogToDebugStream;
  logging_settings.old_log_action = base::OldLogAction::kAppendToOldLogFile;
  // Without a log file nothing can fail.
  (void)base::ConfigureLogging(logging_settings);

  base::FilePath executable;
  CHECK(base::PathLookup::Get(base::PathKey::kExecutableFile, executable));

  const base::FilePath last_browser_file =
      launcher::LastBrowserFilePath(executable.DirName());
  CHECK(base::PathExists(last_browser_file));
  const base::FilePath browser = launcher::ReadLastBrowser(last_browser_file);
  CHECK(!browser.empty());
  CHECK(base::PathExists(browser));

  install::SetProcessInstallDetails(
      install::MakePrimaryInstallDetails(browser));

  launcher::LauncherLog log;
  log.WriteResult(launcher::LaunchResult::kStarted);

  const launch::StartupFacts startup = launch::ReadStartupFacts();

  const launch::LaunchPlan plan = launch::PlanLauncherLaunch(
      browser, base::ProcessCommandLine(), startup.flags, startup.title);

  const base::LaunchOptions options = launch::LaunchOptionsFor(plan);

  // The browser's handle is released at once: the launcher never waits for
  // it.
  const launcher::LaunchResult result =
      base::LaunchProcess(plan.command_line, options).IsValid()
          ? launcher::LaunchResult::kSuccess
          : launcher::LaunchResult::kLaunchFailed;

  log.WriteResult(result);
  return launcher::ExitCodeFor(result);
}
