#include "install/install_modes.h"

#include <cstddef>
#include <cstring>
#include <string_view>

#include "gtest/gtest.h"

#if defined(_WIN32)
#include "base/windows_support.h"
// CLSIDFromString; windows.h leaves COM out here.
#include <objbase.h>
#endif

namespace install {
namespace {

// The record is read by offset elsewhere, so its size is part of the
// contract on each architecture.
#if defined(ORVEX_ARCH_X64) || (defined(__x86_64__) && !defined(_WIN32))
static_assert(sizeof(InstallMode) == 240);
static_assert(offsetof(InstallMode, class_id_1) == 120);
static_assert(offsetof(InstallMode, default_text) == 200);
static_assert(offsetof(InstallMode, app_container_sid_prefix) == 232);
#elif defined(ORVEX_ARCH_X86)
static_assert(sizeof(InstallMode) == 184);
static_assert(offsetof(InstallMode, class_id_1) == 68);
static_assert(offsetof(InstallMode, app_container_sid_prefix) == 176);
#endif

#if defined(_WIN32)
static_assert(sizeof(Guid) == sizeof(GUID));
static_assert(offsetof(Guid, data2) == offsetof(GUID, Data2));
static_assert(offsetof(Guid, data3) == offsetof(GUID, Data3));
static_assert(offsetof(Guid, data4) == offsetof(GUID, Data4));
#endif

// Returns the GUID's 16 bytes in memory order.
std::string_view GuidBytes(const Guid& guid) {
  // The length is passed explicitly because a GUID may contain zero bytes. The view points into
  // the argument and copies nothing, so the Guid must outlive it.
  return std::string_view(reinterpret_cast<const char*>(&guid), sizeof(guid));
}

TEST(InstallModeTableTest, RowZeroHoldsTheProductsMode) {
  // ASSERT, not EXPECT, so an empty table ends the test before row zero is read.
  ASSERT_EQ(InstallModeCount, 1u);
  ASSERT_EQ(std::size(InstallModeTable), InstallModeCount);
  const InstallMode& mode = InstallModeTable[0];
  EXPECT_EQ(mode.size, sizeof(InstallMode));
  EXPECT_EQ(mode.index, 0u);

  struct WideField {
    const char16_t* value;
    std::u16string_view expected;
  } wide_fields[] = {
      {mode.install_suffix, u""},
      {mode.extra_suffix, u""},
      {mode.product_id_text, u""},
      {mode.product_name, u"OrvexBrowser"},
      {mode.product_base_id, u"OrvexBrowser"},
      {mode.html_class_name, u"OrvexHTML"},
      {mode.html_class_description, u"OrvexBrowser HTML Document"},
      {mode.pdf_class_name, u"OrvexPDF"},
      {mode.pdf_class_description, u"OrvexBrowser PDF Document"},
      {mode.class_id_text_1, u"{3A7E51C9-D0B4-4C62-8E1F-6B29A4D07E35}"},
      {mode.class_id_text_2, u"{9C04B8E2-5F17-4A3D-A6C9-1E7F2B58D40A}"},
      {mode.default_text, u""},
      {mode.app_container_sid_prefix,
       u"S-1-15-2-1407263518-2750918364-3068173957-562739014-2817465093-"
       u"603917254-"},
  };
  for (const WideField& field : wide_fields) {
    // Building a string view from a null pointer is undefined, so a null field must end the test
    // here.
    ASSERT_NE(field.value, nullptr);
    EXPECT_EQ(std::u16string_view(field.value), field.expected);
  }
  ASSERT_NE(mode.mode_tag, nullptr);
  EXPECT_STREQ(mode.mode_tag, "");
  ASSERT_NE(mode.lowercase_product_name, nullptr);
  EXPECT_STREQ(mode.lowercase_product_name, "orvexbrowser");

  EXPECT_EQ(mode.int_value_1, 0);
  EXPECT_EQ(mode.flag_1, 0);
  EXPECT_EQ(mode.flag_2, 1);
  EXPECT_EQ(mode.flag_3, 0);
  EXPECT_EQ(mode.flag_4, 0);
  EXPECT_EQ(mode.int_value_2, 0);
  EXPECT_EQ(mode.int_value_3, 101);
  EXPECT_EQ(mode.int_value_4, 3);
  EXPECT_EQ(mode.int_value_5, 4);
}

TEST(InstallModeTableTest, ClassIdsUseTheWindowsLayout) {
  // Data1, Data2 and Data3 little-endian, then the eight bytes as written.
  struct Case {
    const Guid& guid;
    // Sixteen bytes plus the NUL that the string literal brings; the comparison below passes 16 to
    // leave that NUL out.
    const char bytes[17];
  } cases[] = {
      {InstallModeTable[0].class_id_1,
       "\x92\x4A\x1E\x7C\x3D\x5B\x60\x4F\x8A\x27\xE1\x9D\x3B\x6C\x0F\x45"},
      {InstallModeTable[0].class_id_2,
       "\x31\x6D\xB0\xE4\x25\x9A\x7E\x4C\xB8\x13\x5F\x2A\x7D\x90\xC6\xE8"},
      {InstallModeTable[0].class_id_3,
       "\x57\x2C\x8F\x3D\xE4\xA1\x96\x4B\x9C\x30\x7E\x5B\x1A\x46\xD2\xF9"},
      {InstallModeTable[0].class_id_4,
       "\x16\x7E\x52\xA9\x8B\x4C\x03\x4D\xBE\x71\x0F\x36\xC9\xD2\xA5\x84"},
      {InstallModeTable[0].class_id_5,
       "\xD4\xB8\x61\x5E\x97\x2F\x3C\x4A\x8D\x05\xC7\xA1\xE3\xF6\xB2\x90"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(GuidBytes(c.guid), std::string_view(c.bytes, 16));
  }
#if defined(_WIN32)
  // The same value through the system's own parser.
  GUID parsed;
  ASSERT_EQ(CLSIDFromString(L"{7C1E4A92-5B3D-4F60-8A27-E19D3B6C0F45}", &parsed),
            S_OK);
  // In memory the text's leading 7C1E4A92 must read 92 4A 1E 7C, while 8A27 keeps its written
  // order.
  EXPECT_EQ(std::memcmp(&parsed, &InstallModeTable[0].class_id_1, 16), 0);
#endif
}

}  // namespace
}  // namespace install
