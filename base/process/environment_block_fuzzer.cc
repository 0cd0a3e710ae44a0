// Fuzzes the environment block of a new process against its definition.
//
// The input is one text (bytes below 0x80 are themselves; a byte from 0x80
// on takes the next byte along and makes one arbitrary code unit): the base
// block (texts ended by NULs) up to the first U+0001, then the changes, one
// per line, each a name and a value separated by U+0002. NULs are removed
// from changes, whose names and values may not hold one.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/fuzz_support.h"
#include "base/process/environment_block.h"

namespace {

using fuzz_support::DecodeWideInput;
using fuzz_support::Require;

std::u16string_view NameOf(std::u16string_view text) {
  return text.substr(0, text.find(u'='));
}

// Returns the texts of a block up to its first empty text.
std::vector<std::u16string_view> Texts(std::u16string_view block) {
  std::vector<std::u16string_view> texts;
  size_t start = 0;
  while (start < block.size()) {
    size_t end = block.find(u'\0', start);
    if (end == block.npos) end = block.size();
    if (end == start) break;
    texts.push_back(block.substr(start, end - start));
    start = end + 1;
  }
  return texts;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::u16string input = DecodeWideInput(data, size);
  const size_t split = input.find(u'\x01');
  const std::u16string_view base_block =
      std::u16string_view(input).substr(0, split);
  base::EnvironmentMap changes;
  if (split != input.npos) {
    std::u16string rest = input.substr(split + 1);
    std::erase(rest, u'\0');
    size_t start = 0;
    while (start <= rest.size()) {
      size_t end = rest.find(u'\n', start);
      if (end == rest.npos) end = rest.size();
      const std::u16string_view line =
          std::u16string_view(rest).substr(start, end - start);
      start = end + 1;
      const size_t separator = line.find(u'\x02');
      changes[std::u16string(line.substr(0, separator))] =
          separator == line.npos ? std::u16string()
                                 : std::u16string(line.substr(separator + 1));
    }
  }

  const std::u16string block = base::BuildEnvironmentBlock(base_block, changes);

  // Every base text whose name is not changed stays, in order; then each
  // change with a value; every text ends in a NUL and one more NUL ends the
  // block.
  std::u16string expected;
  for (std::u16string_view text : Texts(base_block)) {
    if (changes.contains(std::u16string(NameOf(text)))) continue;
    expected.append(text);
    expected.push_back(u'\0');
  }
  for (const auto& [name, value] : changes) {
    if (value.empty()) continue;
    expected.append(name + u"=" + value);
    expected.push_back(u'\0');
  }
  expected.push_back(u'\0');
  Require(block == expected);

  // A changed name with a value appears exactly once, a removed one not at
  // all (unless a changed name holds "=": its text then names another
  // variable).
  for (const auto& [name, value] : changes) {
    if (name.find(u'=') != name.npos) return 0;
  }
  const std::vector<std::u16string_view> texts = Texts(block);
  for (const auto& [name, value] : changes) {
    size_t count = 0;
    for (std::u16string_view text : texts) {
      if (NameOf(text) == name) {
        ++count;
        Require(text.substr(name.size() + 1) == value);
      }
    }
    Require(count == (value.empty() ? 0 : 1));
  }
  return 0;
}
