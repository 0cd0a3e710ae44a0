/*
 * Uses the portable splitter directly, so both functions give the same items here.
 */
#include <string>
#include <string_view>
#include <vector>

#include "base/cmdline/command_text_splitter.h"

namespace base {

std::vector<std::u16string> SplitCommandText(std::u16string_view text) {
  return PortableSplitCommandText(text);
}

}  // namespace base
