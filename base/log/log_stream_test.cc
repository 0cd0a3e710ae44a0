/*
 * Sends many kinds of value through one chain and compares the whole text, so a stray or missing
 * character anywhere fails.
 */
#include "base/log/log_stream.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdint>

namespace base {
namespace {

TEST(LogStreamTest, FormatsNumbersAndTexts) {
  LogStream stream;
  // The typed variable selects the const char* overload; a bare nullptr would be ambiguous. It
  // adds nothing between "1.5 " and "|".
  const char* null_text = nullptr;
  stream << "a" << std::string_view("b") << std::string("c") << ' ' << 0 << ' '
         << -12 << ' ' << 4000000000u << ' ' << INT64_MIN << ' ' << UINT64_MAX
         << ' ' << static_cast<short>(-7) << ' '
         << static_cast<unsigned char>(200) << ' ' << true << ' ' << false
         << ' ' << 1.5 << ' ' << null_text << "|" << u"\u00e9t\u00e9" << '|'
         << std::u16string(u"x") << '|'
         << reinterpret_cast<const void*>(uintptr_t{0x1f});
  EXPECT_EQ(stream.str(),
            "abc 0 -12 4000000000 -9223372036854775808 18446744073709551615 "
            "-7 200 true false 1.5 |\xC3\xA9t\xC3\xA9|x|0x1f");
  EXPECT_EQ(stream.size(), stream.str().size());
}

}  // namespace
}  // namespace base
