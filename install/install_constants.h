#ifndef INSTALL_INSTALL_CONSTANTS_H_
#define INSTALL_INSTALL_CONSTANTS_H_

#include <cstddef>

namespace install {

// The product's name as it appears in registry paths and install folders.
inline constexpr char16_t ProductRegistryName[] = u"OrvexBrowser";
inline constexpr size_t ProductRegistryNameLength = 12;

// The company part of registry paths; this product has none.
inline constexpr char16_t CompanyRegistryName[] = u"";

// The folder that holds the browser inside an install, with its leading
// backslash so that a match is the start of a path component.
inline constexpr char16_t ApplicationMarker[] = u"\\Application";
inline constexpr size_t ApplicationMarkerLength = 12;

// Every product key lives under this prefix of the hive.
inline constexpr char16_t RegistryKeyPrefix[] = u"Software\\";
inline constexpr size_t RegistryKeyPrefixLength = 9;

// The value under the product key that names the update channel.
inline constexpr char16_t ChannelValueName[] = u"channel";

// The browser version these programs belong to: the project's version in
// CMakeLists.txt, defined by the install_version target.
inline constexpr char ProductVersion[] = ORVEX_PRODUCT_VERSION;

static_assert(sizeof(ProductRegistryName) / sizeof(char16_t) - 1 ==
              ProductRegistryNameLength);
static_assert(sizeof(ApplicationMarker) / sizeof(char16_t) - 1 ==
              ApplicationMarkerLength);
static_assert(sizeof(RegistryKeyPrefix) / sizeof(char16_t) - 1 ==
              RegistryKeyPrefixLength);

}  // namespace install

#endif  // INSTALL_INSTALL_CONSTANTS_H_
