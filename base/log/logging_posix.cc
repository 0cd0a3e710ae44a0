/*
 * Gives logging its clock, output, file and last-error calls on a POSIX host. Paths arrive as
 * UTF-16 and become UTF-8 just before open or unlink, while system messages are converted the
 * other way. Opening reports failure as kNoPlatformFile; writing and deleting report nothing.
 * errno serves as the last system error.
 */
#include <fcntl.h>
#include <sys/time.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>

#include "base/log/logging_internal.h"
#include "base/text/utf.h"

namespace base::internal {

LocalTime SystemLocalTime() {
  timeval now;
  ::gettimeofday(&now, nullptr);
  tm local;
  ::localtime_r(&now.tv_sec, &local);
  // tm_mon counts from 0, so January becomes 1. Microseconds are cut, not rounded: 6999 gives 6,
  // and 999999 gives 999.
  return LocalTime{local.tm_mon + 1, local.tm_mday,
                   local.tm_hour,    local.tm_min,
                   local.tm_sec,     static_cast<int>(now.tv_usec / 1000)};
}

// The host has no debugger output stream; such lines go nowhere.
void WriteToDebugStream(const char*) {}

void WriteToStandardError(std::string_view text) {
  while (!text.empty()) {
    ssize_t written = ::write(2, text.data(), text.size());
    if (written <= 0) return;
    // A write may take only part of the text; the loop goes on with the rest.
    text.remove_prefix(static_cast<size_t>(written));
  }
}

PlatformFile OpenFileForAppend(const std::u16string& path) {
  int file = ::open(WideToUtf8(path).c_str(),
                    O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
  return file < 0 ? kNoPlatformFile : file;
}

void WriteToFile(PlatformFile file, std::string_view text) {
  [[maybe_unused]] ssize_t written = ::write(file, text.data(), text.size());
}

void CloseFile(PlatformFile file) { ::close(file); }

void DeleteFileAt(const std::u16string& path) {
  ::unlink(WideToUtf8(path).c_str());
}

uint32_t GetLastSystemError() { return static_cast<uint32_t>(errno); }
void SetLastSystemError(uint32_t code) { errno = static_cast<int>(code); }

bool FormatSystemMessage(uint32_t code, std::u16string& text,
                         uint32_t& format_error) {
  char buffer[256];
  // The GNU form returns the text, which may or may not be `buffer`.
  const char* message =
      ::strerror_r(static_cast<int>(code), buffer, sizeof(buffer));
  text = Utf8ToWide(message);
  return true;
}

}  // namespace base::internal
