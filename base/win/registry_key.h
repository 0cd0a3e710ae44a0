#ifndef BASE_WIN_REGISTRY_KEY_H_
#define BASE_WIN_REGISTRY_KEY_H_

// Owns one open key of the Windows registry. Every operation reports a Win32
// error code (ERROR_SUCCESS, 0, on success) and never stops the process or
// logs: callers often live with a failed registry access.
#if !defined(_WIN32)
#error "base/win/registry_key.h is for Windows code only"
#endif

#include "base/windows_support.h"

#include <string>
#include <string_view>
#include <utility>

namespace base {

class RegistryKey {
 public:
  // The longest text that ReadText returns, in UTF-16 code units; a longer
  // stored or expanded text gives ERROR_MORE_DATA (234).
  static constexpr size_t kMaxTextLength = 1024;

  // An empty object: no key, view_flags() 0.
  RegistryKey() = default;
  // The moved-from object is empty, view_flags() 0.
  RegistryKey(RegistryKey&& other) noexcept
      : key_(std::move(other.key_)),
        view_flags_(std::exchange(other.view_flags_, 0)) {}
  RegistryKey& operator=(RegistryKey&& other) noexcept {
    if (this != &other) {
      key_ = std::move(other.key_);
      view_flags_ = std::exchange(other.view_flags_, 0);
    }
    return *this;
  }

  // Returns an object holding `path` under `root`, opened with `access`. The
  // key is created (non-volatile) when `access` asks for a right that changes
  // it (KEY_SET_VALUE, KEY_CREATE_SUB_KEY or KEY_CREATE_LINK); otherwise it is
  // only opened. On failure the object is empty; with a null `root` it is
  // empty but keeps the view bits of `access`.
  static RegistryKey OpenOrCreate(HKEY root, std::u16string_view path,
                                  REGSAM access);

  // Opens `path` under `root` with `access` and returns the system's code. On
  // success the key held so far is closed and replaced; on failure nothing
  // changes.
  [[nodiscard]] LONG Open(HKEY root, std::u16string_view path, REGSAM access);

  // Closes the held key, if any; afterwards the object is empty.
  void Close();

  // Reads the 32-bit value `name` (REG_DWORD, or REG_BINARY of exactly four
  // bytes) into `value`. Returns the system's code, ERROR_CANTREAD (1012) for
  // another type or size; `value` changes only on success.
  [[nodiscard]] LONG ReadDword(std::u16string_view name, DWORD& value) const;

  // Reads the text value `name` (REG_SZ, or REG_EXPAND_SZ with environment
  // references expanded) into `text`, up to its first NUL. Returns the
  // system's code, ERROR_MORE_DATA (234) when the stored or expanded text is
  // longer than kMaxTextLength units or the expansion fails, ERROR_CANTREAD
  // (1012) for another type; `text` changes only on success.
  [[nodiscard]] LONG ReadText(std::u16string_view name,
                              std::u16string& text) const;

  // Writes `value` as the REG_DWORD `name` and returns the system's code. On
  // an empty object the system reports the failure.
  [[nodiscard]] LONG WriteDword(std::u16string_view name, DWORD value);

  // Returns whether a key is held.
  bool IsValid() const { return key_.IsValid(); }
  // Returns the held key (null when empty); the object keeps owning it.
  HKEY Get() const { return key_.Get(); }
  // Returns the KEY_WOW64_32KEY / KEY_WOW64_64KEY bits of the access with
  // which the held key was opened.
  REGSAM view_flags() const { return view_flags_; }

 private:
  RegistryKey(HKEY key, REGSAM view_flags)
      : key_(key), view_flags_(view_flags) {}

  UniqueRegistryKey key_;
  REGSAM view_flags_ = 0;
};

namespace internal {

// The expansion that ReadText uses: ExpandEnvironmentStringsW's contract.
using ExpandFunction = DWORD(WINAPI*)(LPCWSTR source, LPWSTR destination,
                                      DWORD size);

// Does RegistryKey::ReadText on `key` with `raw` as the buffer of the query
// and `expand` as the expansion. `raw` holds kMaxTextLength + 2 units, of
// which nothing past the stored units is read; their contents before the
// call do not matter.
LONG ReadRegistryText(HKEY key, const wchar_t* name, wchar_t* raw,
                      ExpandFunction expand, std::u16string& text);

}  // namespace internal

}  // namespace base

#endif  // BASE_WIN_REGISTRY_KEY_H_
