/*
 * Backs the registry reader on hosts without a native registry. A stateless implementation answers
 * each system question with a fixed failure or an empty result, and an accessor hands the same
 * instance to all callers.
 */
#include "install/native_registry.h"

namespace install {
namespace {

constexpr NtStatus kStatusNotImplemented = static_cast<NtStatus>(0xC0000002u);

// There is no native registry here: without a current-user path the reader
// never initialises, so every open and query reports failure.
class UnavailableNativeRegistrySystem final : public NativeRegistrySystem {
 public:
  NtStatus FormatCurrentUserKeyPath(std::u16string& path) override {
    return kStatusNotImplemented;
  }
  uint32_t EnvironmentVariable(const char16_t* name, char16_t* buffer,
                               uint32_t size) override {
    return 0;
  }
  std::u16string_view CommandLineText() override { return {}; }
  std::optional<bool> IsWow64Process() override { return std::nullopt; }
  uint16_t NativeProcessorArchitecture() override {
    // Redirection is skipped for this architecture whatever the access mask says, so no question
    // about the 32-bit view arises here.
    return kProcessorArchitectureIntel;
  }
  NtStatus OpenKeyEx(NativeKeyHandle* key, uint32_t desired_access,
                     std::u16string_view object_name, uint32_t attributes,
                     uint32_t open_options) override {
    return kStatusNotImplemented;
  }
  NtStatus QueryValueKey(NativeKeyHandle key, std::u16string_view value_name,
                         uint32_t information_class, void* buffer,
                         uint32_t length, uint32_t* result_length) override {
    return kStatusNotImplemented;
  }
  NtStatus Close(NativeKeyHandle key) override { return kStatusNotImplemented; }
};

}  // namespace

NativeRegistrySystem& DefaultNativeRegistrySystem() {
  // Created on first use and never deleted, so the returned reference stays valid even while other
  // static objects are destroyed at exit.
  static NativeRegistrySystem* const system =
      new UnavailableNativeRegistrySystem();
  return *system;
}

}  // namespace install
