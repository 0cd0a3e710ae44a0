/*
 * Backs the registry reader with native calls exported by ntdll.dll, plus a few ordinary Win32
 * calls. The ntdll functions are looked up once, when the single instance is built, and a method
 * whose function is absent returns an error status instead of calling it. Names go to the native
 * calls as counted strings that borrow the caller's memory, so they need neither a copy nor a NUL.
 * An opened handle belongs to the caller, who passes it to the queries and then to the close call.
 */
#include "base/windows_support.h"
#include <winternl.h>

#include "install/native_registry.h"

namespace install {
namespace {

constexpr NtStatus kStatusEntryPointNotFound =
    static_cast<NtStatus>(0xC0000139u);
constexpr NtStatus kStatusInvalidParameter = static_cast<NtStatus>(0xC000000Du);

using RtlFormatCurrentUserKeyPathFunction = NTSTATUS(NTAPI*)(PUNICODE_STRING);
using RtlFreeUnicodeStringFunction = VOID(NTAPI*)(PUNICODE_STRING);
using NtOpenKeyExFunction = NTSTATUS(NTAPI*)(PHANDLE, ACCESS_MASK,
                                             POBJECT_ATTRIBUTES, ULONG);
using NtQueryValueKeyFunction = NTSTATUS(NTAPI*)(HANDLE, PUNICODE_STRING, ULONG,
                                                 PVOID, ULONG, PULONG);
using NtCloseFunction = NTSTATUS(NTAPI*)(HANDLE);
using IsWow64ProcessFunction = BOOL(WINAPI*)(HANDLE, PBOOL);

template <typename Function>
Function Export(const wchar_t* module_name, const char* name) {
  // Finds only a module that is already loaded and adds no reference to it, so there is nothing to
  // release.
  HMODULE module = ::GetModuleHandleW(module_name);
  if (!module) return nullptr;
  return reinterpret_cast<Function>(
      reinterpret_cast<void*>(::GetProcAddress(module, name)));
}

// A counted native text over `text`, which needs no NUL. Returns false when
// the text is too long for the 16-bit byte count.
bool MakeUnicodeString(std::u16string_view text, UNICODE_STRING& result) {
  // 0x7FFF units make 0xFFFE bytes, which still fits; 0x8000 units would make 0x10000 and wrap to
  // 0.
  if (text.size() > 0x7FFF) return false;
  result.Length = static_cast<USHORT>(text.size() * sizeof(char16_t));
  result.MaximumLength = result.Length;
  result.Buffer = const_cast<PWSTR>(base::AsWide(text.data()));
  return true;
}

class NtdllNativeRegistrySystem final : public NativeRegistrySystem {
 public:
  NtdllNativeRegistrySystem()
      : format_current_user_key_path_(
            Export<RtlFormatCurrentUserKeyPathFunction>(
                L"ntdll.dll", "RtlFormatCurrentUserKeyPath")),
        free_unicode_string_(Export<RtlFreeUnicodeStringFunction>(
            L"ntdll.dll", "RtlFreeUnicodeString")),
        open_key_ex_(Export<NtOpenKeyExFunction>(L"ntdll.dll", "NtOpenKeyEx")),
        query_value_key_(
            Export<NtQueryValueKeyFunction>(L"ntdll.dll", "NtQueryValueKey")),
        close_(Export<NtCloseFunction>(L"ntdll.dll", "NtClose")) {}

  NtStatus FormatCurrentUserKeyPath(std::u16string& path) override {
    // Both are required before the first call, because text obtained without the free function
    // could not be released.
    if (!format_current_user_key_path_ || !free_unicode_string_) {
      return kStatusEntryPointNotFound;
    }
    UNICODE_STRING text = {};
    const NTSTATUS status = format_current_user_key_path_(&text);
    if (!NT_SUCCESS(status)) return status;
    // Length counts bytes, so it is divided to get units; the copy must be made before the native
    // buffer is freed.
    path.assign(base::AsUtf16View(text.Buffer, text.Length / sizeof(WCHAR)));
    free_unicode_string_(&text);
    return status;
  }

  uint32_t EnvironmentVariable(const char16_t* name, char16_t* buffer,
                               uint32_t size) override {
    return ::GetEnvironmentVariableW(base::AsWide(name), base::AsWide(buffer),
                                     size);
  }

  std::u16string_view CommandLineText() override {
    return base::AsUtf16View(::GetCommandLineW());
  }

  std::optional<bool> IsWow64Process() override {
    const auto is_wow64_process =
        Export<IsWow64ProcessFunction>(L"kernel32.dll", "IsWow64Process");
    // No value means that the answer could not be obtained, which is not the same as false.
    if (!is_wow64_process) return std::nullopt;
    BOOL wow64 = FALSE;
    if (!is_wow64_process(::GetCurrentProcess(), &wow64)) return std::nullopt;
    return wow64 != FALSE;
  }

  uint16_t NativeProcessorArchitecture() override {
    // Unlike GetSystemInfo, the native variant describes the real machine even to a WOW64 process.
    SYSTEM_INFO info = {};
    ::GetNativeSystemInfo(&info);
    return info.wProcessorArchitecture;
  }

  NtStatus OpenKeyEx(NativeKeyHandle* key, uint32_t desired_access,
                     std::u16string_view object_name, uint32_t attributes,
                     uint32_t open_options) override {
    if (!open_key_ex_) return kStatusEntryPointNotFound;
    UNICODE_STRING name;
    if (!MakeUnicodeString(object_name, name)) return kStatusInvalidParameter;
    OBJECT_ATTRIBUTES object_attributes = {};
    object_attributes.Length = sizeof(object_attributes);
    // Without a root directory the name must be a full native path, such as one beginning with
    // \Registry\User\.
    object_attributes.RootDirectory = nullptr;
    object_attributes.ObjectName = &name;
    object_attributes.Attributes = attributes;
    object_attributes.SecurityDescriptor = nullptr;
    object_attributes.SecurityQualityOfService = nullptr;
    return open_key_ex_(reinterpret_cast<PHANDLE>(key), desired_access,
                        &object_attributes, open_options);
  }

  NtStatus QueryValueKey(NativeKeyHandle key, std::u16string_view value_name,
                         uint32_t information_class, void* buffer,
                         uint32_t length, uint32_t* result_length) override {
    if (!query_value_key_) return kStatusEntryPointNotFound;
    UNICODE_STRING name;
    if (!MakeUnicodeString(value_name, name)) return kStatusInvalidParameter;
    // The size is handed on whatever the native status, so a caller whose buffer was too small can
    // learn how much to offer next; the early returns above leave `result_length` untouched.
    ULONG reported = 0;
    const NTSTATUS status = query_value_key_(key, &name, information_class,
                                             buffer, length, &reported);
    *result_length = reported;
    return status;
  }

  NtStatus Close(NativeKeyHandle key) override {
    if (!close_) return kStatusEntryPointNotFound;
    return close_(key);
  }

 private:
  const RtlFormatCurrentUserKeyPathFunction format_current_user_key_path_;
  const RtlFreeUnicodeStringFunction free_unicode_string_;
  const NtOpenKeyExFunction open_key_ex_;
  const NtQueryValueKeyFunction query_value_key_;
  const NtCloseFunction close_;
};

}  // namespace

NativeRegistrySystem& DefaultNativeRegistrySystem() {
  // Created on first use and never destroyed, so the reference stays valid even while static
  // objects are torn down at exit.
  static NativeRegistrySystem* const system = new NtdllNativeRegistrySystem();
  return *system;
}

}  // namespace install
