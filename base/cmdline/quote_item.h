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

// Appends QuoteItem(text) to `quoted`.
void AppendQuotedItem(std::u16string& quoted, std::u16string_view text);

// Returns `program` for the first position of a command text: unchanged when
// it holds none of those four code units, otherwise simply put in double
// quotes. The splitter reads the program up to the next quote and does not
// process backslashes there, so doubling them (as QuoteItem does before the
// closing quote) would change a program that ends in a backslash. A program
// that holds a double quote cannot be written; paths have none.
std::u16string QuoteProgram(std::u16string_view program);

}  // namespace base

#endif  // BASE_CMDLINE_QUOTE_ITEM_H_
