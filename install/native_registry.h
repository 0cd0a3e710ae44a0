#ifndef INSTALL_NATIVE_REGISTRY_H_
#define INSTALL_NATIVE_REGISTRY_H_

// Reads registry values through the native key interface. The reader composes
// the full native object path itself: it normalises the key path, applies the
// WOW64 registry redirection from its own table and puts the hive's native
// path in front. Every failure is reported as false; nothing is logged.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/unique_handle.h"

namespace install {

// Which hive a key path is relative to (a signed 32-bit code).
enum RootCode : int32_t {
  // The machine hive for a process started from Program Files, else the
  // current user's hive.
  RootAuto = 0,
  RootMachine = 1,
  RootUser = 2,
};

// The registry access bits that the reader itself looks at; the whole mask is
// passed on to the system.
inline constexpr uint32_t kKeyQueryValue = 0x0001;
inline constexpr uint32_t kKeyWow64_64Key = 0x0100;
inline constexpr uint32_t kKeyWow64_32Key = 0x0200;

// Native status values (NTSTATUS); negative values are failures.
using NtStatus = int32_t;
inline constexpr NtStatus kStatusSuccess = 0;
inline constexpr NtStatus kStatusBufferOverflow =
    static_cast<NtStatus>(0x80000005u);
inline constexpr NtStatus kStatusBufferTooSmall =
    static_cast<NtStatus>(0xC0000023u);
inline constexpr NtStatus kStatusUnsuccessful =
    static_cast<NtStatus>(0xC0000001u);

// Value types of the registry.
inline constexpr uint32_t kRegSz = 1;
inline constexpr uint32_t kRegExpandSz = 2;
inline constexpr uint32_t kRegDword = 4;

// A native key handle (the system's HANDLE).
using NativeKeyHandle = void*;
// The handle value that OpenNativeKey stores before it opens anything.
inline NativeKeyHandle InvalidNativeKeyHandle() {
  return reinterpret_cast<NativeKeyHandle>(~uintptr_t{0});
}

// The attribute that makes the native open ignore case in the path.
inline constexpr uint32_t kObjCaseInsensitive = 0x40;
// The information class of the full value record.
inline constexpr uint32_t kKeyValueFullInformation = 1;
// GetNativeSystemInfo's architecture code of an x86 system.
inline constexpr uint16_t kProcessorArchitectureIntel = 0;

// The system calls under the reader. The Windows implementation calls ntdll
// and kernel32; tests put a fake or a recording decorator here.
class NativeRegistrySystem {
 public:
  virtual ~NativeRegistrySystem() = default;

  // RtlFormatCurrentUserKeyPath followed by RtlFreeUnicodeString: stores the
  // native path of the current user's hive in `path` on success.
  [[nodiscard]] virtual NtStatus FormatCurrentUserKeyPath(
      std::u16string& path) = 0;
  // GetEnvironmentVariableW: copies the variable's value and its NUL into
  // `buffer` of `size` code units and returns its length, or returns the
  // size needed (NUL included) when it does not fit, or 0 when it is unset.
  [[nodiscard]] virtual uint32_t EnvironmentVariable(const char16_t* name,
                                                     char16_t* buffer,
                                                     uint32_t size) = 0;
  // GetCommandLineW: the process's command text.
  virtual std::u16string_view CommandLineText() = 0;
  // IsWow64Process of kernel32 for the current process: nothing when the
  // export is missing or the call fails, else its answer.
  [[nodiscard]] virtual std::optional<bool> IsWow64Process() = 0;
  // GetNativeSystemInfo: the native processor architecture code.
  virtual uint16_t NativeProcessorArchitecture() = 0;
  // NtOpenKeyEx with object attributes that have no root directory, the
  // given path as object name and `attributes`, and no security descriptor
  // or quality of service.
  [[nodiscard]] virtual NtStatus OpenKeyEx(NativeKeyHandle* key,
                                           uint32_t desired_access,
                                           std::u16string_view object_name,
                                           uint32_t attributes,
                                           uint32_t open_options) = 0;
  // NtQueryValueKey.
  [[nodiscard]] virtual NtStatus QueryValueKey(NativeKeyHandle key,
                                               std::u16string_view value_name,
                                               uint32_t information_class,
                                               void* buffer, uint32_t length,
                                               uint32_t* result_length) = 0;
  // NtClose.
  [[nodiscard]] virtual NtStatus Close(NativeKeyHandle key) = 0;
};

// A native key together with the system calls that opened it, which are the
// ones that close it. Only a successful open makes one that names a system.
struct NativeKey {
  NativeRegistrySystem* system = nullptr;
  NativeKeyHandle handle = InvalidNativeKeyHandle();
  bool operator==(const NativeKey&) const = default;
};

// An open native key, closed through its system calls (NtClose).
struct NativeKeyTraits {
  using Handle = NativeKey;
  static Handle NullHandle() { return NativeKey(); }
  static bool IsValid(Handle key) { return key.system != nullptr; }
  // A close that fails leaves nothing to be done about it.
  static void Close(Handle key) { (void)key.system->Close(key.handle); }
  using ErrorKeeper = base::NoErrorStateToKeep;
};
using UniqueNativeKey = base::UniqueHandle<NativeKeyTraits>;

// One node of a redirection tree: `name` is one or more key names joined by
// single backslashes.
struct RedirectionNode {
  // What a 32-bit view does to the keys at and below this node.
  enum Action : int32_t {
    kShared = 0,        // Not redirected.
    kInsertBefore = 1,  // "WOW6432Node\" goes in front of the name.
    kInsertAfter = 2,   // "\WOW6432Node" goes after the name.
  };
  const char16_t* name;
  uint64_t name_length;
  int32_t action;
  const RedirectionNode* children;
  uint64_t child_count;
};

// The roots of the two redirection trees: the current user's hive and the
// machine's. Within a list the first matching node wins.
const RedirectionNode& UserRedirectionTree();
const RedirectionNode& MachineRedirectionTree();

// Returns the process's real system: ntdll and kernel32 on Windows; elsewhere
// one that has no current-user path, so that every open and query fails.
NativeRegistrySystem& DefaultNativeRegistrySystem();

// Removes trailing and leading backslashes and folds every run of
// backslashes into one, in place. A path of backslashes only becomes empty.
void NormalizeKeyPath(std::u16string& path);

// The reader with its state: the current user's hive path, whether the
// process started from Program Files, and whether it is a WOW64 process.
// The state is worked out once, on first use, and kept.
class NativeRegistry {
 public:
  // The most code units of the current-user path, backslash included.
  static constexpr size_t kMaxCurrentUserPathLength = 255;
  // Key paths of this many code units or more are refused.
  static constexpr size_t kMaxKeyPathLength = 256;
  // The byte size of the first value query.
  static constexpr uint32_t kInitialQueryBufferSize = 24;
  // The most NtQueryValueKey calls for one value.
  static constexpr int kMaxQueries = 5;

