#include "install/native_registry.h"

#include <algorithm>
#include <iterator>

#include "base/text/compare.h"

namespace install {
namespace {

constexpr char16_t kMachinePrefix[] = u"\\Registry\\Machine\\";
// Each text carries the one backslash that its insertion point lacks, so the edited path still has
// single separators: the first goes before a name, the second straight after one.
constexpr char16_t kInsertBeforeText[] = u"WOW6432Node\\";
constexpr char16_t kInsertAfterText[] = u"\\WOW6432Node";
constexpr char16_t kSubtreeName[] = u"WOW6432Node";
constexpr size_t kEnvironmentBufferSize = 260;

template <size_t N>
constexpr RedirectionNode Leaf(const char16_t (&name)[N], int32_t action) {
  // N counts the literal's NUL, so CLSID gives N = 6 and a length of 5. With no children, a leaf
  // ends the tree walk.
  return {name, N - 1, action, nullptr, 0};
}

// Names here are matched against the text after SOFTWARE\Classes\, so SOFTWARE\Classes\CLSID\X
// becomes SOFTWARE\Classes\WOW6432Node\CLSID\X. Other keys under SOFTWARE\Classes keep their path,
// because the root below is shared.
constexpr RedirectionNode kUserClassesChildren[] = {
    Leaf(u"CLSID", RedirectionNode::kInsertBefore),
    Leaf(u"DirectShow", RedirectionNode::kInsertBefore),
    Leaf(u"Interface", RedirectionNode::kInsertBefore),
    Leaf(u"Media Type", RedirectionNode::kInsertBefore),
    Leaf(u"MediaFoundation", RedirectionNode::kInsertBefore),
};

constexpr RedirectionNode kUserTree = {
    u"SOFTWARE\\Classes", 16, RedirectionNode::kShared, kUserClassesChildren,
    std::size(kUserClassesChildren)};

// The specific class keys come before "Classes", which would also match them.
constexpr RedirectionNode kMachineSoftwareChildren[] = {
    Leaf(u"Classes\\CLSID", RedirectionNode::kInsertBefore),
    Leaf(u"Classes\\DirectShow", RedirectionNode::kInsertBefore),
    Leaf(u"Classes\\Interface", RedirectionNode::kInsertBefore),
    Leaf(u"Classes\\Media Type", RedirectionNode::kInsertBefore),
    Leaf(u"Classes\\MediaFoundation", RedirectionNode::kInsertBefore),
    Leaf(u"Classes", RedirectionNode::kShared),
    Leaf(u"Clients", RedirectionNode::kShared),
    Leaf(u"Microsoft\\COM3", RedirectionNode::kShared),
    Leaf(u"Microsoft\\Cryptography\\Calais\\Current", RedirectionNode::kShared),
    Leaf(u"Microsoft\\Cryptography\\Calais\\Readers", RedirectionNode::kShared),
    Leaf(u"Microsoft\\Cryptography\\Services", RedirectionNode::kShared),
    Leaf(u"Microsoft\\CTF\\SystemShared", RedirectionNode::kShared),
    Leaf(u"Microsoft\\CTF\\TIP", RedirectionNode::kShared),
    Leaf(u"Microsoft\\DFS", RedirectionNode::kShared),
    Leaf(u"Microsoft\\Driver Signing", RedirectionNode::kShared),
    Leaf(u"Microsoft\\EnterpriseCertificates", RedirectionNode::kShared),
    Leaf(u"Microsoft\\EventSystem", RedirectionNode::kShared),
    Leaf(u"Microsoft\\MSMQ", RedirectionNode::kShared),
    Leaf(u"Microsoft\\Non-Driver Signing", RedirectionNode::kShared),
    Leaf(u"Microsoft\\Notepad\\DefaultFonts", RedirectionNode::kShared),
    Leaf(u"Microsoft\\OLE", RedirectionNode::kShared),
    Leaf(u"Microsoft\\RAS", RedirectionNode::kShared),
    Leaf(u"Microsoft\\RPC", RedirectionNode::kShared),
    Leaf(u"Microsoft\\SOFTWARE\\Microsoft\\Shared Tools\\MSInfo",
         RedirectionNode::kShared),
    Leaf(u"Microsoft\\SystemCertificates", RedirectionNode::kShared),
    Leaf(u"Microsoft\\TermServLicensing", RedirectionNode::kShared),
    Leaf(u"Microsoft\\Transaction Server", RedirectionNode::kShared),
    Leaf(u"Microsoft\\Windows\\CurrentVersion\\App Paths",
         RedirectionNode::kShared),
    Leaf(u"Microsoft\\Windows\\CurrentVersion\\Control Panel\\Cursors\\Schemes",
         RedirectionNode::kShared),
    Leaf(u"Microsoft\\Windows\\CurrentVersion\\Explorer\\AutoplayHandlers",
         RedirectionNode::kShared),
    Leaf(u"Microsoft\\Windows\\CurrentVersion\\Explorer\\DriveIcons",
         RedirectionNode::kShared),
    Leaf(u"Microsoft\\Windows\\CurrentVersion\\Explorer\\KindMap",
         RedirectionNode::kShared),
    Leaf(u"Microsoft\\Windows\\CurrentVersion\\Group Policy",
         RedirectionNode::kShared),
    Leaf(u"Microsoft\\Windows\\CurrentVersion\\Policies",
         RedirectionNode::kShared),
    Leaf(u"Microsoft\\Windows\\CurrentVersion\\PreviewHandlers",
         RedirectionNode::kShared),
    Leaf(u"Microsoft\\Windows\\CurrentVersion\\Setup",
         RedirectionNode::kShared),
    Leaf(u"Microsoft\\Windows\\CurrentVersion\\Telephony\\Locations",
         RedirectionNode::kShared),
    Leaf(u"Microsoft\\Windows NT\\CurrentVersion\\Console",
         RedirectionNode::kShared),
    Leaf(u"Microsoft\\Windows NT\\CurrentVersion\\FontDpi",
         RedirectionNode::kShared),
    Leaf(u"Microsoft\\Windows NT\\CurrentVersion\\FontLink",
         RedirectionNode::kShared),
    Leaf(u"Microsoft\\Windows NT\\CurrentVersion\\FontMapper",
         RedirectionNode::kShared),
    Leaf(u"Microsoft\\Windows NT\\CurrentVersion\\Fonts",
         RedirectionNode::kShared),
    Leaf(u"Microsoft\\Windows NT\\CurrentVersion\\FontSubstitutes",
         RedirectionNode::kShared),
    Leaf(u"Microsoft\\Windows NT\\CurrentVersion\\Gre_Initialize",
         RedirectionNode::kShared),
    Leaf(u"Microsoft\\Windows NT\\CurrentVersion\\Image File Execution Options",
         RedirectionNode::kShared),
    Leaf(u"Microsoft\\Windows NT\\CurrentVersion\\LanguagePack",
         RedirectionNode::kShared),
    Leaf(u"Microsoft\\Windows NT\\CurrentVersion\\NetworkCards",
         RedirectionNode::kShared),
    Leaf(u"Microsoft\\Windows NT\\CurrentVersion\\Perflib",
         RedirectionNode::kShared),
    Leaf(u"Microsoft\\Windows NT\\CurrentVersion\\Ports",
         RedirectionNode::kShared),
    Leaf(u"Microsoft\\Windows NT\\CurrentVersion\\Print",
         RedirectionNode::kShared),
    Leaf(u"Microsoft\\Windows NT\\CurrentVersion\\ProfileList",
         RedirectionNode::kShared),
    Leaf(u"Microsoft\\Windows NT\\CurrentVersion\\Time Zones",
         RedirectionNode::kShared),
    Leaf(u"Policies", RedirectionNode::kShared),
    Leaf(u"RegisteredApplications", RedirectionNode::kShared),
};

// The root's action is the default for the whole tree: when no child matches, SOFTWARE\Vendor
// becomes SOFTWARE\WOW6432Node\Vendor.
constexpr RedirectionNode kMachineTree = {
    u"SOFTWARE", 8, RedirectionNode::kInsertAfter, kMachineSoftwareChildren,
    std::size(kMachineSoftwareChildren)};

// Returns true when the text at `position` is `name`, ignoring ASCII case,
// followed by a backslash or the end of the path.
bool ComponentIs(std::u16string_view path, size_t position,
                 std::u16string_view name) {
  // The length test comes first so that substr and path[end] stay in range. The final boundary
  // test keeps SOFTWARE from matching SOFTWAREX.
  const size_t end = position + name.size();
  return end <= path.size() &&
         base::EqualTexts(path.substr(position, name.size()), name,
                          base::CaseMode::kAsciiInsensitive) &&
         (end == path.size() || path[end] == u'\\');
}

// Returns the first node of `nodes` whose name is the text of `path` at
// `position`, followed by a backslash or the end of the path.
const RedirectionNode* FindNode(const RedirectionNode* nodes, size_t count,
                                std::u16string_view path, size_t position) {
  for (size_t i = 0; i < count; ++i) {
    if (ComponentIs(path, position,
                    std::u16string_view(nodes[i].name, nodes[i].name_length))) {
      return &nodes[i];
    }
  }
  return nullptr;
}

}  // namespace

const RedirectionNode& UserRedirectionTree() { return kUserTree; }
const RedirectionNode& MachineRedirectionTree() { return kMachineTree; }

void NormalizeKeyPath(std::u16string& path) {
  const size_t last = path.find_last_not_of(u'\\');
  if (last == std::u16string::npos) {
    path.clear();
    return;
  }
  path.erase(last + 1);
  path.erase(0, path.find_first_not_of(u'\\'));
  auto repeated = [](char16_t a, char16_t b) { return a == u'\\' && b == a; };
  path.erase(std::unique(path.begin(), path.end(), repeated), path.end());
}

NativeRegistry::NativeRegistry(NativeRegistrySystem& system)
    : system_(system) {}

bool NativeRegistry::Initialize() {
  if (initialized_) return true;
  std::u16string user_path;
  if (system_.FormatCurrentUserKeyPath(user_path) < 0) return false;
  current_user_path_.assign(user_path, 0, kMaxCurrentUserPathLength);
  // The 255-unit cap includes the separator: a 254-unit path still receives its backslash and ends
  // at 255.
  if (current_user_path_.size() < kMaxCurrentUserPathLength) {
    current_user_path_.push_back(u'\\');
  }

  // A process started from Program Files is a system-level install. The
  // command text is compared as it is, so a quoted program never matches.
  const std::u16string_view command_line = system_.CommandLineText();
  auto starts_with_variable = [&](const char16_t* name) {
    char16_t value[kEnvironmentBufferSize] = {};
    const uint32_t length =
        system_.EnvironmentVariable(name, value, kEnvironmentBufferSize);
    // Zero means unset, and a result of 260 or more is the size needed rather than a length, with
    // no usable value in the buffer.
    if (length < 1 || length >= kEnvironmentBufferSize) return false;
    return command_line.substr(0, length) == std::u16string_view(value, length);
  };
  system_level_ = starts_with_variable(u"PROGRAMFILES") ||
                  starts_with_variable(u"PROGRAMFILES(X86)");

  // No answer counts as a native process, so redirection then happens only when the access mask
  // asks for the 32-bit view.
  wow64_ = system_.IsWow64Process().value_or(false);
  initialized_ = true;
  return true;
}

void NativeRegistry::ApplyWow64Redirection(int32_t root, uint32_t access,
                                           std::u16string& path) {
  constexpr uint32_t kBothViews = kKeyWow64_64Key | kKeyWow64_32Key;
  if (path.empty() || (access & kBothViews) == kBothViews) return;
  if (system_.NativeProcessorArchitecture() == kProcessorArchitectureIntel) {
    return;
  }
  if (access & kKeyWow64_64Key) return;
  if (!(access & kKeyWow64_32Key)) {
    // A failed start leaves wow64_ false: the default view is the only one.
    (void)Initialize();
    if (!wow64_) return;
  }

  const RedirectionNode* nodes =
      root == RootUser ? &UserRedirectionTree() : &MachineRedirectionTree();
  size_t count = 1;
  size_t position = 0;
  const RedirectionNode* decisive = nullptr;
  size_t insertion_point = 0;
  while (const RedirectionNode* node = FindNode(nodes, count, path, position)) {
    decisive = node;
    insertion_point = node->action == RedirectionNode::kInsertBefore
                          ? position
                          : position + node->name_length;
    position += node->name_length;
    while (position < path.size() && path[position] == u'\\') ++position;
    if (node->child_count == 0) break;
    nodes = node->children;
    count = node->child_count;
  }

  if (!decisive) return;
  // A path that already names the 32-bit subtree is in the 32-bit view; a
  // second insertion would name a key that does not exist.
  if (decisive->action == RedirectionNode::kInsertAfter &&
      insertion_point < path.size() && path[insertion_point] == u'\\' &&
      ComponentIs(path, insertion_point + 1, kSubtreeName)) {
    return;
  }
  if (decisive->action == RedirectionNode::kInsertBefore) {
    path.insert(insertion_point, kInsertBeforeText);
  } else if (decisive->action == RedirectionNode::kInsertAfter) {
    path.insert(insertion_point, kInsertAfterText);
  }
}

std::u16string NativeRegistry::RootPrefix(int32_t root) {
  if (root == RootUser) {
    // A failed start leaves the path empty, which no key opens under.
    (void)Initialize();
    return current_user_path_;
  }
  return kMachinePrefix;
}

bool NativeRegistry::OpenKey(int32_t root,
                             std::optional<std::u16string_view> key_path,
                             uint32_t access, NativeKeyHandle* key,
                             NtStatus* status) {
  // The limit applies to the text as given, before backslashes are folded: 255 units pass, 256 do
  // not. Either early return leaves key and status unwritten.
  if (key_path && key_path->size() >= kMaxKeyPathLength) return false;
  if (!Initialize()) return false;
  *key = InvalidNativeKeyHandle();
  // Needs system_level_ from Initialize, and must come before redirection, which takes the machine
  // tree for every code but RootUser.
  if (root == RootAuto) root = system_level_ ? RootMachine : RootUser;

  std::u16string path;
  if (key_path) {
    path.assign(*key_path);
    // The order matters: tree names match only single backslashes, and the walk starts at position
    // 0, so the path must be normalised first and still lack the hive prefix.
    NormalizeKeyPath(path);
    ApplyWow64Redirection(root, access, path);
  }
  path.insert(0, RootPrefix(root));

  const NtStatus open_status =
      system_.OpenKeyEx(key, access, path, kObjCaseInsensitive, 0);
  if (status) *status = open_status;
  return open_status >= 0;
}

bool NativeRegistry::QueryValue(NativeKeyHandle key, std::u16string_view name,
                                uint32_t* type, std::vector<uint8_t>* data) {
  if (!Initialize()) return false;
  std::vector<uint8_t> record(kInitialQueryBufferSize, 0);
  NtStatus status = kStatusUnsuccessful;
  // Starts with 24 bytes and grows to the length the system reports: a 60-byte record takes a
  // second call with 60. When the fifth call still finds the buffer too small, the read fails.
  for (int query = 1;; ++query) {
    uint32_t reported_length = 0;
    status = system_.QueryValueKey(
        key, name, kKeyValueFullInformation, record.data(),
        static_cast<uint32_t>(record.size()), &reported_length);
    if (status != kStatusBufferTooSmall && status != kStatusBufferOverflow) {
      break;
    }
    // The value may keep growing between queries; give up after a few.
    if (query == kMaxQueries) return false;
    record.assign(reported_length, 0);
  }
  if (status < 0) return false;

  // The record starts with the title index, then type, data offset and data
  // length, each 32 bits. A record whose data lies outside it is refused.
  auto read32 = [&](size_t offset) {
    return uint32_t{record[offset]} | uint32_t{record[offset + 1]} << 8 |
           uint32_t{record[offset + 2]} << 16 |
           uint32_t{record[offset + 3]} << 24;
  };
  // Covers the highest byte read below, at 12 + 3 = 15.
  if (record.size() < 16) return false;
  const uint32_t data_offset = read32(8);
  const uint32_t data_length = read32(12);
  // The sum is taken in 64 bits: an offset of 0xFFFFFFF0 and a length of 0x20 would wrap to 0x10
  // in 32 bits and pass.
  if (uint64_t{data_offset} + data_length > record.size()) return false;
  *type = read32(4);
  // Outputs are written only once every check has passed, so a failed read leaves both as they
  // were.
  data->assign(record.begin() + data_offset,
               record.begin() + data_offset + data_length);
  return true;
}

bool NativeRegistry::ReadString(NativeKeyHandle key, std::u16string_view name,
                                std::u16string& text) {
  uint32_t type = 0;
  std::vector<uint8_t> bytes;
  if (!QueryValue(key, name, &type, &bytes)) return false;
  if (type != kRegSz && type != kRegExpandSz) return false;

  // Stored strings need not end with a NUL, nor have an even length.
  if (bytes.size() < 2) bytes.resize(2, 0);
  // Padding makes the last unit whole: bytes 41 00 42 become 41 00 42 00, then gain a NUL pair,
  // and decode as AB. An empty value has become two zero bytes above and yields empty text with
  // success.
  if (bytes.size() % 2 != 0) bytes.push_back(0);
  if (bytes[bytes.size() - 2] != 0 || bytes[bytes.size() - 1] != 0) {
    bytes.insert(bytes.end(), {0, 0});
  }
  std::u16string result;
  for (size_t i = 0; i + 1 < bytes.size(); i += 2) {
    const char16_t unit = static_cast<char16_t>(bytes[i] | bytes[i + 1] << 8);
    if (unit == 0) break;
    result.push_back(unit);
  }
  text = std::move(result);
  return true;
}

bool NativeRegistry::ReadStringValue(int32_t root, uint32_t access,
                                     std::u16string_view key_path,
                                     std::u16string_view name,
                                     std::u16string& text) {
  NativeKeyHandle handle = InvalidNativeKeyHandle();
  // The query right is added here, so callers need not include it in their mask. A failed open
  // leaves nothing to close.
  if (!OpenKey(root, key_path, access | kKeyQueryValue, &handle)) return false;
  // Owns the handle from here on and closes it on return, whether or not the read succeeds;
  // ReadString borrows the raw handle while this is alive.
  const UniqueNativeKey key(NativeKey{&system_, handle});
  return ReadString(handle, name, text);
}

// A close that fails leaves nothing to be done about it.
void NativeRegistry::CloseKey(NativeKeyHandle key) { (void)system_.Close(key); }

NativeRegistry& ProcessNativeRegistry() {
  // A local static is initialised once even when threads race to the first call. Holding a pointer
  // means no destructor runs at exit, so late users still find the reader.
  static NativeRegistry* const registry =
      new NativeRegistry(DefaultNativeRegistrySystem());
  return *registry;
}

// Calling this early is optional, since the operations below initialise on demand. After a false
// result, the next operation that needs the state tries again.
bool InitializeNativeRegistry() { return ProcessNativeRegistry().Initialize(); }

void ApplyWow64Redirection(int32_t root, uint32_t access,
                           std::u16string& path) {
  ProcessNativeRegistry().ApplyWow64Redirection(root, access, path);
}

std::u16string RootPrefix(int32_t root) {
  return ProcessNativeRegistry().RootPrefix(root);
}

bool OpenNativeKey(int32_t root, std::optional<std::u16string_view> key_path,
                   uint32_t access, NativeKeyHandle* key, NtStatus* status) {
  return ProcessNativeRegistry().OpenKey(root, key_path, access, key, status);
}

bool QueryNativeValue(NativeKeyHandle key, std::u16string_view name,
                      uint32_t* type, std::vector<uint8_t>* data) {
  return ProcessNativeRegistry().QueryValue(key, name, type, data);
}

bool ReadNativeString(NativeKeyHandle key, std::u16string_view name,
                      std::u16string& text) {
  return ProcessNativeRegistry().ReadString(key, name, text);
}

bool ReadNativeStringValue(int32_t root, uint32_t access,
                           std::u16string_view key_path,
                           std::u16string_view name, std::u16string& text) {
  return ProcessNativeRegistry().ReadStringValue(root, access, key_path, name,
                                                 text);
}

void CloseNativeKey(NativeKeyHandle key) {
  ProcessNativeRegistry().CloseKey(key);
}

}  // namespace install
