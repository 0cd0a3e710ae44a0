// Fuzzes the decoding of "Last Browser" file contents against its
// definition: little-endian UTF-16 code units (an odd last byte dropped),
// trimmed of blanks and line feeds, then cut at the first NUL. Inputs near
// the size limit also go through a real file, where 520 bytes are accepted
// and anything longer gives nothing.

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

#include "base/files/file_path.h"
#include "base/fuzz_support.h"
#include "base/text/utf.h"
#include "launcher/last_browser.h"

namespace {

using fuzz_support::Require;

std::u16string Expected(std::string_view bytes) {
  std::u16string text;
  for (size_t i = 0; i + 1 < bytes.size(); i += 2) {
    text.push_back(
        static_cast<char16_t>(static_cast<unsigned char>(bytes[i]) |
                              (static_cast<unsigned char>(bytes[i + 1]) << 8)));
  }
  auto trimmed = [](char16_t unit) { return unit == u' ' || unit == u'\n'; };
  size_t begin = 0;
  size_t end = text.size();
  while (begin < end && trimmed(text[begin])) ++begin;
  while (end > begin && trimmed(text[end - 1])) --end;
  text = text.substr(begin, end - begin);
  return text.substr(0, text.find(u'\0'));
}

std::string TempFileName() {
  return "/tmp/last_browser_fuzzer." + std::to_string(getpid());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const std::u16string expected = Expected(bytes);
  const base::FilePath decoded = launcher::DecodeLastBrowser(bytes);
  Require(decoded.value() == expected);

  if (size + 4 >= launcher::kLastBrowserMaxBytes &&
      size <= launcher::kLastBrowserMaxBytes + 4) {
    const std::string name = TempFileName();
    FILE* file = std::fopen(name.c_str(), "wb");
    Require(file != nullptr);
    Require(std::fwrite(data, 1, size, file) == size);
    Require(std::fclose(file) == 0);
    const base::FilePath read =
        launcher::ReadLastBrowser(base::FilePath(base::Utf8ToWide(name)));
    std::remove(name.c_str());
    Require(
        read.value() ==
        (size <= launcher::kLastBrowserMaxBytes ? expected : std::u16string()));
  }
  return 0;
}
