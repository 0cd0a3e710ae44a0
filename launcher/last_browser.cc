#include "launcher/last_browser.h"

#include <string>
#include <string_view>

#include "base/files/file_util.h"
#include "base/text/trim.h"

namespace launcher {

namespace {

// Only these two are trimmed: a writer may pad the path with blanks or end
// it with a line feed, but a carriage return or any other white space is
// kept, so that a damaged file names a path that does not exist rather than
// a guessed one.
constexpr std::u16string_view kTrimmedUnits = u" \n";

}  // namespace

base::FilePath LastBrowserFilePath(const base::FilePath& launcher_directory) {
  return launcher_directory.DirName().DirName().DirName().Append(
      kLastBrowserFileName);
}

base::FilePath ReadLastBrowser(const base::FilePath& last_browser_file) {
  std::string bytes;
  if (!base::ReadFileContentsWithMaxSize(last_browser_file, &bytes,
                                         kLastBrowserMaxBytes)) {
    return base::FilePath();
  }
  return DecodeLastBrowser(bytes);
}

base::FilePath DecodeLastBrowser(std::string_view bytes) {
  std::u16string text(bytes.size() / 2, u'\0');
  for (size_t i = 0; i < text.size(); ++i) {
    const auto low = static_cast<unsigned char>(bytes[2 * i]);
    const auto high = static_cast<unsigned char>(bytes[2 * i + 1]);
    text[i] = static_cast<char16_t>(low | (high << 8));
  }
  return base::FilePath(
      base::TrimCharacters(text, kTrimmedUnits, base::kTrimBoth));
}

}  // namespace launcher
