#include "base/windows_support.h"

#include <algorithm>

#include "base/win/registry_key.h"
#include "install/install_details.h"
#include "launcher/launcher_log.h"

namespace launcher {

LauncherLog::LauncherLog()
    : key_(base::RegistryKey::OpenOrCreate(
          HKEY_CURRENT_USER, install::InstallRegistryPath(), KEY_SET_VALUE)) {}

LauncherLog::~LauncherLog() { key_.Close(); }

void LauncherLog::WriteResult(LaunchResult result) {
  const int32_t code = static_cast<int32_t>(result);
  // The record is for whoever looks later; a failed write must not change
  // what the launcher does.
  (void)key_.WriteDword(kLaunchResultValueName,
                        static_cast<DWORD>(std::max<int32_t>(code, 0)));
}

}  // namespace launcher
