#ifndef INSTALL_INSTALL_MODES_H_
#define INSTALL_INSTALL_MODES_H_

#include <cstddef>
#include <cstdint>

namespace install {

// A class identifier with the memory layout of the Windows GUID: three
// little-endian fields of 32, 16 and 16 bits, then eight bytes.
struct Guid {
  uint32_t data1;
  uint16_t data2;
  uint16_t data3;
  uint8_t data4[8];
};
static_assert(sizeof(Guid) == 16);

// One install mode of the product. The layout is fixed: other components read
// the record by offset, and `size` states the byte size it was built with.
// Text fields point at NUL-terminated constants and are never null.
struct InstallMode {
  uint64_t size;
  uint64_t index;
  const char* mode_tag;
  const char16_t* install_suffix;
  const char16_t* extra_suffix;
  const char16_t* product_id_text;
  const char16_t* product_name;
  const char16_t* product_base_id;
  const char16_t* html_class_name;
  const char16_t* html_class_description;
  const char* lowercase_product_name;
  const char16_t* pdf_class_name;
  const char16_t* pdf_class_description;
  // Two class identifiers in their registry text form, "{...}".
  const char16_t* class_id_text_1;
  const char16_t* class_id_text_2;
  // The numbered fields from here on are other components' settings, which
  // this system carries unchanged and never reads.
  Guid class_id_1;
  Guid class_id_2;
  Guid class_id_3;
  Guid class_id_4;
  Guid class_id_5;
  const char16_t* default_text;
  int32_t int_value_1;
  uint8_t flag_1;
  uint8_t flag_2;
  uint8_t flag_3;
  uint8_t flag_4;
  int32_t int_value_2;
  int32_t int_value_3;
  int32_t int_value_4;
  int32_t int_value_5;
  const char16_t* app_container_sid_prefix;
};

// The number of rows of InstallModeTable.
inline constexpr size_t InstallModeCount = 1;

// The product's install modes; row 0 is the only one.
inline constexpr InstallMode InstallModeTable[InstallModeCount] = {
    {
        .size = sizeof(InstallMode),
        .index = 0,
        .mode_tag = "",
        .install_suffix = u"",
        .extra_suffix = u"",
        .product_id_text = u"",
        .product_name = u"OrvexBrowser",
        .product_base_id = u"OrvexBrowser",
        .html_class_name = u"OrvexHTML",
        .html_class_description = u"OrvexBrowser HTML Document",
        .lowercase_product_name = "orvexbrowser",
        .pdf_class_name = u"OrvexPDF",
        .pdf_class_description = u"OrvexBrowser PDF Document",
        .class_id_text_1 = u"{3A7E51C9-D0B4-4C62-8E1F-6B29A4D07E35}",
        .class_id_text_2 = u"{9C04B8E2-5F17-4A3D-A6C9-1E7F2B58D40A}",
        .class_id_1 = {0x7C1E4A92,
                       0x5B3D,
                       0x4F60,
                       {0x8A, 0x27, 0xE1, 0x9D, 0x3B, 0x6C, 0x0F, 0x45}},
        .class_id_2 = {0xE4B06D31,
                       0x9A25,
                       0x4C7E,
                       {0xB8, 0x13, 0x5F, 0x2A, 0x7D, 0x90, 0xC6, 0xE8}},
        .class_id_3 = {0x3D8F2C57,
                       0xA1E4,
                       0x4B96,
                       {0x9C, 0x30, 0x7E, 0x5B, 0x1A, 0x46, 0xD2, 0xF9}},
        .class_id_4 = {0xA9527E16,
                       0x4C8B,
                       0x4D03,
                       {0xBE, 0x71, 0x0F, 0x36, 0xC9, 0xD2, 0xA5, 0x84}},
        .class_id_5 = {0x5E61B8D4,
                       0x2F97,
                       0x4A3C,
                       {0x8D, 0x05, 0xC7, 0xA1, 0xE3, 0xF6, 0xB2, 0x90}},
        .default_text = u"",
        .int_value_1 = 0,
        .flag_1 = 0,
        .flag_2 = 1,
        .flag_3 = 0,
        .flag_4 = 0,
        .int_value_2 = 0,
        .int_value_3 = 101,
        .int_value_4 = 3,
        .int_value_5 = 4,
        .app_container_sid_prefix =
            u"S-1-15-2-1407263518-2750918364-3068173957-562739014-2817465093-"
            u"603917254-",
    },
};

}  // namespace install

#endif  // INSTALL_INSTALL_MODES_H_
