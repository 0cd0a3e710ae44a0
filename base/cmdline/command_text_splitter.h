#ifndef BASE_CMDLINE_COMMAND_TEXT_SPLITTER_H_
#define BASE_CMDLINE_COMMAND_TEXT_SPLITTER_H_

#include <string>
#include <string_view>
#include <vector>

namespace base {

// Returns the items of `text` as the system's argument splitter gives them
// (up to the first NUL code unit). On Windows this is CommandLineToArgvW,
// taken from the downlevel shell library when it loads and from shell32
// otherwise; a missing entry or a failed split gives no items. Elsewhere it
// is PortableSplitCommandText. `text` must not be empty.
std::vector<std::u16string> SplitCommandText(std::u16string_view text);

// Returns the items of `text` (up to its first NUL code unit) by the rules
// that CommandLineToArgvW follows for a non-empty text. The first item (the
// program) ends at the next blank or tab, or, when it begins with a double
// quote, at the next double quote, with no backslash processing. In later
// items 2n backslashes before a double quote give n backslashes and the quote
// opens or closes a quoted run, 2n+1 backslashes before it give n backslashes
// and a literal quote, and other backslashes are literal. An empty text gives
// no items.
std::vector<std::u16string> PortableSplitCommandText(std::u16string_view text);

}  // namespace base

#endif  // BASE_CMDLINE_COMMAND_TEXT_SPLITTER_H_
