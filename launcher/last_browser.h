#ifndef LAUNCHER_LAST_BROWSER_H_
#define LAUNCHER_LAST_BROWSER_H_

#include <cstddef>
#include <string_view>

#include "base/files/file_path.h"

namespace launcher {

// The name of the file that names the browser executable to start.
inline constexpr char16_t kLastBrowserFileName[] = u"Last Browser";

// The largest "Last Browser" file accepted, in bytes (260 UTF-16 units).
inline constexpr size_t kLastBrowserMaxBytes = 520;

// Returns where the "Last Browser" file lies for a launcher whose executable
// is in `launcher_directory`: three directory levels up, so that
// A\B\C\D\launcher.exe looks for A\Last Browser. Near a drive root the walk
// stops at the root. Touches no file.
base::FilePath LastBrowserFilePath(const base::FilePath& launcher_directory);

// Returns the browser path stored in the file at `last_browser_file`: its
// bytes as little-endian UTF-16 (an odd last byte is dropped, a byte-order
// mark is kept), trimmed of spaces and line feeds at both ends, cut at the
// first NUL. Returns an empty path when the file cannot be read, holds more
// than kLastBrowserMaxBytes bytes, or holds nothing but trimmed characters.
// Whether the returned path exists is not tested.
base::FilePath ReadLastBrowser(const base::FilePath& last_browser_file);

// Returns the browser path that the bytes of a "Last Browser" file name, by
// the decoding that ReadLastBrowser applies after its read.
base::FilePath DecodeLastBrowser(std::string_view bytes);

}  // namespace launcher

#endif  // LAUNCHER_LAST_BROWSER_H_
