/*
 * Splits command-line items by plain text search and keeps no state. SwitchPrefixLength finds
 * where the name begins and the first "=" where it ends, so "--a=b=c" has the name "a" and the
 * value "b=c". ReparsableSwitchItem works the other way, adding "=" where the text alone would be
 * read differently.
 */
#include "base/cmdline/switch_item.h"

#include <string>
#include <string_view>

#include "base/text/trim.h"

namespace base {
namespace {

// Returns the name part of a switch item (between its prefix and its first
// "="), or nothing when the item is not a switch.
bool SwitchName(std::u16string_view item, std::u16string_view& name) {
  const size_t prefix = SwitchPrefixLength(item);
  if (prefix == 0 || prefix == item.size()) return false;
  const size_t separator = item.find(u'=');
  name = item.substr(prefix,
                     separator == item.npos ? item.npos : separator - prefix);
  return true;
}

}  // namespace

bool SplitSwitchItem(std::u16string_view item, std::u16string& switch_text,
                     std::u16string& value) {
  switch_text.clear();
  value.clear();
  const size_t prefix = SwitchPrefixLength(item);
  if (prefix == 0 || prefix == item.size()) return false;
  const size_t separator = item.find(u'=');
  if (separator == item.npos) {
    switch_text.assign(item);
  } else {
    switch_text.assign(item.substr(0, separator));
    value.assign(item.substr(separator + 1));
  }
  return true;
}

bool ItemNamesSwitch(std::u16string_view item, std::u16string_view name) {
  std::u16string_view item_name;
  return SwitchName(item, item_name) && item_name == name;
}

bool SwitchTextNeedsSeparator(std::u16string_view switch_text) {
  // The size test must come first: an empty text has prefix length 0, equal to its size, so back()
  // is not reached.
  return SwitchPrefixLength(switch_text) == switch_text.size() ||
         kWideWhitespace.find(switch_text.back()) != kWideWhitespace.npos;
}

std::u16string ReparsableSwitchItem(std::u16string_view item) {
  std::u16string text;
  text.reserve(item.size() + 1);
  text.append(item);
  // An item that already has "=" or is empty stays as it is; "--" becomes "--=", which
  // SplitSwitchItem reads as switch text "--".
  if (!item.empty() && item.find(u'=') == item.npos &&
      SwitchTextNeedsSeparator(item)) {
    text.push_back(u'=');
  }
  return text;
}

}  // namespace base
