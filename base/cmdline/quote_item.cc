/*
 * Quotes items and programs for a command text. AppendQuotedItem escapes in one pass that takes
 * each run of backslashes whole, and QuoteItem wraps it for a fresh string. QuoteProgram shares
 * the test for needing quotes but adds no escapes.
 */
#include "base/cmdline/quote_item.h"

#include <algorithm>
#include <string>
#include <string_view>

namespace base {
namespace {

bool NeedsQuotes(std::u16string_view text) {
  return std::ranges::any_of(text, [](char16_t unit) {
    return unit == u' ' || unit == u'\t' || unit == u'"' || unit == u'\\';
  });
}

}  // namespace

std::u16string QuoteItem(std::u16string_view text) {
  std::u16string quoted;
  AppendQuotedItem(quoted, text);
  return quoted;
}

void AppendQuotedItem(std::u16string& quoted, std::u16string_view text) {
  if (!NeedsQuotes(text)) {
    quoted.append(text);
    return;
  }
  // Room for the two outer quotes only; escapes may still grow the string.
  quoted.reserve(quoted.size() + text.size() + 2);
  quoted.push_back(u'"');
  size_t index = 0;
  while (index < text.size()) {
    const char16_t unit = text[index];
    if (unit == u'\\') {
      size_t run_end = index;
      while (run_end < text.size() && text[run_end] == u'\\') ++run_end;
      const size_t run = run_end - index;
      // The splitter halves backslashes only where a quote follows them,
      // and the closing quote follows a run at the end.
      const bool before_quote = run_end == text.size() || text[run_end] == u'"';
      quoted.append(before_quote ? 2 * run : run, u'\\');
      index = run_end;
    } else if (unit == u'"') {
      // A run before this quote is already doubled, so one more backslash makes the count odd and
      // the quote literal: \" becomes \\\" inside the outer quotes.
      quoted.append(u"\\\"");
      ++index;
    } else {
      quoted.push_back(unit);
      ++index;
    }
  }
  quoted.push_back(u'"');
}

std::u16string QuoteProgram(std::u16string_view program) {
  if (!NeedsQuotes(program)) return std::u16string(program);
  std::u16string quoted;
  quoted.reserve(program.size() + 2);
  quoted.push_back(u'"');
  quoted.append(program);
  quoted.push_back(u'"');
  return quoted;
}

}  // namespace base
