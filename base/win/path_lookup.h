#ifndef BASE_WIN_PATH_LOOKUP_H_
#define BASE_WIN_PATH_LOOKUP_H_

#include <cstdint>

#include "base/files/file_path.h"

namespace base {

// Numbers that name well-known paths. Any other number names no path.
enum class PathKey : int32_t {
  // The running executable's full path.
  kExecutableFile = 1,
  // The module that holds this code; in both programs the executable.
  kModuleFile = 2,
  kExecutableDir = 3,
  kModuleDir = 4,
  kModuleDirAlias = 5,
  kTempDir = 6,
  kHomeDir = 7,
  kUserDesktopDir = 8,
  // Asked afresh on every lookup; never cached.
  kCurrentDir = 9,
  // Used by test code only.
  kTestSourceRootDir = 10,
  kTestOutputRootDir = 11,
  kTestGeneratedDir = 12,
  kTestDataDir = 13,

  kWindowsDir = 101,
  kSystemDir = 102,
  kProgramFilesDir = 103,
  // The 32-bit Program Files folder; Program Files itself on 32-bit x86.
  kProgramFilesX86Dir = 104,
  kProgramFilesNativeDir = 105,
  kInternetCacheDir = 106,
  kCommonStartMenuProgramsDir = 107,
  kStartMenuProgramsDir = 108,
  kCommonStartupDir = 109,
  kStartupDir = 110,
  kRoamingAppDataDir = 111,
  kLocalAppDataDir = 112,
  kCommonAppDataDir = 113,
  kApplicationShortcutsDir = 114,
  kCommonDesktopDir = 115,
  kQuickLaunchDir = 116,
  kTaskbarPinsDir = 117,
  kImplicitAppShortcutsDir = 118,
  kFontsDir = 119,
  // Windows\SystemTemp when writable, else Program Files when writable.
  kSystemTempDir = 120,
  kOneDriveDir = 121,
};

// The environment variable that may name the source root for
// kTestSourceRootDir; a relative value is taken from the executable's
// directory.
inline constexpr char16_t kSourceRootVariable[] = u"ORVEX_SOURCE_ROOT";

#if defined(_WIN32)

// The process-wide key-to-path service. Answers are cached for the life of
// the process (except kCurrentDir); failures are not.
class PathLookup {
 public:
  PathLookup() = delete;

  // Sets `out` to the non-empty path for `key` and returns true, or returns
  // false and leaves `out` unchanged when the key has no path.
  [[nodiscard]] static bool Get(PathKey key, FilePath& out);
};

namespace internal {

// Returns how many lookups have asked the providers (rather than being
// answered from the cache or being kCurrentDir) since the process started.
int64_t PathProviderWalksForTesting();

// Fills `buffer` of `size` units the way GetModuleFileNameW does for one
// module and returns its count.
using ModuleFileFill = uint32_t (*)(wchar_t* buffer, uint32_t size);

// Sets `out` to the module path that `fill` gives and returns true; returns
// false and leaves `out` unchanged when the fill fails or fills its whole
// buffer of 260 units (the path was cut, so it names another file).
bool ModuleFilePath(ModuleFileFill fill, FilePath& out);

}  // namespace internal

#endif  // defined(_WIN32)

}  // namespace base

#endif  // BASE_WIN_PATH_LOOKUP_H_
