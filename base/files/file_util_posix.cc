// The host's equivalents of the system calls behind the file utilities, so
// that the stream reader and the bounded file read run on the host too.

#include <sys/stat.h>
#include <unistd.h>

#include "base/blocking_call.h"
#include "base/files/file_util.h"
#include "base/immediate_crash.h"
#include "base/text/utf.h"

namespace base {

namespace internal {

std::optional<int64_t> QueryStreamFileSize(FILE* stream) {
  struct stat info;
  if (fstat(fileno(stream), &info) != 0) return std::nullopt;
  return static_cast<int64_t>(info.st_size);
}

}  // namespace internal

FILE* OpenFile(const FilePath& path, const char* mode) {
  CHECK(mode);
  ScopedBlockingCall blocking_call(FROM_HERE);
  // 'e' is the C library's close-on-exec flag: the host's "not inherited".
  const std::string host_mode =
      WideToUtf8(internal::InsertModeFlag(Utf8ToWide(mode), u'e'));
  return std::fopen(path.AsUtf8().c_str(), host_mode.c_str());
}

bool PathExists(const FilePath& path) {
  ScopedBlockingCall blocking_call(FROM_HERE);
  struct stat info;
  return stat(path.AsUtf8().c_str(), &info) == 0;
}

bool DirectoryExists(const FilePath& path) {
  ScopedBlockingCall blocking_call(FROM_HERE);
  struct stat info;
  return stat(path.AsUtf8().c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

bool QueryExecutablePath(FilePath& out) {
  char buffer[4096];
  const ssize_t length = ::readlink("/proc/self/exe", buffer, sizeof(buffer));
  if (length <= 0 || static_cast<size_t>(length) >= sizeof(buffer))
    return false;
  out = FilePath(
      Utf8ToWide(std::string_view(buffer, static_cast<size_t>(length))));
  return true;
}

bool QueryCurrentDirectory(FilePath& out) {
  char buffer[4096];
  if (!::getcwd(buffer, sizeof(buffer))) return false;
  out = FilePath(Utf8ToWide(buffer)).WithoutTrailingSeparators();
  return true;
}

}  // namespace base
