#include "base/windows_support.h"
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "base/log/logging.h"
#include "base/log/logging_internal.h"

namespace base {
namespace {

// The system's own messages, read whole and nothing after them; a code the
// system has no message for reports why, and the text stays as it was.
TEST(SystemErrorTextWinTest, MessagesAndTheFailureToFindOne) {
  std::u16string text = u"untouched";
  uint32_t format_error = 7;
  ASSERT_TRUE(
      internal::FormatSystemMessage(ERROR_FILE_NOT_FOUND, text, format_error));
  EXPECT_EQ(format_error, 7u);
  EXPECT_FALSE(text.empty());
  EXPECT_EQ(text.find(u'\0'), std::u16string::npos);
  EXPECT_NE(text, u"untouched");

  constexpr uint32_t kNoSuchMessage = 0x2000BEEF;
  text = u"untouched";
  EXPECT_FALSE(
      internal::FormatSystemMessage(kNoSuchMessage, text, format_error));
  EXPECT_EQ(format_error, static_cast<uint32_t>(ERROR_MR_MID_NOT_FOUND));
  EXPECT_EQ(text, u"untouched");
  EXPECT_EQ(SystemErrorToText(kNoSuchMessage),
            "Error (0x13D) while retrieving error. (0x2000BEEF)");
}

}  // namespace
}  // namespace base
