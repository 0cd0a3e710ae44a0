// Fuzzes the install-suffix search against its definition. The input is a
// path text: bytes 1 to 4 stand for "OrvexBrowser", "\Application" and
// their lower- and upper-case forms, other bytes below 0x80 for
// themselves, and a byte from 0x80 on takes the next byte along and makes
// one arbitrary code unit.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "base/fuzz_support.h"
#include "install/install_details.h"

namespace {

using fuzz_support::Require;

constexpr std::u16string_view kProduct = u"OrvexBrowser";
constexpr std::u16string_view kMarker = u"\\Application";

std::u16string DecodeInput(const uint8_t* data, size_t size) {
  std::u16string text;
  for (size_t i = 0; i < size; ++i) {
    switch (data[i]) {
      case 1:
        text.append(kProduct);
        continue;
      case 2:
        text.append(kMarker);
        continue;
      case 3:
        text.append(u"oRVEXbROWSER");
        continue;
      case 4:
        text.append(u"\\APPLICATION");
        continue;
      default:
        break;
    }
    i = fuzz_support::AppendWideUnit(data, size, i, text);
  }
  return text;
}

char16_t Lower(char16_t unit) {
  return unit >= u'A' && unit <= u'Z' ? unit + 32 : unit;
}

bool SameAt(std::u16string_view text, size_t position,
            std::u16string_view word) {
  if (position + word.size() > text.size()) return false;
  for (size_t i = 0; i < word.size(); ++i) {
    if (Lower(text[position + i]) != Lower(word[i])) return false;
  }
  return true;
}

// The suffix is the rest of the component named after the product that
// directly precedes the last "\Application", when that marker is a whole
// component.
std::u16string Expected(std::u16string_view path) {
  const size_t n = path.size();
  if (n < kProduct.size() + kMarker.size()) return {};
  size_t marker = n - kMarker.size() + 1;
  do {
    if (marker-- == 0) return {};
  } while (!SameAt(path, marker, kMarker));
  const size_t after = marker + kMarker.size();
  if (after != n && path[after] != u'\\') return {};
  size_t start = marker;
  while (start > 0 && path[start - 1] != u'\\') --start;
  if (marker - start < kProduct.size() || !SameAt(path, start, kProduct)) {
    return {};
  }
  return std::u16string(
      path.substr(start + kProduct.size(), marker - start - kProduct.size()));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::u16string path = DecodeInput(data, size);
  const std::u16string suffix = install::InstallSuffixFromPath(path);
  Require(suffix == Expected(path));
  return 0;
}
