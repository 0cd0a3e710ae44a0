/*
 * Implements the file utilities with Win32 and C run-time calls. The directory and program queries
 * fill a fixed buffer, check the returned length and assign the result afterwards, so a failure
 * leaves the caller's path alone. The write check is the general access probe with fixed rights,
 * and the home directory falls back on the temporary-directory query.
 */
#include "base/windows_support.h"
#include <io.h>
#include <share.h>
#include <shlobj.h>

#include "base/blocking_call.h"
#include "base/files/file_util.h"
#include "base/handle/owned_handle.h"
#include "base/immediate_crash.h"
#include "base/text/utf.h"

namespace base {

namespace internal {

std::optional<int64_t> QueryStreamFileSize(FILE* stream) {
  // The handle still belongs to the stream and must not be closed here.
  const HANDLE handle =
      reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(stream)));
  BY_HANDLE_FILE_INFORMATION info;
  if (!::GetFileInformationByHandle(handle, &info)) return std::nullopt;
  // The high half is widened before the shift, since shifting a 32-bit value by 32 is undefined.
  // High 1 and low 5 give 4294967301.
  return static_cast<int64_t>(
      (static_cast<uint64_t>(info.nFileSizeHigh) << 32) | info.nFileSizeLow);
}

}  // namespace internal

FilePath MakeAbsoluteFilePath(const FilePath& path) {
  ScopedBlockingCall blocking_call(FROM_HERE);
  wchar_t buffer[MAX_PATH] = {};
  // The run time returns null when the result and its terminator do not fit the buffer.
  if (!_wfullpath(buffer, AsWide(path.value()), MAX_PATH)) return FilePath();
  return FilePath(AsUtf16View(buffer));
}

bool PathExists(const FilePath& path) {
  ScopedBlockingCall blocking_call(FROM_HERE);
  return ::GetFileAttributesW(AsWide(path.value())) != INVALID_FILE_ATTRIBUTES;
}

bool DirectoryExists(const FilePath& path) {
  ScopedBlockingCall blocking_call(FROM_HERE);
  const DWORD attributes = ::GetFileAttributesW(AsWide(path.value()));
  return attributes != INVALID_FILE_ATTRIBUTES &&
         (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

bool PathHasAccess(const FilePath& path, uint32_t directory_access,
                   uint32_t file_access) {
  ScopedBlockingCall blocking_call(FROM_HERE);
  const DWORD attributes = ::GetFileAttributesW(AsWide(path.value()));
  if (attributes == INVALID_FILE_ATTRIBUTES) return false;
  const bool is_directory = (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
  // Sharing everything lets the probe succeed beside other openers that permit it. Windows opens a
  // directory handle only with backup semantics.
  const HANDLE probe = ::CreateFileW(
      AsWide(path.value()), is_directory ? directory_access : file_access,
      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
      OPEN_EXISTING,
      is_directory ? FILE_FLAG_BACKUP_SEMANTICS : FILE_ATTRIBUTE_NORMAL,
      nullptr);
  // The caller may want to know why the open failed, so the error of
  // CreateFileW must survive taking the handle.
  const DWORD open_error = ::GetLastError();
  OwnedHandle handle(probe);
  ::SetLastError(open_error);
  if (!handle.IsValid()) return false;
  handle.Close();
  return true;
}

bool CanWriteToPath(const FilePath& path) {
  return PathHasAccess(path, FILE_ADD_FILE, GENERIC_WRITE);
}

bool QueryTempDirectory(FilePath& out) {
  wchar_t buffer[MAX_PATH + 1] = {};
  const DWORD length = ::GetTempPathW(MAX_PATH, buffer);
  // On success the length excludes the terminator; when the buffer is too small it is the size
  // needed. 259 is therefore the longest result accepted, trailing backslash included.
  if (length < 1 || length > MAX_PATH - 1) return false;
  out = FilePath(AsUtf16View(buffer)).WithoutTrailingSeparators();
  return true;
}

FilePath QueryHomeDirectory() {
  wchar_t buffer[MAX_PATH] = {};
  std::optional<std::u16string_view> profile;
  if (SUCCEEDED(::SHGetFolderPathW(nullptr, CSIDL_PROFILE, nullptr,
                                   SHGFP_TYPE_CURRENT, buffer))) {
    // This is a view into buffer, which has to live until the choice below is made.
    profile = AsUtf16View(buffer);
  }
  return internal::ChooseHomeDirectory(profile, &QueryTempDirectory);
}

bool QueryExecutablePath(FilePath& out) {
  wchar_t buffer[MAX_PATH];
  const DWORD length = ::GetModuleFileNameW(nullptr, buffer, MAX_PATH);
  // A cut path is reported as a length equal to the buffer size, so 260 means failure and 259 is
  // the longest full path.
  if (length == 0 || length >= MAX_PATH) return false;
  out = FilePath(AsUtf16View(buffer, length));
  return true;
}

bool QueryCurrentDirectory(FilePath& out) {
  ScopedBlockingCall blocking_call(FROM_HERE);
  wchar_t buffer[MAX_PATH] = {};
  const DWORD length = ::GetCurrentDirectoryW(MAX_PATH, buffer);
  // A directory that does not fit yields the size needed, terminator included, which is at least
  // 261.
  if (length < 1 || length > MAX_PATH) return false;
  out = FilePath(AsUtf16View(buffer)).WithoutTrailingSeparators();
  return true;
}

FILE* OpenFile(const FilePath& path, const char* mode) {
  CHECK(mode);
  ScopedBlockingCall blocking_call(FROM_HERE);
  // N keeps the handle out of child processes; it has to stand before any
  // ",ccs=" suffix to be read as a mode letter.
  const std::u16string wide_mode =
      internal::InsertModeFlag(Utf8ToWide(mode), u'N');
  return _wfsopen(AsWide(path.value()), AsWide(wide_mode), _SH_DENYNO);
}

}  // namespace base