  // `system` must outlive the reader.
  explicit NativeRegistry(NativeRegistrySystem& system);
  NativeRegistry(const NativeRegistry&) = delete;
  NativeRegistry& operator=(const NativeRegistry&) = delete;

  // Works out the state unless it already was. Returns false, changing
  // nothing, when the system gives no current-user path; a later call tries
  // again.
  [[nodiscard]] bool Initialize();
  bool initialized() const { return initialized_; }
  // The current user's hive path with its trailing backslash (empty until
  // initialised).
  const std::u16string& current_user_path() const { return current_user_path_; }
  bool system_level() const { return system_level_; }
  bool wow64() const { return wow64_; }

  // Rewrites `path` (already normalised) to the key that a 32-bit view of the
  // registry sees under `root`, when `access` or the process asks for that
  // view on a 64-bit system. Initialises first if needed.
  void ApplyWow64Redirection(int32_t root, uint32_t access,
                             std::u16string& path);
  // Returns the native path of the hive of `root`, ending with a backslash:
  // the current user's for RootUser, the machine's for every other code.
  // Initialises first if needed.
  std::u16string RootPrefix(int32_t root);

  // Opens `key_path` (or the hive itself when none is given) under `root`
  // with `access` passed on unchanged. Returns true on a success status; the
  // caller closes `key` through CloseKey. Stores the open's status in
  // `status` when asked.
  [[nodiscard]] bool OpenKey(int32_t root,
                             std::optional<std::u16string_view> key_path,
                             uint32_t access, NativeKeyHandle* key,
                             NtStatus* status = nullptr);
  // Reads the value `name` of an open key: its type and a copy of its data.
  [[nodiscard]] bool QueryValue(NativeKeyHandle key, std::u16string_view name,
                                uint32_t* type, std::vector<uint8_t>* data);
  // Reads a REG_SZ or REG_EXPAND_SZ value (unexpanded) up to its first NUL.
  // `text` is changed only on success.
  [[nodiscard]] bool ReadString(NativeKeyHandle key, std::u16string_view name,
                                std::u16string& text);
  // Opens the key for querying, reads the string value and closes the key.
  [[nodiscard]] bool ReadStringValue(int32_t root, uint32_t access,
                                     std::u16string_view key_path,
                                     std::u16string_view name,
                                     std::u16string& text);
  // Closes a key opened by OpenKey.
  void CloseKey(NativeKeyHandle key);

 private:
  NativeRegistrySystem& system_;
  bool initialized_ = false;
  std::u16string current_user_path_;
  bool system_level_ = false;
  bool wow64_ = false;
};

// The process-wide reader over DefaultNativeRegistrySystem(), created on
// first use and never destroyed.
NativeRegistry& ProcessNativeRegistry();

// The operations of the process-wide reader.
[[nodiscard]] bool InitializeNativeRegistry();
void ApplyWow64Redirection(int32_t root, uint32_t access, std::u16string& path);
std::u16string RootPrefix(int32_t root);
[[nodiscard]] bool OpenNativeKey(int32_t root,
                                 std::optional<std::u16string_view> key_path,
                                 uint32_t access, NativeKeyHandle* key,
                                 NtStatus* status = nullptr);
[[nodiscard]] bool QueryNativeValue(NativeKeyHandle key,
                                    std::u16string_view name, uint32_t* type,
                                    std::vector<uint8_t>* data);
[[nodiscard]] bool ReadNativeString(NativeKeyHandle key,
                                    std::u16string_view name,
                                    std::u16string& text);
[[nodiscard]] bool ReadNativeStringValue(int32_t root, uint32_t access,
                                         std::u16string_view key_path,
                                         std::u16string_view name,
                                         std::u16string& text);
void CloseNativeKey(NativeKeyHandle key);

}  // namespace install

#endif  // INSTALL_NATIVE_REGISTRY_H_
