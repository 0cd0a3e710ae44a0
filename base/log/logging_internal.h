#ifndef BASE_LOG_LOGGING_INTERNAL_H_
#define BASE_LOG_LOGGING_INTERNAL_H_

// The platform side of logging: one implementation for Windows
// (logging_win.cc) and one for the host (logging_posix.cc).

#include <cstdint>
#include <string>
#include <string_view>

#include "base/log/logging.h"

namespace base::internal {

// The separator that joins a directory and "debug.log".
#if defined(_WIN32)
inline constexpr char16_t kPathSeparator = u'\\';
#else
inline constexpr char16_t kPathSeparator = u'/';
#endif

// Returns the current local time.
LocalTime SystemLocalTime();

// Hands a NUL-terminated line to the debugger output stream.
void WriteToDebugStream(const char* text);
// Writes all of `text` to descriptor 2, giving up at the first failure.
void WriteToStandardError(std::string_view text);

// Returns a file opened for appending (created when missing, shared for
// reading and writing), or kNoPlatformFile.
PlatformFile OpenFileForAppend(const std::u16string& path);
// Writes `text` to `file` in one call; the outcome is ignored.
void WriteToFile(PlatformFile file, std::string_view text);
void CloseFile(PlatformFile file);
// Deletes the file at `path`; the outcome is ignored.
void DeleteFileAt(const std::u16string& path);

// The thread's last system error: GetLastError on Windows, errno elsewhere.
uint32_t GetLastSystemError();
void SetLastSystemError(uint32_t code);

// Sets `text` to the system's message for `code` and returns true, or sets
// `format_error` to why it could not and returns false.
[[nodiscard]] bool FormatSystemMessage(uint32_t code, std::u16string& text,
                                       uint32_t& format_error);

}  // namespace base::internal

#endif  // BASE_LOG_LOGGING_INTERNAL_H_
