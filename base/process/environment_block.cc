#include "base/process/environment_block.h"

#include "base/immediate_crash.h"

namespace base {

std::u16string BuildEnvironmentBlock(std::u16string_view base_block,
                                     const EnvironmentMap& changes) {
  std::u16string block;
  block.reserve(base_block.size() + 1);

  // Copy the base texts whose names are not being changed, in their order.
  // Every text with a changed name goes, so duplicates in the base cannot
  // survive next to the new value.
  while (!base_block.empty()) {
    const size_t end = base_block.find(u'\0');
    const std::u16string_view text = base_block.substr(0, end);
    if (text.empty()) break;
    const std::u16string_view name = text.substr(0, text.find(u'='));
    if (changes.find(std::u16string(name)) == changes.end()) {
      block.append(text);
      block.push_back(u'\0');
    }
    if (end == std::u16string_view::npos) break;
    base_block.remove_prefix(end + 1);
  }

  for (const auto& [name, value] : changes) {
    CHECK(name.find(u'\0') == std::u16string::npos);
    CHECK(value.find(u'\0') == std::u16string::npos);
    if (value.empty()) continue;
    block.append(name);
    block.push_back(u'=');
    block.append(value);
    block.push_back(u'\0');
  }

  block.push_back(u'\0');
  return block;
}

}  // namespace base
