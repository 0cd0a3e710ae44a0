#ifndef BASE_FILES_FILE_UTIL_H_
#define BASE_FILES_FILE_UTIL_H_

// Stateless file-system operations on FilePath values. Failures are reported
// by the result alone; nothing is logged.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "base/files/file_path.h"

namespace base {

// Resizes the caller's destination to exactly the given number of bytes (new
// bytes are zero) and returns a writable span over the whole of it. Each call
// may move the destination; only the latest span is valid.
using ResizeDestination = std::function<std::span<char>(size_t size)>;

// Reads all of `stream`, from its start, through `resize`. Returns true when
// the stream held at most `max_size` bytes and no read error occurred; the
// destination then holds them all. A longer stream leaves its first
// `max_size` bytes and returns false; a read error leaves the bytes read
// before it and returns false. A null stream returns false without calling
// `resize`.
[[nodiscard]] bool ReadStreamToSpanWithMaxSize(FILE* stream, size_t max_size,
                                               const ResizeDestination& resize);

// Opens `path` as a C stream that child processes do not inherit and that
// other openers may read and write meanwhile. `mode` is an fopen
// mode (optionally with a ",ccs=..." suffix) and must not be null. Returns
// null on failure; the caller closes the stream.
FILE* OpenFile(const FilePath& path, const char* mode);

// Reads the file at `path` with ReadStreamToSpanWithMaxSize. `contents` (may
// be null) is cleared first and then receives whatever was read, also when
// the result is false. A path with a parent reference is refused without
// touching the file system.
[[nodiscard]] bool ReadFileContentsWithMaxSize(const FilePath& path,
                                               std::string* contents,
                                               size_t max_size);

// Returns true when the file system reports attributes for `path`.
bool PathExists(const FilePath& path);

// Returns true when `path` exists and is a directory.
bool DirectoryExists(const FilePath& path);

// Sets `out` to the running program's full path and returns true; returns
// false, leaving `out` alone, when the system gives none or only a cut one
// (Windows: longer than 259 units).
[[nodiscard]] bool QueryExecutablePath(FilePath& out);

// Sets `out` to the process's current directory without trailing separators
// and returns true; returns false, leaving `out` alone, on failure.
[[nodiscard]] bool QueryCurrentDirectory(FilePath& out);

#if defined(_WIN32)

// Returns the full path of `path` as the C run time resolves it against the
// current directory (the path need not exist), or an empty path when it
// cannot be resolved into 260 units.
FilePath MakeAbsoluteFilePath(const FilePath& path);

// Returns true when `path` exists and opens with `directory_access` if it is
// a directory, or with `file_access` otherwise. The thread's last error is
// the one left by the open attempt.
bool PathHasAccess(const FilePath& path, uint32_t directory_access,
                   uint32_t file_access);

// Returns true when a file can be added to the directory `path`, or the file
// `path` can be opened for writing.
bool CanWriteToPath(const FilePath& path);

// Sets `out` to the user's temporary directory without trailing separators
// and returns true; returns false, leaving `out` alone, when the system
// gives no path that fits 259 units.
[[nodiscard]] bool QueryTempDirectory(FilePath& out);

// Returns the user's profile directory, else the temporary directory, else
// "C:\". Never fails.
FilePath QueryHomeDirectory();

#endif  // defined(_WIN32)

namespace internal {

// Returns `mode` with `flag` inserted in front of its first comma, or
// appended when it has none: ("rb", 'N') gives "rbN" and
// ("r,ccs=UTF-8", 'N') gives "rN,ccs=UTF-8".
std::u16string InsertModeFlag(std::u16string_view mode, char16_t flag);

// Returns `profile` when it is given and not empty, else the directory that
// `query_temp` gives when it succeeds, else "C:\". The home directory's
// order of preference, apart from the system calls that feed it.
FilePath ChooseHomeDirectory(std::optional<std::u16string_view> profile,
                             bool (*query_temp)(FilePath& out));

// Returns the size of the file behind `stream` as the system reports it, or
// nothing when it reports none.
[[nodiscard]] std::optional<int64_t> QueryStreamFileSize(FILE* stream);

}  // namespace internal

}  // namespace base

#endif  // BASE_FILES_FILE_UTIL_H_
