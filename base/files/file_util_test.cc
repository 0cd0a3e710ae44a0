/*
 * Exercises the file utilities on real files in a temporary folder. The reader tests pass a
 * destination that logs each requested size, so they fix the sequence of resizes as well as the
 * bytes and the result; one of them also lets the file grow between the size query and the first
 * read. The mode and home-directory helpers are checked from plain tables and need no folder.
 * Table rows that need a file reuse the name "f", each write replacing the last.
 */
#include "base/files/file_util.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "base/files/temporary_folder_for_test.h"
#include "base/immediate_crash_for_test.h"
#include "gtest/gtest.h"

#if defined(_WIN32)
#include "base/windows_support.h"
#include <fcntl.h>
#include <io.h>
#endif

namespace base {
namespace {

namespace fs = std::filesystem;

// Bytes that differ from position to position, so a misplaced chunk shows.
std::string PatternBytes(size_t size) {
  // Because 7 is odd, any 256 neighbouring bytes are distinct: 3, 10, 17 and so on, repeating from
  // position 256.
  std::string bytes(size, '\0');
  for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>(i * 7 + 3);
  return bytes;
}

class FileUtilTest : public testing::Test {
 protected:
  // Writes `bytes` to a new file in the test directory; returns its path.
  FilePath WriteFile(const std::string& name, const std::string& bytes) {
    const fs::path path = folder_.path() / name;
    // The unnamed stream is destroyed at the end of this statement, so the file is flushed and
    // closed before its path is returned. Binary mode keeps the byte count exact on Windows.
    std::ofstream(path, std::ios::binary).write(bytes.data(), bytes.size());
    return FilePath(path.u16string());
  }

  const TemporaryFolder folder_{"file_util_test_"};
};

// A destination that records every size asked for.
struct RecordingDestination {
  std::string bytes;
  std::vector<size_t> resizes;

