// Fuzzes key-path normalisation, the 32-bit view redirection and the
// composed object path of an open, over the in-memory native system.
//
// Input: four bytes of configuration (root, access, machine, current-user
// path length), then the key path (bytes below 0x80 are themselves; a byte
// from 0x80 on takes the next byte along and makes one arbitrary code unit).

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/fuzz_support.h"
#include "install/fake_native_registry_system_for_test.h"
#include "install/native_registry.h"
#include "install/redirection_tree_expectation_for_test.h"

namespace {

using fuzz_support::DecodeWideInput;
using fuzz_support::Require;

using install::FakeNativeRegistrySystem;
using install::kRedirectedClasses;
using install::kSharedMachineKeys;
using install::NativeRegistry;

std::vector<std::u16string> Split(std::u16string_view path) {
  std::vector<std::u16string> names;
  size_t start = 0;
  while (start <= path.size()) {
    size_t end = path.find(u'\\', start);
    if (end == path.npos) end = path.size();
    if (end > start) names.emplace_back(path.substr(start, end - start));
    start = end + 1;
  }
  return names;
}

std::u16string Join(const std::vector<std::u16string>& names) {
  std::u16string path;
  for (size_t i = 0; i < names.size(); ++i) {
    if (i > 0) path.push_back(u'\\');
    path.append(names[i]);
  }
  return path;
}

bool SameName(std::u16string_view a, std::u16string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    auto lower = [](char16_t unit) {
      return unit >= u'A' && unit <= u'Z' ? unit + 32 : unit;
    };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

// Returns whether `names` from `first` on begin with the names of `key`.
bool BeginsWith(const std::vector<std::u16string>& names, size_t first,
                std::u16string_view key) {
  const std::vector<std::u16string> wanted = Split(key);
  if (names.size() < first + wanted.size()) return false;
  for (size_t i = 0; i < wanted.size(); ++i) {
    if (!SameName(names[first + i], wanted[i])) return false;
  }
  return true;
}

// Returns where the 32-bit view puts "WOW6432Node" among the names of a
// normalised path, or nothing when the key is not redirected. Only
// SOFTWARE\Classes\<five class trees> under the user's hive, and SOFTWARE
// outside the shared keys under the machine's, are redirected; a path that
// already names the 32-bit subtree stays as it is.
std::optional<size_t> ExpectedInsertion(
    bool user_tree, const std::vector<std::u16string>& names) {
  if (names.empty() || !SameName(names[0], u"SOFTWARE")) return std::nullopt;
  if (user_tree) {
    if (names.size() < 3 || !SameName(names[1], u"Classes"))
      return std::nullopt;
    for (std::u16string_view name : kRedirectedClasses) {
      if (SameName(names[2], name)) return 2;
    }
    return std::nullopt;
  }
  for (std::u16string_view name : kRedirectedClasses) {
    if (names.size() >= 3 && SameName(names[1], u"Classes") &&
        SameName(names[2], name)) {
      return 1;
    }
  }
  for (std::u16string_view key : kSharedMachineKeys) {
    if (BeginsWith(names, 1, key)) return std::nullopt;
  }
  if (names.size() >= 2 && SameName(names[1], u"WOW6432Node")) {
    return std::nullopt;
  }
  return 1;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 4) return 0;
  constexpr int32_t kRoots[] = {install::RootAuto, install::RootMachine,
                                install::RootUser, 7};
  const int32_t root = kRoots[data[0] & 3];
  uint32_t access = 0;
  if (data[1] & 1) access |= install::kKeyWow64_64Key;
  if (data[1] & 2) access |= install::kKeyWow64_32Key;
  if (data[1] & 4) access |= install::kKeyQueryValue;
  FakeNativeRegistrySystem system;
  system.architecture =
      (data[2] & 1) ? install::kProcessorArchitectureIntel
                    : FakeNativeRegistrySystem::kProcessorArchitectureAmd64;
  switch ((data[2] >> 1) & 3) {
    case 0:
      system.wow64 = std::nullopt;
      break;
    case 1:
      system.wow64 = false;
      break;
    default:
      system.wow64 = true;
      break;
  }
  const bool program_files = data[2] & 8;
  if (program_files) {
    system.environment[u"PROGRAMFILES"] = u"C:\\Program Files";
    system.command_line = u"C:\\Program Files\\Orvex\\orvex_pwa_launcher.exe";
  }
  system.user_path = u"\\REGISTRY\\USER\\S-1-5-21-" +
                     std::u16string(size_t{data[3]} * 2, u'7');
  const std::u16string raw = DecodeWideInput(data + 4, size - 4);

  // Normalising keeps the names and their order, joined by single
  // backslashes; doing it again changes nothing.
  std::u16string normalized = raw;
  install::NormalizeKeyPath(normalized);
  const std::vector<std::u16string> names = Split(raw);
  Require(normalized == Join(names));
  std::u16string again = normalized;
  install::NormalizeKeyPath(again);
  Require(again == normalized);

  NativeRegistry registry(system);
  const bool wow64 = system.wow64.value_or(false);
  const bool redirects =
      !normalized.empty() && (access & install::kKeyWow64_64Key) == 0 &&
      system.architecture != install::kProcessorArchitectureIntel &&
      ((access & install::kKeyWow64_32Key) != 0 || wow64);
  const int32_t effective_root =
      root == install::RootAuto
          ? (program_files ? install::RootMachine : install::RootUser)
          : root;
  std::vector<std::u16string> expected_names = names;
  if (redirects) {
    const std::optional<size_t> insertion =
        ExpectedInsertion(effective_root == install::RootUser, names);
    if (insertion) {
      expected_names.insert(expected_names.begin() + *insertion,
                            u"WOW6432Node");
    }
  }
  const std::u16string redirected = Join(expected_names);
  std::u16string path = normalized;
  registry.ApplyWow64Redirection(effective_root, access, path);
  Require(path == redirected);
  // The result is already in the 32-bit view.
  registry.ApplyWow64Redirection(effective_root, access, path);
  Require(path == redirected);

  // The current user's hive path keeps at most 255 code units, backslash
  // included.
  Require(registry.Initialize());
  const std::u16string& user = registry.current_user_path();
  Require(user.size() <= NativeRegistry::kMaxCurrentUserPathLength);
  if (system.user_path.size() < NativeRegistry::kMaxCurrentUserPathLength) {
    Require(user == system.user_path + u"\\");
  } else {
    Require(user == system.user_path.substr(
                        0, NativeRegistry::kMaxCurrentUserPathLength));
  }
  Require(registry.system_level() == program_files);
  const std::u16string prefix =
      effective_root == install::RootUser ? user : u"\\Registry\\Machine\\";
  Require(registry.RootPrefix(root == install::RootAuto ? effective_root
                                                        : root) == prefix);

  // Paths of 256 code units or more are refused before anything is asked;
  // others open the hive's path followed by the redirected key.
  install::NativeKeyHandle key = nullptr;
  const size_t opens = system.opens.size();
  const bool opened = registry.OpenKey(root, raw, access, &key);
  if (raw.size() >= NativeRegistry::kMaxKeyPathLength) {
    Require(!opened);
    Require(key == nullptr);
    Require(system.opens.size() == opens);
  } else {
    Require(system.opens.size() == opens + 1);
    const FakeNativeRegistrySystem::OpenCall& call = system.opens.back();
    Require(call.object_name == prefix + redirected);
    Require(call.desired_access == access);
    Require(call.attributes == install::kObjCaseInsensitive);
    Require(call.handle_was_invalid);
  }
  // Only the name that reaches the system is checked here; the fake's
  // status for that open is the one checked above.
  (void)registry.OpenKey(root, std::nullopt, access, &key);
  Require(system.opens.back().object_name == prefix);
  return 0;
}
