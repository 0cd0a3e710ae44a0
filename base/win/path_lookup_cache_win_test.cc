// The lookup service's cache lives for the whole process, so these tests
// run in a program of their own, in order, each on keys that no earlier
// test has looked up.

#include "base/windows_support.h"

#include "base/files/file_util.h"
#include "base/win/path_lookup.h"
#include "gtest/gtest.h"

namespace base {
namespace {

using internal::PathProviderWalksForTesting;

TEST(PathLookupCacheTest, ExecutableDirFillsExecutableFile) {
  // The counter runs for the whole process and is never reset, so each test measures the distance
  // from its own starting value.
  const int64_t before = PathProviderWalksForTesting();
  FilePath directory;
  ASSERT_TRUE(PathLookup::Get(PathKey::kExecutableDir, directory));
  // Key 3 and, from its provider, key 1.
  EXPECT_EQ(PathProviderWalksForTesting(), before + 2);

  // Both keys are cached by now. Key 1 was stored by the nested lookup although no caller had
  // asked for it, so the count stays at before + 2.
  FilePath file;
  ASSERT_TRUE(PathLookup::Get(PathKey::kExecutableFile, file));
  FilePath again;
  ASSERT_TRUE(PathLookup::Get(PathKey::kExecutableDir, again));
  EXPECT_EQ(PathProviderWalksForTesting(), before + 2);
  EXPECT_EQ(directory, file.DirName());
  EXPECT_EQ(again, directory);
}

TEST(PathLookupCacheTest, JoinedKeysCacheTheirBase) {
  const int64_t before = PathProviderWalksForTesting();
  FilePath pins;
  ASSERT_TRUE(PathLookup::Get(PathKey::kTaskbarPinsDir, pins));
  // 117 asks for 116, which asks for 111.
  EXPECT_EQ(PathProviderWalksForTesting(), before + 3);

  // The bases were cached on the way to key 117, so asking for them directly adds no walk to the
  // three already counted.
  FilePath quick_launch;
  FilePath roaming;
  ASSERT_TRUE(PathLookup::Get(PathKey::kQuickLaunchDir, quick_launch));
  ASSERT_TRUE(PathLookup::Get(PathKey::kRoamingAppDataDir, roaming));
  EXPECT_EQ(PathProviderWalksForTesting(), before + 3);
  EXPECT_EQ(pins, quick_launch.Append(u"User Pinned").Append(u"TaskBar"));

  // Key 118 has not been asked for yet, but its base, key 116, is cached. Only its own walk is
  // added, which takes the count from 3 to 4.
  FilePath implicit;
  ASSERT_TRUE(PathLookup::Get(PathKey::kImplicitAppShortcutsDir, implicit));
  EXPECT_EQ(PathProviderWalksForTesting(), before + 4);
}

// No provider knows key 0. A remembered failure would give before + 1; the second full walk shows
// that nothing was stored.
TEST(PathLookupCacheTest, FailuresAreNotCached) {
  const int64_t before = PathProviderWalksForTesting();
  FilePath out;
  EXPECT_FALSE(PathLookup::Get(static_cast<PathKey>(0), out));
  EXPECT_FALSE(PathLookup::Get(static_cast<PathKey>(0), out));
  EXPECT_EQ(PathProviderWalksForTesting(), before + 2);
}

TEST(PathLookupCacheTest, CachedAnswerOutlivesTheChangeBehindIt) {
  // The direct query bypasses the cache and records the folder before TMP changes.
  FilePath first_temp;
  ASSERT_TRUE(QueryTempDirectory(first_temp));
  FilePath cached;
  ASSERT_TRUE(PathLookup::Get(PathKey::kTempDir, cached));
  EXPECT_EQ(cached, first_temp);

  // The old value has to be read before it is overwritten, because the environment belongs to the
  // whole process and the next test also queries the temporary directory.
  wchar_t old_tmp[MAX_PATH] = {};
  ASSERT_GT(::GetEnvironmentVariableW(L"TMP", old_tmp, MAX_PATH), 0u);
  ASSERT_TRUE(::SetEnvironmentVariableW(L"TMP", L"C:\\elsewhere"));
  // The direct query follows the new TMP value, which proves that the change took effect. The old
  // answer returned further down can therefore come only from the cache.
  FilePath changed;
  ASSERT_TRUE(QueryTempDirectory(changed));
  EXPECT_EQ(changed.value(), u"C:\\elsewhere");

  const int64_t before = PathProviderWalksForTesting();
  FilePath again;
  ASSERT_TRUE(PathLookup::Get(PathKey::kTempDir, again));
  EXPECT_EQ(again, first_temp);
  EXPECT_EQ(PathProviderWalksForTesting(), before);
  ::SetEnvironmentVariableW(L"TMP", old_tmp);
}

TEST(PathLookupCacheTest, CurrentDirIsAskedEveryTime) {
  // The starting directory is saved first and set again at the end, since the current directory is
  // shared by the whole process.
  FilePath original;
  ASSERT_TRUE(QueryCurrentDirectory(original));
  FilePath temp;
  ASSERT_TRUE(QueryTempDirectory(temp));
  const int64_t before = PathProviderWalksForTesting();

  // Each round moves to another directory and expects that one back, so an answer kept from an
  // earlier round would fail the comparison.
  for (const FilePath& directory : {temp, FilePath(u"C:\\"), temp.DirName()}) {
    ASSERT_TRUE(::SetCurrentDirectoryW(AsWide(directory.value())));
    FilePath current;
    ASSERT_TRUE(PathLookup::Get(PathKey::kCurrentDir, current));
    EXPECT_EQ(current, directory);
  }
  // Key 9 returns before the counter is touched, so three lookups add nothing.
  EXPECT_EQ(PathProviderWalksForTesting(), before);
  ASSERT_TRUE(::SetCurrentDirectoryW(AsWide(original.value())));
}

// A relative source root is joined to the executable's directory; the
// answer "<dir>\.." is stored and returned in its absolute form.
TEST(PathLookupCacheTest, ParentReferenceIsMadeAbsolute) {
  // With the executable in C:\out\bin, the value ".." gives C:\out\bin\.., which must come back as
  // C:\out. The variable has to be set before key 10 is first looked up, as a cached answer would
  // ignore it.
  ASSERT_TRUE(::SetEnvironmentVariableW(AsWide(kSourceRootVariable), L".."));
  FilePath executable_dir;
  ASSERT_TRUE(PathLookup::Get(PathKey::kExecutableDir, executable_dir));

  FilePath root;
  ASSERT_TRUE(PathLookup::Get(PathKey::kTestSourceRootDir, root));
  EXPECT_EQ(root, executable_dir.DirName());
  EXPECT_FALSE(root.HasParentReference());

  // The stored path is the absolute one, so the repeated lookup needs neither a walk nor another
  // conversion.
  const int64_t before = PathProviderWalksForTesting();
  FilePath again;
  ASSERT_TRUE(PathLookup::Get(PathKey::kTestSourceRootDir, again));
  EXPECT_EQ(again, root);
  EXPECT_EQ(PathProviderWalksForTesting(), before);
  ::SetEnvironmentVariableW(AsWide(kSourceRootVariable), nullptr);
}

// Key 120 asks for key 103 only when the Windows directory's SystemTemp
// folder cannot be written to.
TEST(PathLookupCacheTest, SystemTempAsksForProgramFilesOnlyAsFallback) {
  FilePath system_temp;
  const int64_t before = PathProviderWalksForTesting();
  ASSERT_TRUE(PathLookup::Get(PathKey::kSystemTempDir, system_temp));
  // The lookup of key 120 has already cached key 101, so this one adds no walk. The expected count
  // relies on keys 101 and 103 not having been looked up by an earlier test.
  FilePath windows;
  ASSERT_TRUE(PathLookup::Get(PathKey::kWindowsDir, windows));
  const bool system_temp_writable =
      CanWriteToPath(windows.Append(u"SystemTemp"));
  // 120 and 101, and 103 when SystemTemp is not writable.
  EXPECT_EQ(PathProviderWalksForTesting(),
            before + (system_temp_writable ? 2 : 3));
}

}  // namespace
}  // namespace base
