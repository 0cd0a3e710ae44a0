#include <fcntl.h>
#include <unistd.h>

#include <string>
#include <string_view>

#include "base/cmdline/process_command_text.h"
#include "base/cmdline/quote_item.h"
#include "base/immediate_crash.h"
#include "base/text/utf.h"

namespace base {

// The host hands a program its items, not a text; they are written back into
// one text the way a Windows parent would have quoted them.
std::u16string ProcessCommandText() {
  const int file = ::open("/proc/self/cmdline", O_RDONLY | O_CLOEXEC);
  CHECK(file >= 0);
  std::string bytes;
  char buffer[4096];
  while (true) {
    const ssize_t count = ::read(file, buffer, sizeof(buffer));
    if (count <= 0) break;
    bytes.append(buffer, static_cast<size_t>(count));
  }
  ::close(file);

  std::u16string text;
  size_t start = 0;
  bool first = true;
  while (start < bytes.size()) {
    size_t end = bytes.find('\0', start);
    if (end == bytes.npos) end = bytes.size();
    const std::u16string item =
        Utf8ToWide(std::string_view(bytes).substr(start, end - start));
    if (first) {
      text = QuoteProgram(item);
    } else {
      text.push_back(u' ');
      text.append(item.empty() ? std::u16string(u"\"\"") : QuoteItem(item));
    }
    first = false;
    start = end + 1;
  }
  return text;
}

}  // namespace base
