#ifndef INSTALL_FAKE_NATIVE_REGISTRY_SYSTEM_FOR_TEST_H_
#define INSTALL_FAKE_NATIVE_REGISTRY_SYSTEM_FOR_TEST_H_

// An in-memory stand-in for the native registry calls, for tests. Keys are
// stored under their full native path (compared without ASCII case); every
// call is recorded.

#include <cstdint>
#include <cstring>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/text/ascii.h"
#include "install/native_registry.h"

namespace install {

class FakeNativeRegistrySystem : public NativeRegistrySystem {
 public:
  static constexpr NtStatus kStatusObjectNameNotFound =
      static_cast<NtStatus>(0xC0000034u);
  static constexpr uint16_t kProcessorArchitectureAmd64 = 9;

  struct Value {
    uint32_t type = kRegSz;
    std::vector<uint8_t> data;
  };
  struct OpenCall {
    std::u16string object_name;
    uint32_t desired_access = 0;
    uint32_t attributes = 0;
    uint32_t open_options = 0;
    bool handle_was_invalid = false;
  };
  struct QueryCall {
    std::u16string value_name;
    uint32_t information_class = 0;
    uint32_t length = 0;
    bool buffer_was_zero = false;
  };

  // Returns the bytes of `text` as stored by the registry, NUL included when
  // asked.
  static std::vector<uint8_t> Utf16Bytes(std::u16string_view text,
                                         bool with_nul) {
    std::vector<uint8_t> bytes;
    for (char16_t unit : text) {
      bytes.push_back(static_cast<uint8_t>(unit & 0xFF));
      bytes.push_back(static_cast<uint8_t>(unit >> 8));
    }
    if (with_nul) bytes.insert(bytes.end(), {0, 0});
    return bytes;
  }

  // Stores a value under the key at the full native path `key_path`.
  void SetValue(std::u16string_view key_path, std::u16string_view name,
                uint32_t type, std::vector<uint8_t> data) {
    keys_[Fold(key_path)][std::u16string(name)] = Value{type, std::move(data)};
  }
  void AddKey(std::u16string_view key_path) { keys_[Fold(key_path)]; }

  // The system's answers.
  NtStatus user_path_status = kStatusSuccess;
  std::u16string user_path = u"\\REGISTRY\\USER\\S-1-5-21-7-7-7-1001";
  std::map<std::u16string, std::u16string> environment;
  std::u16string command_line = u"\"C:\\Apps\\orvex_pwa_launcher.exe\"";
  std::optional<bool> wow64 = false;
  uint16_t architecture = kProcessorArchitectureAmd64;
  // Bytes appended to a queried value after every query, to model a value
  // that another process keeps rewriting.
  size_t growth_per_query = 0;
  // When set, queries that do not fit answer with this status instead of the
  // system's choice between the two "does not fit" statuses.
  std::optional<NtStatus> does_not_fit_status;

  // What was asked.
  int format_calls = 0;
  int environment_calls = 0;
  int architecture_calls = 0;
  std::vector<OpenCall> opens;
  std::vector<QueryCall> queries;
  std::vector<NativeKeyHandle> closes;

  NtStatus FormatCurrentUserKeyPath(std::u16string& path) override {
    ++format_calls;
    if (user_path_status < 0) return user_path_status;
    path = user_path;
    return user_path_status;
  }

  uint32_t EnvironmentVariable(const char16_t* name, char16_t* buffer,
                               uint32_t size) override {
    ++environment_calls;
    auto it = environment.find(name);
    if (it == environment.end()) return 0;
    const std::u16string& value = it->second;
    if (value.size() + 1 > size) return static_cast<uint32_t>(value.size() + 1);
    std::memcpy(buffer, value.c_str(), (value.size() + 1) * sizeof(char16_t));
    return static_cast<uint32_t>(value.size());
  }

  std::u16string_view CommandLineText() override { return command_line; }
  std::optional<bool> IsWow64Process() override { return wow64; }
  uint16_t NativeProcessorArchitecture() override {
    ++architecture_calls;
    return architecture;
  }

  NtStatus OpenKeyEx(NativeKeyHandle* key, uint32_t desired_access,
                     std::u16string_view object_name, uint32_t attributes,
                     uint32_t open_options) override {
    opens.push_back({std::u16string(object_name), desired_access, attributes,
                     open_options, *key == InvalidNativeKeyHandle()});
    auto it = keys_.find(Fold(object_name));
    if (it == keys_.end()) return kStatusObjectNameNotFound;
    handles_.push_back(&it->second);
    *key = reinterpret_cast<NativeKeyHandle>(handles_.size());
    return kStatusSuccess;
  }

  NtStatus QueryValueKey(NativeKeyHandle key, std::u16string_view value_name,
                         uint32_t information_class, void* buffer,
                         uint32_t length, uint32_t* result_length) override {
    const auto* bytes = static_cast<const uint8_t*>(buffer);
    bool zero = true;
    for (uint32_t i = 0; i < length; ++i) zero = zero && bytes[i] == 0;
    queries.push_back(
        {std::u16string(value_name), information_class, length, zero});

    const size_t index = reinterpret_cast<uintptr_t>(key);
    if (index == 0 || index > handles_.size()) {
      return static_cast<NtStatus>(0xC0000008u);  // STATUS_INVALID_HANDLE
    }
    auto& values = *handles_[index - 1];
    auto it = values.find(std::u16string(value_name));
    if (it == values.end()) return kStatusObjectNameNotFound;
    Value& value = it->second;

    // The full record: title index, type, data offset, data length, name
    // length, the name, then the data at an 8-byte boundary.
    const uint32_t name_bytes =
        static_cast<uint32_t>(value_name.size() * sizeof(char16_t));
    const uint32_t data_offset = (20 + name_bytes + 7) / 8 * 8;
    std::vector<uint8_t> record(data_offset + value.data.size(), 0);
    auto put32 = [&](size_t offset, uint32_t field) {
      for (int i = 0; i < 4; ++i) record[offset + i] = field >> (8 * i);
    };
    put32(4, value.type);
    put32(8, data_offset);
    put32(12, static_cast<uint32_t>(value.data.size()));
    put32(16, name_bytes);
    std::memcpy(record.data() + 20, value_name.data(), name_bytes);
    if (!value.data.empty()) {
      std::memcpy(record.data() + data_offset, value.data.data(),
                  value.data.size());
    }

    *result_length = static_cast<uint32_t>(record.size());
    NtStatus status = kStatusSuccess;
    if (length < 20) {
      status = kStatusBufferTooSmall;
    } else if (length < record.size()) {
      status = kStatusBufferOverflow;
      std::memcpy(buffer, record.data(), 20);
    } else {
      std::memcpy(buffer, record.data(), record.size());
    }
    if (status != kStatusSuccess && does_not_fit_status) {
      status = *does_not_fit_status;
    }
    value.data.insert(value.data.end(), growth_per_query, 'g');
    return status;
  }

  NtStatus Close(NativeKeyHandle key) override {
    closes.push_back(key);
    return kStatusSuccess;
  }

 private:
  static std::u16string Fold(std::u16string_view text) {
    std::u16string folded;
    for (char16_t unit : text) folded.push_back(base::AsciiLowerUnit(unit));
    return folded;
  }

  std::map<std::u16string, std::map<std::u16string, Value>> keys_;
  std::vector<std::map<std::u16string, Value>*> handles_;
};

}  // namespace install

#endif  // INSTALL_FAKE_NATIVE_REGISTRY_SYSTEM_FOR_TEST_H_
