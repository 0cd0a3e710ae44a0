/*
 * Gives logging its clock, output, file and last-error calls on Windows. Standard error goes
 * through the C run time's descriptor 2, whereas log files are plain Win32 handles. Failure to
 * open comes back as kNoPlatformFile, and writing and deleting report nothing.
 */
#include "base/windows_support.h"
#include <io.h>

#include <cstring>

#include "base/log/logging_internal.h"

namespace base::internal {

LocalTime SystemLocalTime() {
  SYSTEMTIME now;
  ::GetLocalTime(&now);
  return LocalTime{now.wMonth,  now.wDay,    now.wHour,
                   now.wMinute, now.wSecond, now.wMilliseconds};
}

void WriteToDebugStream(const char* text) { ::OutputDebugStringA(text); }

void WriteToStandardError(std::string_view text) {
  while (!text.empty()) {
    int written = ::_write(2, text.data(), static_cast<unsigned>(text.size()));
    // Nothing written would repeat forever; treat it like a failure.
    if (written <= 0) return;
    text.remove_prefix(static_cast<size_t>(written));
  }
}

PlatformFile OpenFileForAppend(const std::u16string& path) {
  // Asking for FILE_APPEND_DATA without general write access makes each write land at the end of
  // the file, even when other handles append to it too.
  HANDLE file = ::CreateFileW(AsWide(path), FILE_APPEND_DATA,
                              FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                              OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == nullptr || file == INVALID_HANDLE_VALUE) return kNoPlatformFile;
  return file;
}

void WriteToFile(PlatformFile file, std::string_view text) {
  DWORD written = 0;
  ::WriteFile(file, text.data(), static_cast<DWORD>(text.size()), &written,
              nullptr);
}

void CloseFile(PlatformFile file) { ::CloseHandle(file); }

void DeleteFileAt(const std::u16string& path) { ::DeleteFileW(AsWide(path)); }

uint32_t GetLastSystemError() { return ::GetLastError(); }
void SetLastSystemError(uint32_t code) { ::SetLastError(code); }

bool FormatSystemMessage(uint32_t code, std::u16string& text,
                         uint32_t& format_error) {
  wchar_t* buffer = nullptr;
  // With ALLOCATE_BUFFER the system stores a new buffer's address through this argument, hence the
  // cast of a pointer to a pointer. IGNORE_INSERTS leaves markers such as %1 alone, since no
  // arguments are passed for them.
  DWORD length = ::FormatMessageW(
      FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS |
          FORMAT_MESSAGE_ALLOCATE_BUFFER,
      nullptr, code, 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
  if (length == 0) {
    format_error = ::GetLastError();
    return false;
  }
  // The buffer exists only on success, so ownership starts after the length check.
  const UniqueLocalMemory<wchar_t> owned(buffer);
  text.assign(AsUtf16View(owned.Get(), length));
  return true;
}

}  // namespace base::internal
