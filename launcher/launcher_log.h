#ifndef LAUNCHER_LAUNCHER_LOG_H_
#define LAUNCHER_LAUNCHER_LOG_H_

#include <cstdint>

#if defined(_WIN32)
#include "base/win/registry_key.h"
#endif

namespace launcher {

// How the launcher's last run went, as stored in the registry.
enum class LaunchResult : int32_t {
  // The browser process was created.
  kSuccess = 0,
  // The launcher opened its result log and has not finished.
  kStarted = 1,
  // Creating the browser process failed.
  kLaunchFailed = 2,
};

// Returns the launcher's exit code for `result`: the number it is stored as.
constexpr int ExitCodeFor(LaunchResult result) {
  return static_cast<int>(result);
}

// The registry value, under the install's key of the current user, that
// holds the LaunchResult of the launcher's last run.
inline constexpr char16_t kLaunchResultValueName[] = u"PWALauncherResult";

#if defined(_WIN32)

// Writes the launch result into the current user's registry hive. Registry
// failures are ignored: a launcher that cannot record its progress still
// starts the browser, and only the stored value is missing or stale.
class LauncherLog {
 public:
  // Opens (creating when missing) the key of the process-wide install
  // details under HKEY_CURRENT_USER for writing. The details must be set.
  // Holds no key when it cannot be opened.
  LauncherLog();
  LauncherLog(const LauncherLog&) = delete;
  LauncherLog& operator=(const LauncherLog&) = delete;
  ~LauncherLog();

  // Stores `result` as the REG_DWORD value kLaunchResultValueName (a
  // negative number as 0); a failed write leaves the old value.
  void WriteResult(LaunchResult result);

 private:
  base::RegistryKey key_;
};

#endif  // defined(_WIN32)

}  // namespace launcher

#endif  // LAUNCHER_LAUNCHER_LOG_H_
