/*
 * Checks the Windows side of the file utilities against the real system: handle inheritance and
 * sharing, access probes, path resolution, unusual names and the 260-unit limits. The fixture
 * makes a directory under the user's temporary directory, records the files written there and
 * removes both afterwards. Several tests change the current directory or the TMP variable, which
 * belong to the whole process, and put them back before they end.
 */
#include "base/windows_support.h"
#include <io.h>
#include <share.h>
#include <shlobj.h>

#include <cstdio>
#include <cwchar>
#include <string>

#include "base/files/file_util.h"
#include "gtest/gtest.h"

namespace base {
namespace {

std::wstring Wide(const FilePath& path) { return AsWide(path.value()); }

// Reads the inherit flag from the system handle beneath the stream, which stays owned by the
// stream.
bool IsInheritable(FILE* stream) {
  DWORD flags = 0;
  EXPECT_TRUE(::GetHandleInformation(
      reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(stream))), &flags));
  return (flags & HANDLE_FLAG_INHERIT) != 0;
}

// Sets an environment variable for the scope and restores it afterwards.
class ScopedEnvironmentVariable {
 public:
  // The name is kept as a pointer, so it must outlive the object; the old value is copied. On
  // success the length excludes the terminator, and a length of 32768 or more means that the value
  // did not fit.
  ScopedEnvironmentVariable(const wchar_t* name, const wchar_t* value)
      : name_(name) {
    wchar_t buffer[32768];
    const DWORD length = ::GetEnvironmentVariableW(name, buffer, 32768);
    had_value_ = length > 0 && length < 32768;
    if (had_value_) old_value_.assign(buffer, length);
    ::SetEnvironmentVariableW(name, value);
  }
  // Passing null removes the variable, which is how a previously absent one is restored.
  ~ScopedEnvironmentVariable() {
    ::SetEnvironmentVariableW(name_, had_value_ ? old_value_.c_str() : nullptr);
  }

 private:
  const wchar_t* name_;
  bool had_value_ = false;
  std::wstring old_value_;
};

class FileUtilWinTest : public testing::Test {
 protected:
  void SetUp() override {
    FilePath temp;
    ASSERT_TRUE(QueryTempDirectory(temp));
    // The process id keeps test programs running at the same time out of each other's directory.
    directory_ =
        temp.Append(u"file_util_win_test_" +
                    std::u16string(AsUtf16(
                        std::to_wstring(::GetCurrentProcessId()).c_str())));
    // A directory left from an earlier run with the same process id is accepted. The error is read
    // only when creation has failed.
    ASSERT_TRUE(::CreateDirectoryW(Wide(directory_).c_str(), nullptr) ||
                ::GetLastError() == ERROR_ALREADY_EXISTS);
  }
  // Files go first because a directory must be empty to be removed, and their attributes are reset
  // because Windows refuses to delete a read-only file. Results are ignored: a test may have
  // deleted a file already, or written one name twice.
  void TearDown() override {
    for (const FilePath& file : files_) {
      ::SetFileAttributesW(Wide(file).c_str(), FILE_ATTRIBUTE_NORMAL);
      ::DeleteFileW(Wide(file).c_str());
    }
    ::RemoveDirectoryW(Wide(directory_).c_str());
  }

  FilePath WriteFile(std::u16string_view name, const std::string& bytes) {
    FilePath path = directory_.Append(name);
    // The run time is called directly, so that preparing a file does not depend on the OpenFile
    // under test.
    FILE* stream = _wfopen(Wide(path).c_str(), L"wb");
    EXPECT_NE(stream, nullptr);
    if (stream) {
      std::fwrite(bytes.data(), 1, bytes.size(), stream);
      std::fclose(stream);
    }
    files_.push_back(path);
    return path;
  }

  FilePath directory_;
  std::vector<FilePath> files_;
};

