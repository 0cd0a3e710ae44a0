#ifndef BASE_CMDLINE_SWITCH_ITEM_H_
#define BASE_CMDLINE_SWITCH_ITEM_H_

#include <cstddef>
#include <string>
#include <string_view>

namespace base {

// Returns the length of the switch prefix that `item` begins with: 2 for
// "--", 1 for "-" or "/", 0 when it has none.
constexpr size_t SwitchPrefixLength(std::u16string_view item) {
  if (item.empty()) return 0;
  if (item[0] == u'-') return item.size() > 1 && item[1] == u'-' ? 2 : 1;
  return item[0] == u'/' ? 1 : 0;
}

// Returns true when `item` is a switch: a prefix followed by at least one
// more code unit. Then `switch_text` holds the item up to its first "="
// (prefix included) and `value` everything after that "=" (empty without
// one). Both are cleared when the result is false.
[[nodiscard]] bool SplitSwitchItem(std::u16string_view item,
                                   std::u16string& switch_text,
                                   std::u16string& value);

// Returns true when `item` is a switch whose name (between the prefix and the
// first "=") equals `name` code unit for code unit.
bool ItemNamesSwitch(std::u16string_view item, std::u16string_view name);

// Returns `item`, a switch item, as the text that parsing reads back as this
// same switch item: with "=" appended when the switch text alone would be
// read as something else. A bare prefix ("--", "-" or "/", the item of a
// switch with an empty name) alone is the terminator or a plain argument,
// and white space at the end (a name that ends in it) would be trimmed away.
std::u16string ReparsableSwitchItem(std::u16string_view item);

// Returns true when `switch_text` needs its "=" even without a value: it is
// a bare prefix or ends in white space that parsing trims.
bool SwitchTextNeedsSeparator(std::u16string_view switch_text);

}  // namespace base

#endif  // BASE_CMDLINE_SWITCH_ITEM_H_