  // The callback captures this, so the destination must stay in place and outlive it. The returned
  // span points into bytes, which the next resize may move.
  ResizeDestination Resizer() {
    return [this](size_t size) {
      resizes.push_back(size);
      bytes.resize(size);
      return std::span<char>(bytes.data(), bytes.size());
    };
  }
};

TEST_F(FileUtilTest, ReadsUpToTheLimitWithTwoResizes) {
  // The first request is one byte more than the smaller of file size and limit; the spare byte
  // tells a file that ends there from a longer one. With limit 520, a 521-byte file fills all 521
  // bytes, is cut to 520 and fails. A reported size of zero asks for 0x10000 instead, still held
  // to the limit plus one. The second request trims to the bytes kept.
  const struct {
    size_t file_size;
    size_t max_size;
    bool expected_result;
    std::vector<size_t> expected_resizes;
  } cases[] = {
      {0, 520, true, {521, 0}},
      {520, 520, true, {521, 520}},
      {521, 520, false, {521, 520}},
      {100, 520, true, {101, 100}},
      {0, 0, true, {1, 0}},
      {1, 0, false, {1, 0}},
      {1, 1, true, {2, 1}},
      {0, 1 << 20, true, {0x10000, 0}},
      {200000, 1 << 20, true, {200001, 200000}},
      {200000, 70000, false, {70001, 70000}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message()
                 << c.file_size << " bytes, at most " << c.max_size);
    const std::string bytes = PatternBytes(c.file_size);
    const FilePath path = WriteFile("f", bytes);
    FILE* stream = OpenFile(path, "rb");
    ASSERT_NE(stream, nullptr);
    // The reader rewinds first.
    std::fseek(stream, 0, SEEK_END);
    RecordingDestination destination;
    EXPECT_EQ(
        ReadStreamToSpanWithMaxSize(stream, c.max_size, destination.Resizer()),
        c.expected_result);
    std::fclose(stream);
    EXPECT_EQ(destination.resizes, c.expected_resizes);
    EXPECT_EQ(destination.bytes, bytes.substr(0, c.max_size));
  }
}

// The size is read before the first read; the first resize is the last
// moment before it, so the file grows there, the way a file that another
// process appends to does.
TEST_F(FileUtilTest, FileThatGrowsAfterItsSizeWasRead) {
  // With 10 bytes reported the first request is 11, and each full buffer adds 0x10000: 11, 65547,
  // 131083, then the cut to 100010. In the third row the file grows to exactly 11 bytes, which
  // fills the first buffer without showing the end, so one more step precedes the cut back to 11.
  const struct {
    size_t initial_size;
    size_t appended_size;
    size_t max_size;
    bool expected_result;
    std::vector<size_t> expected_resizes;
  } cases[] = {
      {10, 100000, 1 << 20, true, {11, 65547, 131083, 100010}},
      {10, 100000, 50000, false, {11, 65547, 50000}},
      {10, 1, 1 << 20, true, {11, 65547, 11}},
      {0, 70000, 1 << 20, true, {0x10000, 0x20000, 70000}},
      {0, 70000, 520, false, {521, 520}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message()
                 << c.initial_size << " + " << c.appended_size << ", at most "
                 << c.max_size);
    const std::string bytes = PatternBytes(c.initial_size + c.appended_size);
    const FilePath path = WriteFile("f", bytes.substr(0, c.initial_size));
    FILE* stream = OpenFile(path, "rb");
    ASSERT_NE(stream, nullptr);
    RecordingDestination destination;
    const ResizeDestination record = destination.Resizer();
    bool appended = false;
    const bool result =
        ReadStreamToSpanWithMaxSize(stream, c.max_size, [&](size_t size) {
          if (!appended) {
            appended = true;
            FILE* appender = OpenFile(path, "ab");
            // A fatal assertion cannot be used in a lambda that returns a span, so a null stream
            // is recorded here and skipped below.
            EXPECT_NE(appender, nullptr);
            if (appender) {
              const std::string tail = bytes.substr(c.initial_size);
              std::fwrite(tail.data(), 1, tail.size(), appender);
              // Closing flushes the appended bytes to the file before the reader's first read.
              std::fclose(appender);
            }
          }
          return record(size);
        });
    std::fclose(stream);
    EXPECT_EQ(result, c.expected_result);
    EXPECT_EQ(destination.resizes, c.expected_resizes);
    EXPECT_EQ(destination.bytes, bytes.substr(0, c.max_size));
  }
}

TEST_F(FileUtilTest, NullStreamFailsWithoutResizing) {
  RecordingDestination destination;
  EXPECT_FALSE(
      ReadStreamToSpanWithMaxSize(nullptr, 520, destination.Resizer()));
  EXPECT_TRUE(destination.resizes.empty());
}

// Returns a stream that claims to be readable over a file that cannot be
// read, so that every read fails.
FILE* OpenUnreadableStream(const FilePath& path) {
#if defined(_WIN32)
  const HANDLE handle =
      ::CreateFileW(reinterpret_cast<const wchar_t*>(path.value().c_str()),
                    GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return nullptr;
  // The descriptor is labelled read-only although the handle has write access alone, so the stream
  // accepts a read and the system refuses it. The stream takes over the descriptor and handle, and
  // fclose releases both.
  const int descriptor =
      _open_osfhandle(reinterpret_cast<intptr_t>(handle), _O_RDONLY);
  return descriptor < 0 ? nullptr : _fdopen(descriptor, "rb");
#else
  // The C library marks a read from an append-only stream as an error.
  return std::fopen(path.AsUtf8().c_str(), "a");
#endif
}

TEST_F(FileUtilTest, ReadErrorFails) {
  const FilePath path = WriteFile("f", "content");
  FILE* stream = OpenUnreadableStream(path);
  ASSERT_NE(stream, nullptr);
  RecordingDestination destination;
  EXPECT_FALSE(ReadStreamToSpanWithMaxSize(stream, 520, destination.Resizer()));
  std::fclose(stream);
  EXPECT_EQ(destination.bytes, "");
  // The size query still works and reports 7, so 8 bytes are requested; the failed read yields
  // nothing and the destination is cut to 0.
  EXPECT_EQ(destination.resizes, (std::vector<size_t>{8, 0}));
}

TEST_F(FileUtilTest, ReadFileContentsWithMaxSize) {
  const struct {
    size_t file_size;
    size_t max_size;
    bool expected_result;
  } cases[] = {
      {0, 520, true}, {520, 520, true}, {521, 520, false},
      {0, 0, true},   {1, 0, false},    {70000, 1 << 20, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message()
                 << c.file_size << " bytes, at most " << c.max_size);
    const std::string bytes = PatternBytes(c.file_size);
    const FilePath path = WriteFile("f", bytes);
    // Old text must vanish even for an empty file, where no byte is read over it.
    std::string contents = "stale";
    EXPECT_EQ(ReadFileContentsWithMaxSize(path, &contents, c.max_size),
              c.expected_result);
    EXPECT_EQ(contents, bytes.substr(0, c.max_size));
    EXPECT_EQ(ReadFileContentsWithMaxSize(path, nullptr, c.max_size),
              c.expected_result);
  }
}

TEST_F(FileUtilTest, ReadFileContentsRefusesParentReferences) {
  WriteFile("f", "content");
  // The POSIX file system resolves sub/.. when sub exists; without it the open would fail by
  // itself and prove nothing about the refusal.
  fs::create_directories(folder_.path() / "sub");
  const FilePath direct((folder_.path() / "f").u16string());
  // Forward slashes, so that the host's file system would resolve it too.
  const FilePath through_parent(folder_.path().u16string() + u"/sub/../f");
  std::string contents;
  // This shows that the file is readable, and leaves text in contents that the refused call has to
  // clear.
  ASSERT_TRUE(ReadFileContentsWithMaxSize(direct, &contents, 520));
  ASSERT_EQ(contents, "content");

  EXPECT_FALSE(ReadFileContentsWithMaxSize(through_parent, &contents, 520));
  EXPECT_EQ(contents, "");
}

TEST_F(FileUtilTest, ReadFileContentsOfMissingFileClearsDestination) {
  std::string contents = "stale";
  EXPECT_FALSE(ReadFileContentsWithMaxSize(
      FilePath(folder_.path().u16string()).Append(u"missing"), &contents, 520));
  EXPECT_EQ(contents, "");
}

TEST_F(FileUtilTest, ExistenceTests) {
  const FilePath file = WriteFile("f", "x");
  const FilePath directory(folder_.path().u16string());
  const FilePath missing = directory.Append(u"missing");
  EXPECT_TRUE(PathExists(file));
  EXPECT_TRUE(PathExists(directory));
  EXPECT_FALSE(PathExists(missing));
  EXPECT_FALSE(DirectoryExists(file));
  EXPECT_TRUE(DirectoryExists(directory));
  EXPECT_FALSE(DirectoryExists(missing));
}

// What the process sees of itself: its own file, and where it runs.
TEST_F(FileUtilTest, QueriesTheProgramAndTheCurrentDirectory) {
  FilePath executable;
  ASSERT_TRUE(QueryExecutablePath(executable));
  const std::u16string name = executable.BaseName().value();
  EXPECT_TRUE(name == u"file_util_test" || name == u"file_util_test.exe")
      << executable.AsUtf8();
  EXPECT_TRUE(PathExists(executable));

  const fs::path saved = fs::current_path();
  fs::current_path(folder_.path());
  FilePath current;
  // The current directory belongs to the whole process, so it is put back before the assertion,
  // which may leave the test early.
  const bool queried = QueryCurrentDirectory(current);
  fs::current_path(saved);
  ASSERT_TRUE(queried);
  EXPECT_TRUE(current == FilePath(folder_.path().u16string()))
      << current.AsUtf8();
}

TEST(FileUtilModeTest, InsertModeFlag) {
  const struct {
    std::u16string_view mode;
    std::u16string_view expected;
  } cases[] = {
      {u"rb", u"rbN"},
      {u"r,ccs=UTF-8", u"rN,ccs=UTF-8"},
      {u"", u"N"},
      {u",ccs=UNICODE", u"N,ccs=UNICODE"},
      {u"w+b,a,b", u"w+bN,a,b"},
      {u"a", u"aN"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(internal::InsertModeFlag(c.mode, u'N'), c.expected);
  }
}

bool TempFound(FilePath& out) {
  out = FilePath(u"T:\\temp");
  return true;
}
bool TempMissing(FilePath&) { return false; }

TEST(FileUtilHomeTest, ChooseHomeDirectory) {
  // A profile is returned unchanged, even with a trailing backslash, while an empty one counts as
  // absent.
  const struct {
    std::optional<std::u16string_view> profile;
    bool (*query_temp)(FilePath&);
    std::u16string_view expected;
  } cases[] = {
      {u"C:\\users\\me", &TempFound, u"C:\\users\\me"},
      {u"C:\\users\\me\\", &TempMissing, u"C:\\users\\me\\"},
      {u"", &TempFound, u"T:\\temp"},
      {std::nullopt, &TempFound, u"T:\\temp"},
      {u"", &TempMissing, u"C:\\"},
      {std::nullopt, &TempMissing, u"C:\\"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(internal::ChooseHomeDirectory(c.profile, c.query_temp).value(),
              c.expected);
  }
}

TEST(FileUtilDeathTest, OpenFileWithoutModeEndsTheProcess) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The null mode ends the process before the path is used, so "x" need not exist.
  EXPECT_IMMEDIATE_CRASH(OpenFile(FilePath(u"x"), nullptr), "^$");
}

}  // namespace
}  // namespace base