TEST_F(FileUtilWinTest, OpenFileIsNeverInheritable) {
  const FilePath path = WriteFile(u"f", "\xc3\xa9x");
  // The run time's own default is an inheritable handle: the check below
  // tells the two apart.
  FILE* plain = _wfsopen(Wide(path).c_str(), L"rb", _SH_DENYNO);
  ASSERT_NE(plain, nullptr);
  EXPECT_TRUE(IsInheritable(plain));
  std::fclose(plain);

  for (const char* mode : {"rb", "r", "r+b", "ab", "r,ccs=UTF-8"}) {
    SCOPED_TRACE(mode);
    FILE* stream = OpenFile(path, mode);
    ASSERT_NE(stream, nullptr);
    EXPECT_FALSE(IsInheritable(stream));
    std::fclose(stream);
  }
}

TEST_F(FileUtilWinTest, OpenFileKeepsTheEncodingSuffix) {
  const FilePath path = WriteFile(u"f", "\xc3\xa9x");
  FILE* stream = OpenFile(path, "r,ccs=UTF-8");
  ASSERT_NE(stream, nullptr);
  // The two bytes C3 A9 come back as the single unit E9 only if the stream decodes UTF-8, so the
  // suffix must have survived the inserted flag.
  EXPECT_EQ(std::fgetwc(stream), static_cast<wint_t>(0xE9));
  EXPECT_EQ(std::fgetwc(stream), static_cast<wint_t>(L'x'));
  std::fclose(stream);
}

