#ifndef BASE_CMDLINE_SWITCH_ITEM_H_
#define BASE_CMDLINE_SWITCH_ITEM_H_

#include <cstddef>
#include <string>
#include <string_view>

namespace base {

// Returns the length of the switch prefix that `item` begins with: 2 for
// "--", 1 for "-" or "/", 0 when it has none.
size_t SwitchPrefixLength(std::u16string_view item);

// Returns true when `item` is a switch: a prefix followed by at least one
// more code unit. Then `switch_text` holds the item up to its first "="
// (prefix included) and `value` everything after that "=" (empty without
// one). Both are cleared when the result is false.
bool SplitSwitchItem(std::u16string_view item, std::u16string& switch_text,
                     std::u16string& value);

// Returns true when `item` is a switch whose name (between the prefix and the
// first "=") equals `name` code unit for code unit.
bool ItemNamesSwitch(std::u16string_view item, std::u16string_view name);

}  // namespace base

#endif  // BASE_CMDLINE_SWITCH_ITEM_H_
