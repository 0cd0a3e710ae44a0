#include "install/native_registry.h"

#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "install/fake_native_registry_system_for_test.h"
#include "install/redirection_tree_expectation_for_test.h"

namespace install {
namespace {

using Fake = FakeNativeRegistrySystem;

// Both prefixes end in a backslash, so a key path can be appended directly. This one must equal
// the path that the fake reports by default plus the backslash that initialisation adds.
constexpr char16_t kUserPath[] = u"\\REGISTRY\\USER\\S-1-5-21-7-7-7-1001\\";
constexpr char16_t kMachinePath[] = u"\\Registry\\Machine\\";

// The path is rewritten in place. Runs of backslashes at either end vanish and a run in the middle
// becomes one separator, so a path made of nothing but backslashes ends up empty.
TEST(NormalizeKeyPathTest, StripsAndFoldsBackslashes) {
  struct Case {
    std::u16string input;
    std::u16string expected;
  } cases[] = {
      {u"\\\\Software\\\\OrvexBrowser\\", u"Software\\OrvexBrowser"},
      {u"\\\\\\", u""},
      {u"\\", u""},
      {u"", u""},
      {u"Software", u"Software"},
      {u"a\\\\\\b\\\\c", u"a\\b\\c"},
      {u"\\a\\b", u"a\\b"},
      // Only backslashes separate registry keys.
      {u"/a//b/", u"/a//b/"},
  };
  for (Case& c : cases) {
    std::u16string path = c.input;
    NormalizeKeyPath(path);
    // Copying to a narrow string serves only the failure message and is enough for these ASCII
    // paths.
    EXPECT_EQ(path, c.expected) << std::string(c.input.begin(), c.input.end());
  }
}

// One redirection call: expected is what the call leaves in the path, and it equals input when
// nothing is to be inserted.
struct RedirectionCase {
  int32_t root;
  uint32_t access;
  std::u16string input;
  std::u16string expected;
};

// Builds a new reader for each case, so nothing that one reader keeps can affect the next case.
// The fake is shared, so its architecture and WOW64 answer must suit the whole table.
void ExpectRedirections(Fake& system, const std::vector<RedirectionCase>& cases,
                        const char* context) {
  for (const RedirectionCase& c : cases) {
    NativeRegistry registry(system);
    std::u16string path = c.input;
    registry.ApplyWow64Redirection(c.root, c.access, path);
    EXPECT_EQ(path, c.expected)
        << context << " root " << c.root << " access " << c.access << " "
        << std::string(c.input.begin(), c.input.end());
  }
}

// The fake's defaults describe a 64-bit system, without which the 32-bit flag would change
// nothing. Names are compared whole and without regard to ASCII case, and the rest of the path
// keeps its spelling. The place of the new name depends on the hive: for a CLSID key below
// Software\Classes it goes after Software in the machine's tree but after Classes in the user's.
// Classes itself and .txt below it stay unchanged in both.
TEST(ApplyWow64RedirectionTest, ThirtyTwoBitViewOnSixtyFourBitSystem) {
  Fake system;
  ExpectRedirections(
      system,
      {
          {RootMachine, kKeyWow64_32Key, u"Software\\OrvexBrowser",
           u"Software\\WOW6432Node\\OrvexBrowser"},
          {RootMachine, kKeyWow64_32Key, u"SOFTWARE", u"SOFTWARE\\WOW6432Node"},
          {RootMachine, kKeyWow64_32Key, u"Software\\Classes\\CLSID\\{x}",
           u"Software\\WOW6432Node\\Classes\\CLSID\\{x}"},
          {RootMachine, kKeyWow64_32Key, u"software\\classes\\clsid",
           u"software\\WOW6432Node\\classes\\clsid"},
          {RootMachine, kKeyWow64_32Key, u"Software\\Classes\\.txt",
           u"Software\\Classes\\.txt"},
          {RootMachine, kKeyWow64_32Key, u"Software\\Classes",
           u"Software\\Classes"},
          {RootMachine, kKeyWow64_32Key, u"Software\\RegisteredApplications",
           u"Software\\RegisteredApplications"},
          {RootMachine, kKeyWow64_32Key, u"Software\\Classes\\CLSIDX",
           u"Software\\Classes\\CLSIDX"},
          // A name that only begins like a shared key is redirected.
          {RootMachine, kKeyWow64_32Key, u"Software\\Microsoft\\COM3X",
           u"Software\\WOW6432Node\\Microsoft\\COM3X"},
          {RootMachine, kKeyWow64_32Key, u"Software\\Microsoft\\COM3\\Sub",
           u"Software\\Microsoft\\COM3\\Sub"},
          {RootMachine, kKeyWow64_32Key, u"SoftwareX\\OrvexBrowser",
           u"SoftwareX\\OrvexBrowser"},
          {RootMachine, kKeyWow64_32Key, u"System\\CurrentControlSet",
           u"System\\CurrentControlSet"},
          {RootMachine, kKeyWow64_32Key, u"", u""},
          // Paths into the 32-bit subtree are already in the 32-bit view.
          {RootMachine, kKeyWow64_32Key, u"Software\\WOW6432Node\\X",
           u"Software\\WOW6432Node\\X"},
          {RootMachine, kKeyWow64_32Key, u"SOFTWARE\\wow6432node",
           u"SOFTWARE\\wow6432node"},
          {RootMachine, kKeyWow64_32Key,
           u"Software\\WOW6432Node\\Classes\\CLSID\\{x}",
           u"Software\\WOW6432Node\\Classes\\CLSID\\{x}"},
          {RootMachine, kKeyWow64_32Key, u"Software\\WOW6432NodeX\\Y",
           u"Software\\WOW6432Node\\WOW6432NodeX\\Y"},
          {RootUser, kKeyWow64_32Key,
           u"Software\\Classes\\WOW6432Node\\CLSID\\{x}",
           u"Software\\Classes\\WOW6432Node\\CLSID\\{x}"},
          // Every root other than the user's walks the machine tree.
          {RootAuto, kKeyWow64_32Key, u"Software\\X",
           u"Software\\WOW6432Node\\X"},
          {7, kKeyWow64_32Key, u"Software\\X", u"Software\\WOW6432Node\\X"},
          {-1, kKeyWow64_32Key | kKeyQueryValue, u"Software\\X",
           u"Software\\WOW6432Node\\X"},
          {RootUser, kKeyWow64_32Key, u"Software\\Classes\\CLSID\\{x}",
           u"Software\\Classes\\WOW6432Node\\CLSID\\{x}"},
          {RootUser, kKeyWow64_32Key, u"SOFTWARE\\CLASSES\\Media Type",
           u"SOFTWARE\\CLASSES\\WOW6432Node\\Media Type"},
          {RootUser, kKeyWow64_32Key, u"Software\\OrvexBrowser",
           u"Software\\OrvexBrowser"},
          {RootUser, kKeyWow64_32Key, u"Software", u"Software"},
          {RootUser, kKeyWow64_32Key, u"Software\\Classes",
           u"Software\\Classes"},
          {RootUser, kKeyWow64_32Key, u"Software\\Classes\\.txt",
           u"Software\\Classes\\.txt"},
          {RootUser, kKeyWow64_32Key, u"Software\\Classes\\CLSIDX\\{x}",
           u"Software\\Classes\\CLSIDX\\{x}"},
          {RootUser, kKeyWow64_32Key, u"Software\\ClassesX\\CLSID",
           u"Software\\ClassesX\\CLSID"},
      },
      "32-bit view");
}

// The 64-bit flag wins over everything, even with the 32-bit flag beside it, and the Intel
// architecture rules out redirection next. After that either the 32-bit flag or a WOW64 process is
// enough, so access 0 redirects when wow64 is true and does nothing when it is false.
TEST(ApplyWow64RedirectionTest, AccessMaskAndSystemDecideWhetherToRedirect) {
  const std::u16string kPath = u"Software\\X";
  const std::u16string kRedirected = u"Software\\WOW6432Node\\X";
  struct Case {
    uint32_t access;
    // An absent value means that the system could not tell, which counts as not running under
    // WOW64.
    std::optional<bool> wow64;
    uint16_t architecture;
    bool redirected;
  } cases[] = {
      {kKeyWow64_32Key, false, Fake::kProcessorArchitectureAmd64, true},
      {kKeyWow64_64Key, false, Fake::kProcessorArchitectureAmd64, false},
      {kKeyWow64_64Key, true, Fake::kProcessorArchitectureAmd64, false},
      {kKeyWow64_64Key | kKeyWow64_32Key, true,
       Fake::kProcessorArchitectureAmd64, false},
      {0, true, Fake::kProcessorArchitectureAmd64, true},
      {kKeyQueryValue, true, Fake::kProcessorArchitectureAmd64, true},
      {0, false, Fake::kProcessorArchitectureAmd64, false},
      {0, std::nullopt, Fake::kProcessorArchitectureAmd64, false},
      {kKeyWow64_32Key, true, kProcessorArchitectureIntel, false},
      {0, true, kProcessorArchitectureIntel, false},
      // ARM64 (12) is a 64-bit system like x64.
      {kKeyWow64_32Key, false, 12, true},
  };
  for (const Case& c : cases) {
    Fake system;
    system.wow64 = c.wow64;
    system.architecture = c.architecture;
    for (int32_t root : {RootMachine, RootAuto}) {
      NativeRegistry registry(system);
      std::u16string path = kPath;
      // Initialize has not been called, yet the rows with access 0 depend on the WOW64 answer, so
      // redirection has to obtain it by itself.
      registry.ApplyWow64Redirection(root, c.access, path);
      EXPECT_EQ(path, c.redirected ? kRedirected : kPath)
          << "access " << c.access << " wow64 " << c.wow64.value_or(false)
          << " architecture " << c.architecture;
    }
  }
}

// One reader makes both calls, so a question asked by either would show in the counters. The
// 64-bit flag settles the first call and the lack of any name settles the second, before the
// architecture or the current-user path is needed.
TEST(ApplyWow64RedirectionTest, BothViewsOrEmptyPathNeverAskTheSystem) {
  Fake system;
  NativeRegistry registry(system);
  std::u16string path = u"Software\\X";
  registry.ApplyWow64Redirection(RootMachine, kKeyWow64_64Key | kKeyWow64_32Key,
                                 path);
  std::u16string empty;
  registry.ApplyWow64Redirection(RootMachine, kKeyWow64_32Key, empty);
  EXPECT_EQ(path, u"Software\\X");
  EXPECT_EQ(empty, u"");
  EXPECT_EQ(system.architecture_calls, 0);
  EXPECT_EQ(system.format_calls, 0);
}

// Every node of both trees, in order, with what it does to a key below it.
TEST(ApplyWow64RedirectionTest, TreesHoldEveryNodeInOrder) {
  // This root node covers two names and inserts nothing by itself, so Software\Classes alone stays
  // as it is. Only a matching child puts WOW6432Node in front of its own name.
  const RedirectionNode& user = UserRedirectionTree();
  // The length counts code units without a terminator, so the view compares equal to the literal.
  EXPECT_EQ(std::u16string_view(user.name, user.name_length),
            u"SOFTWARE\\Classes");
  EXPECT_EQ(user.action, RedirectionNode::kShared);
  const auto& user_children = kRedirectedClasses;
  // The assertion has to stop the test on a mismatch, because the loop below indexes the node's
  // children by the size of the expected list and could run past a shorter array.
  ASSERT_EQ(user.child_count, std::size(user_children));
  Fake system;
  for (size_t i = 0; i < std::size(user_children); ++i) {
    const RedirectionNode& node = user.children[i];
    EXPECT_EQ(std::u16string_view(node.name, node.name_length),
              user_children[i]);
    // A child is a leaf: whatever follows its name, here K, is carried over unchanged.
    EXPECT_EQ(node.child_count, 0u);
    NativeRegistry registry(system);
    std::u16string path =
        u"Software\\Classes\\" + std::u16string(user_children[i]) + u"\\K";
    registry.ApplyWow64Redirection(RootUser, kKeyWow64_32Key, path);
    EXPECT_EQ(path, u"Software\\Classes\\WOW6432Node\\" +
                        std::u16string(user_children[i]) + u"\\K");
  }

  // In the machine's tree the root node itself inserts after SOFTWARE, and the shared children are
  // the exceptions that keep a key where it is.
  const RedirectionNode& machine = MachineRedirectionTree();
  EXPECT_EQ(std::u16string_view(machine.name, machine.name_length),
            u"SOFTWARE");
  EXPECT_EQ(machine.action, RedirectionNode::kInsertAfter);
  std::vector<std::u16string> redirected;
  for (std::u16string_view name : kRedirectedClasses) {
    redirected.push_back(u"Classes\\" + std::u16string(name));
  }
  const auto& shared = kSharedMachineKeys;
  ASSERT_EQ(machine.child_count, std::size(redirected) + std::size(shared));
  for (size_t i = 0; i < machine.child_count; ++i) {
    // The expected children are the redirected class keys followed by the shared keys. With n keys
    // in the first group, child n is therefore shared[0], which is why the group's size is
    // subtracted from the index.
    const bool is_redirected = i < std::size(redirected);
    const std::u16string name(
        is_redirected ? redirected[i] : shared[i - std::size(redirected)]);
    const RedirectionNode& node = machine.children[i];
    EXPECT_EQ(std::u16string_view(node.name, node.name_length), name);
    EXPECT_EQ(node.child_count, 0u);
    NativeRegistry registry(system);
    // Lower case shows that the match ignores ASCII case.
    std::u16string path = u"SOFTWARE\\" + name + u"\\Key";
    for (char16_t& unit : path) unit = base::AsciiLowerUnit(unit);
    // The call edits the path in place, so the lowered form has to be copied first.
    const std::u16string original = path;
    registry.ApplyWow64Redirection(RootMachine, kKeyWow64_32Key, path);
    // The offset 9 skips the eight letters of software and the backslash after them, leaving the
    // part that must follow the inserted name. That name keeps its capitals because the lowering
    // took place before the call.
    EXPECT_EQ(path, is_redirected
                        ? u"software\\WOW6432Node\\" + original.substr(9)
                        : original);
  }
}

// A failed attempt leaves no trace in the reader, so each later call that needs initialisation
// tries again. A success is kept, and the system is not asked a second time.
TEST(NativeRegistryTest, InitializationRetriesAfterAFailureAndKeepsSuccess) {
  Fake system;
  system.user_path_status = static_cast<NtStatus>(0xC0000022u);
  NativeRegistry registry(system);
  EXPECT_FALSE(registry.Initialize());
  EXPECT_FALSE(registry.initialized());
  EXPECT_EQ(registry.current_user_path(), u"");
  NativeKeyHandle key = nullptr;
  EXPECT_FALSE(registry.OpenKey(RootUser, u"Software", 0, &key));
  // OpenKey initialises on demand and gives up when that fails, so no open reaches the system.
  EXPECT_TRUE(system.opens.empty());
  std::u16string text = u"kept";
  EXPECT_FALSE(registry.ReadStringValue(RootUser, 0, u"Software", u"v", text));
  EXPECT_EQ(text, u"kept");
  // The current-user path is asked for before the environment, so its failure ends the attempt
  // early.
  EXPECT_EQ(system.environment_calls, 0);

  system.user_path_status = kStatusSuccess;
  system.wow64 = true;
  EXPECT_TRUE(registry.Initialize());
  EXPECT_TRUE(registry.Initialize());
  // Initialize, OpenKey and ReadStringValue each failed once above, which makes three calls. The
  // next Initialize succeeds with the fourth, and the last one returns the kept result without
  // asking.
  EXPECT_EQ(system.format_calls, 4);
  EXPECT_EQ(registry.current_user_path(), kUserPath);
  EXPECT_TRUE(registry.wow64());
}

// The limit of 255 covers the path together with the added backslash. A path of 254 units plus the
// backslash just fits; one of 255 fills the space alone and ends without it; one of 300 is cut. An
// empty path becomes a single backslash.
TEST(NativeRegistryTest, CurrentUserPathKeepsAtMost255CodeUnits) {
  struct Case {
    size_t system_length;
    std::u16string::size_type expected_length;
    bool ends_with_backslash;
  } cases[] = {{253, 254, true},
               {254, 255, true},
               {255, 255, false},
               {300, 255, false},
               {0, 1, true}};
  for (const Case& c : cases) {
    Fake system;
    system.user_path.assign(c.system_length, u'u');
    NativeRegistry registry(system);
    ASSERT_TRUE(registry.Initialize());
    const std::u16string& path = registry.current_user_path();
    EXPECT_EQ(path.size(), c.expected_length) << c.system_length;
    EXPECT_EQ(path.back() == u'\\', c.ends_with_backslash) << c.system_length;
    EXPECT_EQ(registry.RootPrefix(RootUser), path);
  }
}

TEST(NativeRegistryTest, SystemLevelWhenCommandTextStartsWithProgramFiles) {
  const std::u16string kLong(259, u'p');
  struct Case {
    std::optional<std::u16string> program_files;
    std::optional<std::u16string> program_files_x86;
    std::u16string command_line;
    bool system_level;
  } cases[] = {
      {u"C:\\Program Files", u"C:\\Program Files (x86)",
       u"C:\\Program Files\\Orvex\\orvex.exe --x", true},
      {u"C:\\Program Files", u"C:\\Program Files (x86)",
       u"C:\\Program Files (x86)\\Orvex\\orvex.exe", true},
      {u"C:\\Program Files", u"C:\\Program Files (x86)",
       u"\"C:\\Program Files\\Orvex\\orvex.exe\"", false},
      {u"C:\\Program Files", std::nullopt,
       u"c:\\program files\\Orvex\\orvex.exe", false},
      {std::nullopt, u"C:\\Program Files (x86)",
       u"C:\\Program Files (x86)\\orvex.exe", true},
      {u"C:\\Program Files", u"C:\\Program Files (x86)",
       u"C:\\Users\\u\\orvex.exe", false},
      {u"C:\\Program Files", std::nullopt, u"C:\\Program", false},
      {u"", u"", u"C:\\orvex.exe", false},
      {kLong, std::nullopt, kLong + u"\\orvex.exe", true},
      {kLong + u"p", std::nullopt, kLong + u"p\\orvex.exe", false},
      {kLong + u"p", kLong, kLong + u"p\\orvex.exe", true},
  };
  for (const Case& c : cases) {
    Fake system;
    if (c.program_files) system.environment[u"PROGRAMFILES"] = *c.program_files;
    if (c.program_files_x86) {
      system.environment[u"PROGRAMFILES(X86)"] = *c.program_files_x86;
    }
    system.command_line = c.command_line;
    NativeRegistry registry(system);
    ASSERT_TRUE(registry.Initialize());
    EXPECT_EQ(registry.system_level(), c.system_level)
        << std::string(c.command_line.begin(), c.command_line.end());

    // The automatic root follows the flag.
    NativeKeyHandle key = nullptr;
    // Only the path that the open asks for counts here, not its answer.
    (void)registry.OpenKey(RootAuto, u"Software\\X", kKeyWow64_64Key, &key);
    ASSERT_EQ(system.opens.size(), 1u);
    EXPECT_EQ(system.opens[0].object_name,
              std::u16string(c.system_level ? kMachinePath : kUserPath) +
                  u"Software\\X");
  }
}

// RootPrefix does not resolve the automatic root: it yields the machine's hive even here, where
// the process is not system-level and an open with RootAuto would go to the user's. OpenKey
// therefore has to resolve the root first. The user's prefix is right without an earlier
// Initialize, so the call initialises on demand.
TEST(NativeRegistryTest, RootPrefixNamesTheHive) {
  Fake system;
  NativeRegistry registry(system);
  EXPECT_EQ(registry.RootPrefix(RootUser), kUserPath);
  // A braced list in a range-based for needs a single element type, so the named roots are
  // converted to match the plain integers.
  for (int32_t root : {int32_t{RootMachine}, int32_t{RootAuto}, 3, -2}) {
    EXPECT_EQ(registry.RootPrefix(root), kMachinePath) << root;
  }
}

// The access mask reaches the system unchanged while also steering the path. With 0x0201, which
// holds the 32-bit flag, the machine's Software\OrvexBrowser gains WOW6432Node; with 0x0101, which
// holds the 64-bit flag, it does not. A missing key path, or one of backslashes only, opens the
// hive itself under its prefix, final backslash included.
TEST(NativeRegistryTest, OpenComposesTheNativePath) {
  struct Case {
    int32_t root;
    std::optional<std::u16string> key_path;
    uint32_t access;
    std::u16string expected_name;
  } cases[] = {
      {RootUser, u"\\\\Software\\\\OrvexBrowser\\", 0x0201,
       std::u16string(kUserPath) + u"Software\\OrvexBrowser"},
      {RootMachine, u"Software\\\\OrvexBrowser", 0x0201,
       std::u16string(kMachinePath) + u"Software\\WOW6432Node\\OrvexBrowser"},
      {RootMachine, u"Software\\OrvexBrowser", 0x0101,
       std::u16string(kMachinePath) + u"Software\\OrvexBrowser"},
      {RootUser, u"\\Software\\Classes\\CLSID\\{x}\\", kKeyWow64_32Key,
       std::u16string(kUserPath) +
           u"Software\\Classes\\WOW6432Node\\CLSID\\{x}"},
      {RootMachine, std::nullopt, kKeyWow64_32Key, kMachinePath},
      {RootUser, std::nullopt, 0, kUserPath},
      {RootUser, u"\\\\", 0x20019, kUserPath},
  };
  for (const Case& c : cases) {
    Fake system;
    NativeRegistry registry(system);
    NativeKeyHandle key = nullptr;
    // An arbitrary marker: if OpenKey did not store the system's status, the comparison below
    // would still find this number.
    NtStatus status = 12345;
    EXPECT_FALSE(registry.OpenKey(
        c.root,
        c.key_path ? std::optional<std::u16string_view>(*c.key_path)
                   : std::nullopt,
        c.access, &key, &status));
    EXPECT_EQ(status, Fake::kStatusObjectNameNotFound);
    ASSERT_EQ(system.opens.size(), 1u);
    const Fake::OpenCall& open = system.opens[0];
    EXPECT_EQ(open.object_name, c.expected_name);
    EXPECT_EQ(open.desired_access, c.access);
    EXPECT_EQ(open.attributes, kObjCaseInsensitive);
    EXPECT_EQ(open.open_options, 0u);
    // The handle starts as null here, so the reader itself must have set it to the invalid value
    // before asking the system.
    EXPECT_TRUE(open.handle_was_invalid);
  }
}

// The key is added in one spelling and opened in another, which works because opens ask for
// case-insensitive names.
TEST(NativeRegistryTest, OpenReportsTheSystemsAnswer) {
  Fake system;
  system.AddKey(std::u16string(kUserPath) + u"Software\\OrvexBrowser");
  NativeRegistry registry(system);
  NativeKeyHandle key = nullptr;
  NtStatus status = 12345;
  EXPECT_TRUE(
      registry.OpenKey(RootUser, u"SOFTWARE\\orvexbrowser", 0, &key, &status));
  EXPECT_EQ(status, kStatusSuccess);
  EXPECT_NE(key, InvalidNativeKeyHandle());
  EXPECT_NE(key, nullptr);
  // The status is optional.
  EXPECT_TRUE(registry.OpenKey(RootUser, u"Software\\OrvexBrowser", 0, &key));
  EXPECT_FALSE(registry.OpenKey(RootUser, u"Software\\Other", 0, &key));
  // A failed open replaces the handle left by the earlier success, so a caller cannot go on using
  // the old key by mistake.
  EXPECT_EQ(key, InvalidNativeKeyHandle());
}

TEST(NativeRegistryTest, KeyPathOf256CodeUnitsIsRefusedBeforeAnythingElse) {
  // The longest accepted path has 255 code units. Software and its backslash take 9, the run of k
  // takes length - 10 and the closing backslash takes 1, so the first case adds up to 9 + 245 + 1
  // = 255.
  for (size_t length : {255u, 256u, 300u}) {
    Fake system;
    NativeRegistry registry(system);
    // Backslashes that normalisation would remove still count.
    const std::u16string key_path =
        u"Software\\" + std::u16string(length - 10, u'k') + u"\\";
    ASSERT_EQ(key_path.size(), length);
    NativeKeyHandle key = nullptr;
    NtStatus status = 777;
    const bool opened = registry.OpenKey(RootUser, key_path, 0, &key, &status);
    std::u16string text = u"kept";
    const bool read =
        registry.ReadStringValue(RootUser, 0, key_path, u"v", text);
    EXPECT_FALSE(opened);
    EXPECT_FALSE(read);
    EXPECT_EQ(text, u"kept");
    if (length == 255) {
      // OpenKey and ReadStringValue each reach the system once, but the current-user path is
      // formatted only once because the reader keeps it.
      EXPECT_EQ(system.opens.size(), 2u);
      EXPECT_EQ(system.format_calls, 1);
      EXPECT_EQ(status, Fake::kStatusObjectNameNotFound);
    } else {
      EXPECT_TRUE(system.opens.empty()) << length;
      EXPECT_EQ(system.format_calls, 0) << length;
      EXPECT_EQ(system.architecture_calls, 0) << length;
      EXPECT_FALSE(registry.initialized());
      // The refusal comes before the outputs are touched, so the handle is still null rather than
      // the invalid value, and the status still holds its marker.
      EXPECT_EQ(key, nullptr);
      EXPECT_EQ(status, 777);
    }
  }
}

// Gives each test its own fake and one key below the user's hive. The key has two names: kKeyPath
// is the relative one passed to the reader, and KeyName is the full one under which the fake
// stores values. Tests that need a different query behaviour or fresh counters for each row build
// a fake of their own.
class NativeRegistryValueTest : public ::testing::Test {
 protected:
  static constexpr char16_t kKeyPath[] = u"Software\\OrvexBrowser";