TEST_F(FileUtilWinTest, OpenFileSharesReadingAndWriting) {
  const FilePath path = WriteFile(u"f", "content");
  for (const char* mode : {"rb", "r+b"}) {
    SCOPED_TRACE(mode);
    FILE* stream = OpenFile(path, mode);
    ASSERT_NE(stream, nullptr);
    // The second opener asks for both rights while the stream is open, which fails if the stream
    // denies either. It must itself share reading and writing to be compatible with the access the
    // stream already holds.
    const HANDLE other =
        ::CreateFileW(Wide(path).c_str(), GENERIC_READ | GENERIC_WRITE,
                      FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                      OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    EXPECT_NE(other, INVALID_HANDLE_VALUE);
    if (other != INVALID_HANDLE_VALUE) ::CloseHandle(other);
    std::fclose(stream);
  }
}

TEST_F(FileUtilWinTest, OpenFileFailsForMissingFile) {
  EXPECT_EQ(OpenFile(directory_.Append(u"missing"), "rb"), nullptr);
}

TEST_F(FileUtilWinTest, PathHasAccess) {
  const FilePath file = WriteFile(u"f", "x");
  const FilePath missing = directory_.Append(u"missing");
  const struct {
    FilePath path;
    uint32_t directory_access;
    uint32_t file_access;
    bool expected;
  } cases[] = {
      {file, 0, GENERIC_READ, true},
      {file, 0, GENERIC_WRITE, true},
      // A directory opens only with backup semantics.
      {directory_, FILE_LIST_DIRECTORY, 0, true},
      {directory_, FILE_ADD_FILE, 0, true},
      {missing, FILE_LIST_DIRECTORY, GENERIC_READ, false},
      {directory_.Append(u"missing\\deeper"), 0, GENERIC_READ, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path.AsUtf8());
    EXPECT_EQ(PathHasAccess(c.path, c.directory_access, c.file_access),
              c.expected);
  }
  EXPECT_TRUE(CanWriteToPath(file));
  EXPECT_TRUE(CanWriteToPath(directory_));
  EXPECT_FALSE(CanWriteToPath(missing));
}

TEST_F(FileUtilWinTest, PathHasAccessKeepsTheOpenError) {
  const FilePath file = WriteFile(u"f", "x");
  // Held without sharing, the file exists but cannot be opened again.
  const HANDLE exclusive =
      ::CreateFileW(Wide(file).c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                    FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(exclusive, INVALID_HANDLE_VALUE);
  ::SetLastError(0);
  // The last error was set to 0 just before, so the sharing violation seen next must come from
  // this call and have survived the handling of the failed handle.
  EXPECT_FALSE(PathHasAccess(file, 0, GENERIC_READ));
  EXPECT_EQ(::GetLastError(), static_cast<DWORD>(ERROR_SHARING_VIOLATION));
  EXPECT_FALSE(CanWriteToPath(file));
  ::CloseHandle(exclusive);
  // The same request succeeds once the exclusive handle is gone, so the refusal came from sharing
  // and not from the file's permissions.
  EXPECT_TRUE(PathHasAccess(file, 0, GENERIC_READ));
}

TEST_F(FileUtilWinTest, MakeAbsoluteFilePath) {
  FilePath current;
  ASSERT_TRUE(QueryCurrentDirectory(current));
  // Resolution works on the text alone: "rel" need not exist for "rel\..\name" to become "name"
  // under the current directory. The last path has 303 units, too long for the 260-unit buffer,
  // and gives an empty result.
  const struct {
    std::u16string path;
    std::u16string expected;
  } cases[] = {
      {u"C:\\x\\..\\y", u"C:\\y"},
      {u"C:/a/./b", u"C:\\a\\b"},
      {u"rel\\..\\name", current.Append(u"name").value()},
      {u"C:\\" + std::u16string(300, u'a'), u""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(FilePath(c.path).AsUtf8());
    EXPECT_EQ(MakeAbsoluteFilePath(FilePath(c.path)).value(), c.expected);
  }
}

// File and folder names reach the system as they are: units beyond ASCII,
// and white space at one end that file names may hold, with a namesake
// without it beside them.
TEST_F(FileUtilWinTest, NamesAreTakenAsTheyAre) {
  // If a call trimmed white space from "f" plus a no-break space, it would reach this file
  // instead. The different contents, 8 bytes against 3, make such a mix-up visible.
  WriteFile(u"f", "namesake");
  const std::u16string_view names[] = {
      u"\u00C9t\u00E9", u"\u65E5\u672C", u"\U0001F600",    u"f\u00A0",
      u"\u3000f",       u"f\u2028",      u"\u0085f\u202F",
  };
  FilePath original;
  ASSERT_TRUE(QueryCurrentDirectory(original));
  for (const std::u16string_view name : names) {
    SCOPED_TRACE(testing::PrintToString(std::u16string(name)));
    const FilePath file = WriteFile(name, "own");
    EXPECT_TRUE(PathExists(file));
    EXPECT_FALSE(DirectoryExists(file));
    EXPECT_TRUE(CanWriteToPath(file));
    EXPECT_EQ(MakeAbsoluteFilePath(file).value(), file.value());
    FILE* stream = OpenFile(file, "rb");
    ASSERT_NE(stream, nullptr);
    char contents[16] = {};
    EXPECT_EQ(std::fread(contents, 1, sizeof(contents), stream), 3u);
    std::fclose(stream);
    EXPECT_STREQ(contents, "own");
    ASSERT_TRUE(::DeleteFileW(Wide(file).c_str()));
    // After the deletion above, the namesake must still be there with its own text.
    FILE* namesake = _wfopen(Wide(directory_.Append(u"f")).c_str(), L"rb");
    ASSERT_NE(namesake, nullptr);
    // Eight bytes overwrite the earlier three, and the rest of the zeroed buffer still ends the
    // string.
    EXPECT_EQ(std::fread(contents, 1, sizeof(contents), namesake), 8u);
    std::fclose(namesake);
    EXPECT_STREQ(contents, "namesake");

    // The name is free for a folder now, because the file that bore it was deleted.
    const FilePath folder = directory_.Append(name);
    ASSERT_TRUE(::CreateDirectoryW(Wide(folder).c_str(), nullptr));
    EXPECT_TRUE(DirectoryExists(folder));
    ASSERT_TRUE(::SetCurrentDirectoryW(Wide(folder).c_str()));
    FilePath current;
    EXPECT_TRUE(QueryCurrentDirectory(current));
    EXPECT_EQ(current.value(), folder.value());
    // Windows holds the current directory open, so the process must leave the folder before it can
    // be removed.
    ASSERT_TRUE(::SetCurrentDirectoryW(Wide(original).c_str()));
    ASSERT_TRUE(::RemoveDirectoryW(Wide(folder).c_str()));
  }
}

TEST_F(FileUtilWinTest, QueryCurrentDirectoryDropsTrailingSeparators) {
  FilePath original;
  ASSERT_TRUE(QueryCurrentDirectory(original));
  // An ordinary directory loses its trailing backslash, but a drive root keeps it, since "C:"
  // alone means the current directory on that drive.
  const struct {
    std::u16string set_to;
    std::u16string expected;
  } cases[] = {
      {directory_.value() + u"\\", directory_.value()},
      {u"C:\\", u"C:\\"},
  };
  for (const auto& c : cases) {
    ASSERT_TRUE(::SetCurrentDirectoryW(AsWide(c.set_to)));
    FilePath current;
    EXPECT_TRUE(QueryCurrentDirectory(current));
    EXPECT_TRUE(current == FilePath(c.expected)) << current.AsUtf8();
  }
  // Without this the fixture's directory could remain in use if it were the last one set, and
  // could not be removed.
  ASSERT_TRUE(::SetCurrentDirectoryW(Wide(original).c_str()));
}

TEST_F(FileUtilWinTest, QueryTempDirectoryBoundary) {
  // GetTempPathW adds the trailing backslash: a directory of 258 units
  // gives 259 (fits), one of 259 gives 260 (does not).
  const FilePath fits(u"C:\\" + std::u16string(255, u't'));
  // The prefix has 3 units, so 255 more make 258 and 256 make 259. The directories need not exist,
  // because GetTempPathW does not check that.
  const FilePath too_long(u"C:\\" + std::u16string(256, u't'));
  ASSERT_EQ(fits.value().size(), 258u);

  {
    ScopedEnvironmentVariable tmp(L"TMP", AsWide(fits.value()));
    FilePath out(u"unchanged");
    EXPECT_TRUE(QueryTempDirectory(out));
    EXPECT_EQ(out.value(), fits.value());
  }
  {
    ScopedEnvironmentVariable tmp(L"TMP", AsWide(too_long.value()));
    FilePath out(u"unchanged");
    EXPECT_FALSE(QueryTempDirectory(out));
    // The starting value shows that a refused query has not written to its output.
    EXPECT_EQ(out.value(), u"unchanged");
  }
}

TEST_F(FileUtilWinTest, QueryTempDirectoryMatchesTheSystem) {
  wchar_t buffer[MAX_PATH + 1] = {};
  const DWORD length = ::GetTempPathW(MAX_PATH, buffer);
  ASSERT_GT(length, 1u);
  ASSERT_EQ(buffer[length - 1], L'\\');
  FilePath out;
  ASSERT_TRUE(QueryTempDirectory(out));
  // One unit less than the system's length drops exactly the backslash checked above.
  EXPECT_EQ(out.value(), AsUtf16View(buffer, length - 1));
}

TEST_F(FileUtilWinTest, QueryHomeDirectoryIsTheProfile) {
  wchar_t buffer[MAX_PATH] = {};
  ASSERT_TRUE(SUCCEEDED(::SHGetFolderPathW(nullptr, CSIDL_PROFILE, nullptr,
                                           SHGFP_TYPE_CURRENT, buffer)));
  ASSERT_NE(buffer[0], L'\0');
  EXPECT_EQ(QueryHomeDirectory().value(), AsUtf16View(buffer));
}

// The profile folder cannot be made unavailable under Wine, so the
// fallbacks run with the profile missing and the real temporary-directory
// query.
TEST_F(FileUtilWinTest, HomeDirectoryFallsBackToTempThenDriveRoot) {
  FilePath temp;
  ASSERT_TRUE(QueryTempDirectory(temp));
  EXPECT_EQ(internal::ChooseHomeDirectory(std::nullopt, &QueryTempDirectory),
            temp);
  EXPECT_EQ(internal::ChooseHomeDirectory(u"", &QueryTempDirectory), temp);

  // At 303 units this value is beyond what the temporary-directory query accepts, so both sources
  // fail and the drive root remains.
  ScopedEnvironmentVariable tmp(L"TMP",
                                AsWide(u"C:\\" + std::u16string(300, u't')));
  FilePath unused;
  // Confirms that the query really fails, so that the result below can be put down to the last
  // fallback.
  ASSERT_FALSE(QueryTempDirectory(unused));
  EXPECT_EQ(
      internal::ChooseHomeDirectory(std::nullopt, &QueryTempDirectory).value(),
      u"C:\\");
}

}  // namespace
}  // namespace base
