#include "base/windows_support.h"

#include <cstdint>
#include <cstring>
#include <cwchar>

#include "base/win/registry_key.h"

namespace base {
namespace {

constexpr REGSAM kViewBits = KEY_WOW64_32KEY | KEY_WOW64_64KEY;
// Rights that only make sense on a key that exists, so asking for one of them
// creates the key.
constexpr REGSAM kChangingRights =
    KEY_SET_VALUE | KEY_CREATE_SUB_KEY | KEY_CREATE_LINK;

}  // namespace

RegistryKey RegistryKey::OpenOrCreate(HKEY root, std::u16string_view path,
                                      REGSAM access) {
  if (!root) return RegistryKey(nullptr, access & kViewBits);
  // A string_view need not end in a NUL, which the API expects, so the text is copied into a
  // string that does.
  const std::u16string path_text(path);
  HKEY key = nullptr;
  LONG code;
  if (access & kChangingRights) {
    code = ::RegCreateKeyExW(root, AsWide(path_text), 0, nullptr,
                             REG_OPTION_NON_VOLATILE, access, nullptr, &key,
                             nullptr);
  } else {
    code = ::RegOpenKeyExW(root, AsWide(path_text), 0, access, &key);
  }
  if (code != ERROR_SUCCESS) return RegistryKey();
  return RegistryKey(key, access & kViewBits);
}

LONG RegistryKey::Open(HKEY root, std::u16string_view path, REGSAM access) {
  const std::u16string path_text(path);
  HKEY key = nullptr;
  const LONG code = ::RegOpenKeyExW(root, AsWide(path_text), 0, access, &key);
  if (code != ERROR_SUCCESS) return code;
  // Reached only with the new key in hand, so handle and view bits change together or not at all.
  key_.Set(key);
  view_flags_ = access & kViewBits;
  return ERROR_SUCCESS;
}

void RegistryKey::Close() {
  if (!key_.IsValid()) return;
  key_.Close();
  view_flags_ = 0;
}

LONG RegistryKey::ReadDword(std::u16string_view name, DWORD& value) const {
  const std::u16string name_text(name);
  BYTE bytes[4] = {};
  DWORD size = sizeof(bytes);
  DWORD type = REG_NONE;
  // A value of more than four bytes fails here with ERROR_MORE_DATA, before its type is looked at.
  const LONG code = ::RegQueryValueExW(key_.Get(), AsWide(name_text), nullptr,
                                       &type, bytes, &size);
  if (code != ERROR_SUCCESS) return code;
  if ((type != REG_BINARY && type != REG_DWORD) || size != sizeof(bytes))
    return ERROR_CANTREAD;
  value = DWORD{bytes[0]} | DWORD{bytes[1]} << 8 | DWORD{bytes[2]} << 16 |
          DWORD{bytes[3]} << 24;
  return ERROR_SUCCESS;
}

LONG RegistryKey::ReadText(std::u16string_view name,
                           std::u16string& text) const {
  const std::u16string name_text(name);
  wchar_t raw[kMaxTextLength + 2];
  return internal::ReadRegistryText(key_.Get(), AsWide(name_text), raw,
                                    &::ExpandEnvironmentStringsW, text);
}

namespace internal {

LONG ReadRegistryText(HKEY key, const wchar_t* name, wchar_t* raw,
                      ExpandFunction expand, std::u16string& text) {
  // Two units less than the buffer: a stored text of the full length
  // without its own terminator gets one, so that neither the expansion nor
  // the copy reads past the buffer.
  DWORD size = RegistryKey::kMaxTextLength * sizeof(wchar_t);
  DWORD type = REG_NONE;
  const LONG code = ::RegQueryValueExW(key, name, nullptr, &type,
                                       reinterpret_cast<BYTE*>(raw), &size);
  if (code != ERROR_SUCCESS) return code;
  if (type != REG_SZ && type != REG_EXPAND_SZ) return ERROR_CANTREAD;
  // The query terminates nothing it was not given, and an odd byte count
  // fills only the low half of the last unit. The four bytes after the data
  // hold that unit's high half, if any, and a whole terminator.
  const uint32_t zero = 0;
  std::memcpy(reinterpret_cast<BYTE*>(raw) + size, &zero, sizeof(zero));

  const wchar_t* result = raw;
  size_t length = RegistryKey::kMaxTextLength;
  wchar_t expanded[RegistryKey::kMaxTextLength];
  if (type == REG_EXPAND_SZ) {
    const DWORD count = expand(raw, expanded, RegistryKey::kMaxTextLength);
    // A failed expansion counts 0; one that does not fit counts more.
    if (count < 1 || count > RegistryKey::kMaxTextLength)
      return ERROR_MORE_DATA;
    result = expanded;
    // The count includes the terminator; nothing past it is read.
    length = count - 1;
  }
  text.assign(AsUtf16(result), ::wcsnlen(result, length));
  return ERROR_SUCCESS;
}

}  // namespace internal

LONG RegistryKey::WriteDword(std::u16string_view name, DWORD value) {
  const std::u16string name_text(name);
  const BYTE bytes[4] = {
      static_cast<BYTE>(value), static_cast<BYTE>(value >> 8),
      static_cast<BYTE>(value >> 16), static_cast<BYTE>(value >> 24)};
  return ::RegSetValueExW(key_.Get(), AsWide(name_text), 0, REG_DWORD, bytes,
                          sizeof(bytes));
}

}  // namespace base
