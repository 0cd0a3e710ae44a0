#include "base/windows_support.h"

#include <algorithm>
#include <string>

#include "base/files/file_util.h"
#include "base/win/path_lookup.h"
#include "gtest/gtest.h"

namespace base {
namespace {

// Uses EXPECT rather than ASSERT because a fatal assertion cannot be used in a function that
// returns a value. A failed lookup is reported with its key number, and the empty path then goes
// on to the caller's comparison.
FilePath Lookup(PathKey key) {
  FilePath out;
  EXPECT_TRUE(PathLookup::Get(key, out)) << static_cast<int>(key);
  EXPECT_FALSE(out.empty()) << static_cast<int>(key);
  return out;
}

// An unset or empty variable is reported as a failure by name and yields an empty path, so a
// missing precondition shows up apart from a wrong lookup.
FilePath Environment(const wchar_t* name) {
  wchar_t buffer[MAX_PATH] = {};
  const DWORD length = ::GetEnvironmentVariableW(name, buffer, MAX_PATH);
  EXPECT_GT(length, 0u) << name;
  return FilePath(AsUtf16View(buffer));
}

TEST(PathLookupTest, ExecutableAndModule) {
  const FilePath executable = Lookup(PathKey::kExecutableFile);
  EXPECT_TRUE(executable.IsAbsolute());
  // Ties the test to the name of its program; renaming the executable means changing this text.
  EXPECT_EQ(executable.BaseName().value(), u"path_lookup_win_test.exe");
  EXPECT_TRUE(PathExists(executable));
  EXPECT_FALSE(DirectoryExists(executable));

  // The lookup code is linked into the test program itself, so the module and the executable are
  // the same file. In a DLL the two keys would differ.
  EXPECT_EQ(Lookup(PathKey::kModuleFile), executable);
  EXPECT_EQ(Lookup(PathKey::kExecutableDir), executable.DirName());
  EXPECT_EQ(Lookup(PathKey::kModuleDir), executable.DirName());
  EXPECT_EQ(Lookup(PathKey::kModuleDirAlias), executable.DirName());
  EXPECT_TRUE(DirectoryExists(Lookup(PathKey::kExecutableDir)));
}

// Stand-ins for GetModuleFileNameW: each fills the buffer as the system does
// in its case, with 'Z' in every unit it does not write.
uint32_t g_fill_room = 0;
uint32_t Fill(wchar_t* buffer, uint32_t size, size_t units, bool terminated,
              uint32_t count) {
  g_fill_room = size;
  std::fill(buffer, buffer + size, L'Z');
  std::fill(buffer, buffer + units, L'p');
  if (terminated) buffer[units] = L'\0';
  return count;
}
uint32_t FailingFill(wchar_t* buffer, uint32_t size) {
  return Fill(buffer, size, 0, true, 0);
}
// A path of 260 units or more: the system cuts it and counts the whole
// buffer (terminated since Windows Vista, not before).
uint32_t CutFill(wchar_t* buffer, uint32_t size) {
  return Fill(buffer, size, size - 1, true, size);
}
uint32_t CutUnterminatedFill(wchar_t* buffer, uint32_t size) {
  return Fill(buffer, size, size, false, size);
}
uint32_t LongestFill(wchar_t* buffer, uint32_t size) {
  return Fill(buffer, size, size - 1, true, size - 1);
}
// Counts fewer units than precede the first 'Z': only those count.
uint32_t UnterminatedFill(wchar_t* buffer, uint32_t size) {
  return Fill(buffer, size, 12, false, 10);
}

TEST(PathLookupTest, ModuleFilesThatTheSystemCutAreRefused) {
  struct Case {
    const char* name;
    internal::ModuleFileFill fill;
    bool found;
    size_t units;
  } const cases[] = {
      {"failing", &FailingFill, false, 0},
      {"cut", &CutFill, false, 0},
      {"cut, unterminated", &CutUnterminatedFill, false, 0},
      {"longest", &LongestFill, true, MAX_PATH - 1},
      {"unterminated", &UnterminatedFill, true, 10},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    g_fill_room = 0;
    FilePath out(u"untouched");
    EXPECT_EQ(internal::ModuleFilePath(c.fill, out), c.found);
    EXPECT_EQ(out.value(),
              c.found ? std::u16string(c.units, u'p') : u"untouched");
    EXPECT_EQ(g_fill_room, static_cast<uint32_t>(MAX_PATH));
  }
}

TEST(PathLookupTest, UserDirectories) {
  wchar_t temp[MAX_PATH + 1] = {};
  const DWORD length = ::GetTempPathW(MAX_PATH, temp);
  ASSERT_GT(length, 1u);
  EXPECT_EQ(Lookup(PathKey::kTempDir).value(), AsUtf16View(temp, length - 1));
  EXPECT_EQ(Lookup(PathKey::kHomeDir), Environment(L"USERPROFILE"));

  FilePath current;
  // Asked directly just before the lookup, with no change of directory in between, so both must
  // agree.
  ASSERT_TRUE(QueryCurrentDirectory(current));
  EXPECT_EQ(Lookup(PathKey::kCurrentDir), current);
}

// The expected folders come from the environment that Wine (and Windows)
// gives every process, not from the shell calls under test.
TEST(PathLookupTest, ShellFolders) {
  const FilePath roaming = Environment(L"APPDATA");
  const FilePath local = Environment(L"LOCALAPPDATA");
  const FilePath common = Environment(L"ProgramData");
  const FilePath windows = Environment(L"windir");
  const FilePath program_files = Environment(L"ProgramFiles");
  const FilePath quick_launch = roaming.Append(u"Microsoft")
                                    .Append(u"Internet Explorer")
                                    .Append(u"Quick Launch");
  const FilePath start_menu =
      roaming.Append(u"Microsoft\\Windows\\Start Menu\\Programs");
  const FilePath common_start_menu =
      common.Append(u"Microsoft\\Windows\\Start Menu\\Programs");
  // The expected system temp folder depends on the account running the test, so the table applies
  // the same writability check to choose between this folder and Program Files.
  const FilePath system_temp = windows.Append(u"SystemTemp");

  const struct {
    PathKey key;
    FilePath expected;
  } cases[] = {
      {PathKey::kUserDesktopDir,
       Environment(L"USERPROFILE").Append(u"Desktop")},
      {PathKey::kWindowsDir, windows},
      {PathKey::kSystemDir, windows.Append(u"system32")},
      {PathKey::kProgramFilesDir, program_files},
      {PathKey::kProgramFilesNativeDir, program_files},
      // The 32-bit folder on a 64-bit system, from either kind of program.
      {PathKey::kProgramFilesX86Dir, Environment(L"ProgramFiles(x86)")},
      {PathKey::kInternetCacheDir,
       local.Append(u"Microsoft\\Windows\\INetCache")},
      {PathKey::kCommonStartMenuProgramsDir, common_start_menu},
      {PathKey::kStartMenuProgramsDir, start_menu},
      {PathKey::kCommonStartupDir, common_start_menu.Append(u"StartUp")},
      {PathKey::kStartupDir, start_menu.Append(u"StartUp")},
      {PathKey::kRoamingAppDataDir, roaming},
      {PathKey::kLocalAppDataDir, local},
      {PathKey::kCommonAppDataDir, common},
      {PathKey::kCommonDesktopDir, Environment(L"PUBLIC").Append(u"Desktop")},
      {PathKey::kQuickLaunchDir, quick_launch},
      {PathKey::kTaskbarPinsDir,
       quick_launch.Append(u"User Pinned").Append(u"TaskBar")},
      {PathKey::kImplicitAppShortcutsDir,
       quick_launch.Append(u"User Pinned").Append(u"ImplicitAppShortcuts")},
      {PathKey::kFontsDir, windows.Append(u"Fonts")},
      {PathKey::kSystemTempDir,
       CanWriteToPath(system_temp) ? system_temp : program_files},
  };
  for (const auto& c : cases) {
    // Adds the key number to failures in this round, including those raised inside Lookup.
    SCOPED_TRACE(static_cast<int>(c.key));
    // The streamed text is evaluated only when the comparison fails, so the extra Lookup normally
    // does not run.
    EXPECT_EQ(Lookup(c.key), c.expected)
        << Lookup(c.key).AsUtf8() << " vs " << c.expected.AsUtf8();
  }
}

// Wine knows neither folder; on Windows both resolve. Either way a failure
// must leave the output alone.
TEST(PathLookupTest, KnownFolders) {
  for (PathKey key :
       {PathKey::kApplicationShortcutsDir, PathKey::kOneDriveDir}) {
    // The marker is not empty, so both an overwritten and a cleared output would be noticed.
    FilePath out(u"unchanged");
    if (PathLookup::Get(key, out)) {
      EXPECT_TRUE(out.IsAbsolute()) << out.AsUtf8();
    } else {
      EXPECT_EQ(out.value(), u"unchanged");
    }
  }
}

TEST(PathLookupTest, KeysWithoutPathFailAndLeaveOutputAlone) {
  // Covers zero, negative numbers, the first number after the last key and both ends of the 32-bit
  // range. The loops add the gap between 13 and 101 and the numbers from 122 to 200. The enum has
  // a fixed underlying type, so each of these casts is well defined even though no enumerator
  // matches.
  std::vector<int32_t> keys = {0, -1, -9, 122, 1000, INT32_MIN, INT32_MAX};
  for (int32_t key = 14; key <= 100; ++key) keys.push_back(key);
  for (int32_t key = 122; key <= 200; ++key) keys.push_back(key);
  for (int32_t key : keys) {
    FilePath out(u"unchanged");
    EXPECT_FALSE(PathLookup::Get(static_cast<PathKey>(key), out)) << key;
    EXPECT_EQ(out.value(), u"unchanged") << key;
  }
}

// Without the source-root variable, the source root is two levels above the
// executable's directory, and the test data directory exists only if made.
TEST(PathLookupTest, TestKeysWithoutSourceRootVariable) {
  // A null value deletes the variable. The call may fail when the variable was not set to begin
  // with, which is just as good here, so that one error is accepted.
  ASSERT_TRUE(::SetEnvironmentVariableW(AsWide(kSourceRootVariable), nullptr) ||
              ::GetLastError() == ERROR_ENVVAR_NOT_FOUND);
  const FilePath executable_dir = Lookup(PathKey::kExecutableDir);
  EXPECT_EQ(Lookup(PathKey::kTestSourceRootDir),
            executable_dir.DirName().DirName());
  // Key 11 forwards to the module directory, which in this program is the executable's directory.
  EXPECT_EQ(Lookup(PathKey::kTestOutputRootDir), executable_dir);
  EXPECT_EQ(Lookup(PathKey::kTestGeneratedDir), executable_dir.Append(u"gen"));

  // The expected location is worked out from the executable: C:\src\out\bin gives
  // C:\src\base\test\data.
  const FilePath data =
      executable_dir.DirName().DirName().Append(u"base\\test\\data");
  FilePath out(u"unchanged");
  // Either outcome is accepted as long as the lookup agrees with what is on disk.
  EXPECT_EQ(PathLookup::Get(PathKey::kTestDataDir, out), PathExists(data));
}

// A source-root value of 259 units, the most that the 260-unit buffer holds
// with its terminator, names the root; one of 260 does not fit and leaves
// the root to the next provider. Each lookup runs in a fresh process, since
// the first answer is cached.
TEST(PathLookupDeathTest, TheLongestSourceRootValueFits) {
  const FilePath executable_dir = Lookup(PathKey::kExecutableDir);
  std::u16string fits = executable_dir.value();
  while (fits.size() + 2 <= 259) fits += u"\\.";
  if (fits.size() < 259) fits += u"\\";
  ASSERT_EQ(fits.size(), 259u);
  ASSERT_TRUE(DirectoryExists(FilePath(fits)));
  const std::u16string too_long = fits + u".";
  ASSERT_TRUE(DirectoryExists(FilePath(too_long)));
  const struct {
    std::u16string value;
    std::u16string root;
  } cases[] = {
      {fits, fits},
      {too_long, executable_dir.DirName().DirName().value()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value.size());
    EXPECT_EXIT(
        {
          ::SetEnvironmentVariableW(AsWide(kSourceRootVariable),
                                    AsWide(c.value));
          FilePath root;
          std::exit(PathLookup::Get(PathKey::kTestSourceRootDir, root) &&
                            root.value() == c.root
                        ? 0
                        : 1);
        },
        testing::ExitedWithCode(0), "");
  }
}

}  // namespace
}  // namespace base
