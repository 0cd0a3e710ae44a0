#include "base/cmdline/command_text_splitter.h"

#include <string>
#include <string_view>
#include <vector>

namespace base {
namespace {

constexpr bool IsSeparator(char16_t unit) {
  return unit == u' ' || unit == u'\t';
}

}  // namespace

std::vector<std::u16string> PortableSplitCommandText(std::u16string_view text) {
  text = text.substr(0, text.find(u'\0'));
  std::vector<std::u16string> items;
  if (text.empty()) return items;

  // The program: no escapes at all, and a leading blank gives an empty one.
  size_t index = 0;
  std::u16string program;
  if (text[0] == u'"') {
    const size_t close = text.find(u'"', 1);
    program.assign(text.substr(1, close == text.npos ? text.npos : close - 1));
    index = close == text.npos ? text.size() : close + 1;
  } else {
    while (index < text.size() && !IsSeparator(text[index])) ++index;
    program.assign(text.substr(0, index));
  }
  items.push_back(std::move(program));

  while (true) {
    while (index < text.size() && IsSeparator(text[index])) ++index;
    if (index == text.size()) break;
    // Most items hold neither quotes nor backslashes: taken in one piece.
    size_t plain_end = index;
    while (plain_end < text.size()) {
      const char16_t unit = text[plain_end];
      if (unit == u'\\' || unit == u'"' || IsSeparator(unit)) break;
      ++plain_end;
    }
    if (plain_end == text.size() || IsSeparator(text[plain_end])) {
      items.emplace_back(text.substr(index, plain_end - index));
      index = plain_end;
      continue;
    }
    std::u16string item(text.substr(index, plain_end - index));
    index = plain_end;
    bool quoted = false;
    while (index < text.size()) {
      const char16_t unit = text[index];
      if (!quoted && IsSeparator(unit)) break;
      if (unit == u'\\') {
        size_t run_end = index;
        while (run_end < text.size() && text[run_end] == u'\\') ++run_end;
        const size_t run = run_end - index;
        if (run_end < text.size() && text[run_end] == u'"') {
          item.append(run / 2, u'\\');
          if (run % 2 == 1) {
            item.push_back(u'"');
            index = run_end + 1;
          } else {
            index = run_end;  // The quote opens or closes a quoted run.
          }
        } else {
          item.append(run, u'\\');
          index = run_end;
        }
      } else if (unit == u'"') {
        if (quoted && index + 1 < text.size() && text[index + 1] == u'"') {
          // A doubled quote inside a quoted run is a literal quote and ends
          // the run.
          item.push_back(u'"');
          index += 2;
        } else {
          ++index;
        }
        quoted = !quoted;
      } else {
        // Ordinary code units up to the next one that matters, in one go.
        size_t run_end = index + 1;
        while (run_end < text.size()) {
          const char16_t next = text[run_end];
          if (next == u'\\' || next == u'"' || IsSeparator(next)) break;
          ++run_end;
        }
        item.append(text.substr(index, run_end - index));
        index = run_end;
      }
    }
    items.push_back(std::move(item));
  }
  return items;
}

}  // namespace base