  // The name holds for both registry views, since in the user's hive only certain trees below
  // Software\Classes are redirected.
  std::u16string KeyName() const {
    return std::u16string(kUserPath) + kKeyPath;
  }
  // Opens the test key; the fake has it.
  NativeKeyHandle Open(NativeRegistry& registry) {
    NativeKeyHandle key = nullptr;
    // Storing a value in the fake is enough to make the key exist. A failed expectation does not
    // stop the test, so the handle is returned either way.
    EXPECT_TRUE(registry.OpenKey(RootUser, kKeyPath, kKeyQueryValue, &key));
    return key;
  }

  Fake system_;
};

TEST_F(NativeRegistryValueTest, FirstQueryUsesAZeroedBufferOf24Bytes) {
  system_.SetValue(KeyName(), u"v", kRegSz, Fake::Utf16Bytes(u"ab", true));
  NativeRegistry registry(system_);
  uint32_t type = 0;
  std::vector<uint8_t> data;
  ASSERT_TRUE(registry.QueryValue(Open(registry), u"v", &type, &data));
  EXPECT_EQ(type, kRegSz);
  // QueryValue returns the raw data, here three code units in 6 bytes with the terminator
  // included. Cutting at the terminator is left to ReadString.
  EXPECT_EQ(data, Fake::Utf16Bytes(u"ab", true));
  // The record needs 20 + 2 name bytes, rounded to 24, + 6 data bytes.
  ASSERT_EQ(system_.queries.size(), 2u);
  EXPECT_EQ(system_.queries[0].length, 24u);
  EXPECT_EQ(system_.queries[1].length, 30u);
  for (const Fake::QueryCall& query : system_.queries) {
    // The larger buffer must be cleared too, not just the first one.
    EXPECT_TRUE(query.buffer_was_zero);
    EXPECT_EQ(query.information_class, kKeyValueFullInformation);
    EXPECT_EQ(query.value_name, u"v");
  }
}

// The reader treats both statuses alike: it takes the length that the system reported and asks
// again. The limit on queries keeps a value that grows each time from holding it in the loop
// forever.
TEST_F(NativeRegistryValueTest, GrowsOnBothStatusesForAtMostFiveQueries) {
  struct Case {
    NtStatus does_not_fit;
    size_t growth_per_query;
    bool read;
    size_t queries;
  } cases[] = {
      {kStatusBufferOverflow, 0, true, 2},
      {kStatusBufferTooSmall, 0, true, 2},
      // Growing on every query: the fifth still does not fit.
      {kStatusBufferOverflow, 2, false, 5},
      {kStatusBufferTooSmall, 2, false, 5},
  };
  for (const Case& c : cases) {
    Fake system;
    system.does_not_fit_status = c.does_not_fit;
    system.growth_per_query = c.growth_per_query;
    system.SetValue(KeyName(), u"v", kRegSz, Fake::Utf16Bytes(u"abcd", false));
    NativeRegistry registry(system);
    NativeKeyHandle key = nullptr;
    ASSERT_TRUE(registry.OpenKey(RootUser, kKeyPath, 0, &key));
    uint32_t type = 0;
    std::vector<uint8_t> data;
    EXPECT_EQ(registry.QueryValue(key, u"v", &type, &data), c.read);
    EXPECT_EQ(system.queries.size(), c.queries);
    // Each retry asks for exactly the length that the system reported.
    for (size_t i = 1; i < system.queries.size(); ++i) {
      // Header and name take 24 bytes and abcd takes 8, so the first report is 32. With a growth
      // of 2 the retries offer 32, 34, 36 and 38 bytes, and by the fifth query the record needs
      // 40.
      EXPECT_EQ(system.queries[i].length, 32 + c.growth_per_query * (i - 1));
    }
  }
}

TEST_F(NativeRegistryValueTest, FifthQueryMaySucceed) {
  // 24 bytes, then four growing records; the fifth query is the first that
  // fits because the value stops growing.
  struct GrowingFake : Fake {
    NtStatus QueryValueKey(NativeKeyHandle key, std::u16string_view name,
                           uint32_t information_class, void* buffer,
                           uint32_t length, uint32_t* result_length) override {
      // The size read here counts the earlier queries, because the base class adds the current
      // one. The first three calls therefore grow the value by 2 bytes each and the later ones
      // leave it alone. Buffers of 24, 32, 34 and 36 bytes are too small, and the fifth, of 38,
      // fits.
      growth_per_query = queries.size() < 3 ? 2 : 0;
      return Fake::QueryValueKey(key, name, information_class, buffer, length,
                                 result_length);
    }
  } system;
  system.SetValue(KeyName(), u"v", kRegSz, Fake::Utf16Bytes(u"abcd", false));
  NativeRegistry registry(system);
  NativeKeyHandle key = nullptr;
  ASSERT_TRUE(registry.OpenKey(RootUser, kKeyPath, 0, &key));
  std::u16string text;
  ASSERT_TRUE(registry.ReadString(key, u"v", text));
  EXPECT_EQ(system.queries.size(), 5u);
  // Each grown pair of bytes is one more code unit.
  EXPECT_EQ(text, u"abcd\u6767\u6767\u6767");
}

TEST_F(NativeRegistryValueTest, OtherFailuresAndBrokenRecordsAreRefused) {
  struct BrokenFake : Fake {
    NtStatus QueryValueKey(NativeKeyHandle key, std::u16string_view name,
                           uint32_t information_class, void* buffer,
                           uint32_t length, uint32_t* result_length) override {
      // This override does not call the base class, so it has to count the query itself; the
      // entry's contents do not matter.
      queries.push_back({});
      if (length < 24) return kStatusBufferTooSmall;
      // Data that would lie beyond the record.
      uint8_t* record = static_cast<uint8_t*>(buffer);
      // The buffer arrives zeroed, so setting the low byte of each little-endian field is enough.
      // Offset 4 holds the type, 8 the data's offset and 12 its length. The data would end at 20 +
      // 8 = 28, four bytes beyond the 24 that are reported.
      record[4] = kRegSz;
      record[8] = 20;
      record[12] = 8;
      *result_length = 24;
      return kStatusSuccess;
    }
  } broken;
  broken.AddKey(KeyName());
  NativeRegistry broken_registry(broken);
  uint32_t type = 0;
  std::vector<uint8_t> data;
  EXPECT_FALSE(
      broken_registry.QueryValue(Open(broken_registry), u"v", &type, &data));
  // The system reported success, so the broken record is refused at once and not asked for again.
  EXPECT_EQ(broken.queries.size(), 1u);

  system_.AddKey(KeyName());
  NativeRegistry registry(system_);
  EXPECT_FALSE(registry.QueryValue(Open(registry), u"missing", &type, &data));
  // A missing value is not a matter of buffer size, so the first answer is final.
  EXPECT_EQ(system_.queries.size(), 1u);
}

// A record that the system says fits but that is shorter than its 16-byte
// header, or whose data lies past its end, is refused, and leaves the type
// and data that the caller had.
TEST_F(NativeRegistryValueTest, ShortAndTruncatedRecordsAreRefused) {
  struct RecordFake : Fake {
    // The reported length of the second query's record, and its header.
    uint32_t length = 0;
    uint32_t data_offset = 0;
    uint32_t data_length = 0;
    NtStatus QueryValueKey(NativeKeyHandle, std::u16string_view, uint32_t,
                           void* buffer, uint32_t buffer_length,
                           uint32_t* result_length) override {
      queries.push_back({});
      *result_length = length;
      if (buffer_length != length) return kStatusBufferOverflow;
      auto* record = static_cast<uint8_t*>(buffer);
      const uint32_t fields[] = {0, kRegSz, data_offset, data_length};
      for (uint32_t i = 0; i < 16 && i < buffer_length; ++i) {
        record[i] = static_cast<uint8_t>(fields[i / 4] >> (8 * (i % 4)));
      }
      for (uint32_t i = 16; i < buffer_length; ++i) record[i] = 'a';
      return kStatusSuccess;
    }
  };
  struct Case {
    uint32_t length;
    uint32_t data_offset;
    uint32_t data_length;
    bool read;
  } const cases[] = {
      {0, 0, 0, false},           {4, 0, 0, false},
      {12, 0, 0, false},          {15, 0, 0, false},
      {16, 16, 0, true},          {16, 0, 16, true},
      {16, 16, 1, false},         {18, 16, 2, true},
      {18, 17, 2, false},         {18, 0, 19, false},
      {18, 0xFFFFFFFF, 2, false}, {18, 2, 0xFFFFFFFF, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message()
                 << c.length << " " << c.data_offset << " " << c.data_length);
    RecordFake system;
    system.length = c.length;
    system.data_offset = c.data_offset;
    system.data_length = c.data_length;
    system.AddKey(KeyName());
    NativeRegistry registry(system);
    const NativeKeyHandle key = Open(registry);
    uint32_t type = 77;
    std::vector<uint8_t> data = {9};
    EXPECT_EQ(registry.QueryValue(key, u"v", &type, &data), c.read);
    EXPECT_EQ(system.queries.size(), 2u);
    if (c.read) {
      EXPECT_EQ(type, kRegSz);
      EXPECT_EQ(data.size(), c.data_length);
    } else {
      EXPECT_EQ(type, 77u);
      EXPECT_EQ(data, std::vector<uint8_t>{9});
      std::u16string text = u"kept";
      EXPECT_FALSE(registry.ReadString(key, u"v", text));
      EXPECT_EQ(text, u"kept");
    }
  }
}

// Data of odd length is completed with a zero byte: the bytes a, 0, b give the units a and b,
// while a, 0, 0 gives a followed by a NUL, which ends the text. Only the two string types are
// read, and the expandable one keeps its %ProgramFiles% as written.
TEST_F(NativeRegistryValueTest, StringsAreTerminatedAndCutAtTheFirstNul) {
  using Bytes = std::vector<uint8_t>;
  struct Case {
    // The label is also the name of the value in the fake, so each row needs a different one.
    const char* label;
    uint32_t type;
    Bytes data;
    bool read;
    std::u16string expected;
  } cases[] = {
      {"with NUL", kRegSz, Fake::Utf16Bytes(u"orvex", true), true, u"orvex"},
      {"without NUL", kRegSz, Fake::Utf16Bytes(u"orvex", false), true,
       u"orvex"},
      {"inner NUL", kRegSz, Fake::Utf16Bytes(u"ab\0cd", true), true, u"ab"},
      {"empty", kRegSz, {}, true, u""},
      {"only NUL", kRegSz, {0, 0}, true, u""},
      {"one byte", kRegSz, {'a'}, true, u"a"},
      {"odd, half unit last", kRegSz, {'a', 0, 'b'}, true, u"ab"},
      {"odd, NUL byte last", kRegSz, {'a', 0, 0}, true, u"a"},
      {"beyond Latin-1",
       kRegSz,
       {0xAC, 0x20, 0x3D, 0xD8, 0x00, 0xDE},
       true,
       u"\u20AC\U0001F600"},
      {"expandable, unexpanded", kRegExpandSz,
       Fake::Utf16Bytes(u"%ProgramFiles%\\x", true), true,
       u"%ProgramFiles%\\x"},
      {"dword", kRegDword, {1, 0, 0, 0}, false, u"unchanged"},
      {"binary", 3, Fake::Utf16Bytes(u"ab", true), false, u"unchanged"},
      {"multi-string", 7, Fake::Utf16Bytes(u"ab", true), false, u"unchanged"},
  };
  auto name_of = [](const Case& c) {
    // Each char is widened to one code unit, which is right for the ASCII labels used here.
    return std::u16string(c.label, c.label + std::strlen(c.label));
  };
  for (Case& c : cases) system_.SetValue(KeyName(), name_of(c), c.type, c.data);
  NativeRegistry registry(system_);
  const NativeKeyHandle key = Open(registry);
  for (Case& c : cases) {
    // Set anew for each row, so a refused type must leave this text alone, while the rows with
    // empty data must clear it.
    std::u16string text = u"unchanged";
    EXPECT_EQ(registry.ReadString(key, name_of(c), text), c.read) << c.label;
    EXPECT_EQ(text, c.expected) << c.label;
  }
}

TEST_F(NativeRegistryValueTest, ReadStringValueOpensForQueryAndAlwaysCloses) {
  system_.SetValue(KeyName(), u"channel", kRegSz,
                   Fake::Utf16Bytes(u"beta", true));
  system_.SetValue(KeyName(), u"number", kRegDword, {1, 0, 0, 0});
  NativeRegistry registry(system_);
  std::u16string text;
  EXPECT_TRUE(registry.ReadStringValue(RootUser, kKeyWow64_32Key, kKeyPath,
                                       u"channel", text));
  EXPECT_EQ(text, u"beta");
  // This read fails because of the value's type and the next because the value is missing. Both
  // happen after the key was opened, so both have a handle to close.
  EXPECT_FALSE(
      registry.ReadStringValue(RootUser, 0, kKeyPath, u"number", text));
  EXPECT_FALSE(
      registry.ReadStringValue(RootUser, 0, kKeyPath, u"missing", text));
  EXPECT_EQ(text, u"beta");
  ASSERT_EQ(system_.opens.size(), 3u);
  // The caller passed only the 32-bit flag; ReadStringValue added the right to query values. With
  // access 0, as in the second open, that right is all that remains.
  EXPECT_EQ(system_.opens[0].desired_access, 0x0201u);
  EXPECT_EQ(system_.opens[0].object_name, KeyName());
  EXPECT_EQ(system_.opens[1].desired_access, kKeyQueryValue);
  // One close for each successful open, whether or not the read that followed succeeded.
  EXPECT_EQ(system_.closes.size(), 3u);

  // A key that does not open is not closed.
  EXPECT_FALSE(registry.ReadStringValue(RootUser, 0, u"Software\\Missing",
                                        u"channel", text));
  EXPECT_EQ(system_.opens.size(), 4u);
  EXPECT_EQ(system_.closes.size(), 3u);
}

TEST(ProcessNativeRegistryTest, HostHasNoNativeRegistry) {
#if defined(_WIN32)
  GTEST_SKIP() << "Windows has a native registry";
#else
  EXPECT_FALSE(InitializeNativeRegistry());
  std::u16string text = u"kept";
  EXPECT_FALSE(ReadNativeStringValue(
      RootUser, kKeyWow64_32Key, u"Software\\OrvexBrowser", u"channel", text));
  EXPECT_EQ(text, u"kept");
  EXPECT_FALSE(ProcessNativeRegistry().initialized());
  // The process-wide prefixes: the machine's is fixed, the user's needs the
  // system's answer, which the host never gives.
  EXPECT_EQ(RootPrefix(RootMachine), kMachinePath);
  EXPECT_EQ(RootPrefix(RootAuto), kMachinePath);
  EXPECT_EQ(RootPrefix(RootUser), u"");
#endif
}

}  // namespace
}  // namespace install
