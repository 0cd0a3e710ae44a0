#ifndef BASE_CMDLINE_QUOTE_ITEM_H_
#define BASE_CMDLINE_QUOTE_ITEM_H_

#include <string>
#include <string_view>

namespace base {

// Returns `text` unchanged when it holds no blank, tab, double quote or
// backslash (an empty text stays empty); otherwise returns it in double
// quotes, written so that the system's argument splitter gives back exactly
// `text` for an item in an argument position.
std::u16string QuoteItem(std::u16string_view text);

}  // namespace base

#endif  // BASE_CMDLINE_QUOTE_ITEM_H_
