// The reader against the real native registry under Windows (or Wine):
// values written with the ordinary registry functions read back through the
// native path, and the reader's own WOW64 redirection lands on the very key
// that the system's 32-bit registry view uses.

#include "base/windows_support.h"
// Needs the declarations of windows.h.
#include <sddl.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "base/files/file_path.h"
#include "base/text/ascii.h"
#include "gtest/gtest.h"
#include "install/install_details.h"
#include "install/native_registry.h"

namespace install {
namespace {

using namespace std::literals;

// Returns a text unique to this process and moment, for key and value names.
std::u16string UniqueId() {
  // The counter keeps two ids apart when they are made within one tick of GetTickCount64, which
  // advances in steps of several milliseconds. An id looks like "1234-567890-1", then
  // "1234-567890-2".
  static int counter = 0;
  const std::string id = std::to_string(::GetCurrentProcessId()) + "-" +
                         std::to_string(::GetTickCount64()) + "-" +
                         std::to_string(++counter);
  // The id holds only digits and hyphens, so widening it char by char is exact, and it has no
  // backslash that would split a key name into two components.
  return std::u16string(id.begin(), id.end());
}

// For test messages only, since it loses information: each UTF-16 unit from 0x80 up becomes one
// '?', so a surrogate pair gives two.
std::string Narrow(std::u16string_view text) {
  std::string narrow;
  for (char16_t unit : text) narrow.push_back(unit < 0x80 ? char(unit) : '?');
  return narrow;
}

// Returns the string form of the current user's SID.
std::u16string CurrentUserSid() {
  // An empty result means that some step failed. The paths that the tests build around it then
  // have an empty component where the SID belongs.
  HANDLE token = nullptr;
  if (!::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, &token)) {
    return {};
  }
  // The system writes the TOKEN_USER and the SID it points to into this one buffer, so the buffer
  // must outlive the conversion below. A SID takes at most 68 bytes, so 512 leave ample room and
  // no size query is needed.
  std::vector<uint8_t> buffer(512);
  DWORD length = 0;
  std::u16string sid;
  if (::GetTokenInformation(token, TokenUser, buffer.data(),
                            static_cast<DWORD>(buffer.size()), &length)) {
    wchar_t* text = nullptr;
    if (::ConvertSidToStringSidW(
            reinterpret_cast<TOKEN_USER*>(buffer.data())->User.Sid, &text)) {
      // The system allocated the string and the caller must release it with LocalFree, so it is
      // copied into `sid` first.
      sid = base::AsUtf16View(text);
      ::LocalFree(text);
    }
  }
  ::CloseHandle(token);
  return sid;
}

// Registry key names compare without regard to case, so a path from the system may differ in case
// from one spelled out here. Only ASCII letters are folded, which is enough for the SIDs and fixed
// names compared in these tests.
bool EqualIgnoringAsciiCase(std::u16string_view a, std::u16string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (base::AsciiLowerUnit(a[i]) != base::AsciiLowerUnit(b[i])) return false;
  }
  return true;
}

// Passes every call to the real system and keeps what was asked.
class RecordingSystem : public NativeRegistrySystem {
 public:
  // The name is an owned copy, because the view passed to the call need not outlive it.
  struct Open {
    std::u16string object_name;
    uint32_t desired_access;
    NtStatus status;
  };
  // `length` is the buffer size that the caller offered, not the size the system reported, so a
  // test can follow how the reader's buffer grows.
  struct Query {
    std::u16string value_name;
    uint32_t length;
    NtStatus status;
  };

  NtStatus FormatCurrentUserKeyPath(std::u16string& path) override {
    return real_.FormatCurrentUserKeyPath(path);
  }
  uint32_t EnvironmentVariable(const char16_t* name, char16_t* buffer,
                               uint32_t size) override {
    return real_.EnvironmentVariable(name, buffer, size);
  }
  std::u16string_view CommandLineText() override {
    return real_.CommandLineText();
  }
  std::optional<bool> IsWow64Process() override {
    return real_.IsWow64Process();
  }
  uint16_t NativeProcessorArchitecture() override {
    return real_.NativeProcessorArchitecture();
  }
  NtStatus OpenKeyEx(NativeKeyHandle* key, uint32_t desired_access,
                     std::u16string_view object_name, uint32_t attributes,
                     uint32_t open_options) override {
    // The real call comes first so that its status can be stored with the request. Failed opens
    // are recorded too.
    const NtStatus status = real_.OpenKeyEx(key, desired_access, object_name,
                                            attributes, open_options);
    opens.push_back({std::u16string(object_name), desired_access, status});
    return status;
  }
  NtStatus QueryValueKey(NativeKeyHandle key, std::u16string_view value_name,
                         uint32_t information_class, void* buffer,
                         uint32_t length, uint32_t* result_length) override {
    const NtStatus status = real_.QueryValueKey(
        key, value_name, information_class, buffer, length, result_length);
    // A query that ends in an overflow status gets its own entry, so a retry with a larger buffer
    // shows up as a second one.
    queries.push_back({std::u16string(value_name), length, status});
    return status;
  }
  NtStatus Close(NativeKeyHandle key) override {
    ++closes;
    return real_.Close(key);
  }

  // The records only grow, in call order, and are never reset. A test that checks exact counts
  // therefore needs a fresh RecordingSystem for each case.
  std::vector<Open> opens;
  std::vector<Query> queries;
  int closes = 0;

 private:
  NativeRegistrySystem& real_ = DefaultNativeRegistrySystem();
};

TEST(NativeRegistryWinTest, StateComesFromTheSystem) {
  // This comes before ProcessNativeRegistry() is used, and it is asserted because every check
  // below rests on that object's state.
  ASSERT_TRUE(InitializeNativeRegistry());
  const NativeRegistry& registry = ProcessNativeRegistry();
  // The user path ends in a backslash, so other code can append a key path to it directly, as
  // NamesAreTheUnitsOfTheirViews does.
  EXPECT_TRUE(
      EqualIgnoringAsciiCase(registry.current_user_path(),
                             u"\\Registry\\User\\" + CurrentUserSid() + u"\\"));
  BOOL wow64 = FALSE;
  ASSERT_TRUE(::IsWow64Process(::GetCurrentProcess(), &wow64));
  EXPECT_EQ(registry.wow64(), wow64 != FALSE);
#if defined(ORVEX_ARCH_X64)
  // An x64 process is native on 64-bit Windows and never runs under WOW64, so here the answer is
  // known without asking the system.
  EXPECT_FALSE(registry.wow64());
#endif
  // Test programs do not start from Program Files.
  EXPECT_FALSE(registry.system_level());
}

// Gives each test a key of its own under HKEY_CURRENT_USER. Values go in through the open handle
// `key_`, while the tests read them back by path through the code under test.
class NativeRegistryValueWinTest : public ::testing::Test {
 protected:
  void SetUp() override {
    key_path_ = u"Software\\OrvexInstallTest-" + UniqueId();
    // The handle may only set values, so nothing can be read back through it by mistake.
    ASSERT_EQ(
        ::RegCreateKeyExW(HKEY_CURRENT_USER, base::AsWide(key_path_), 0,
                          nullptr, 0, KEY_SET_VALUE, nullptr, &key_, nullptr),
        ERROR_SUCCESS);
  }
  void TearDown() override {
    if (key_) ::RegCloseKey(key_);
    // Deletes the whole tree because a test may have made subkeys, as NamesAreTheUnitsOfTheirViews
    // does with "x".
    EXPECT_EQ(::RegDeleteTreeW(HKEY_CURRENT_USER, base::AsWide(key_path_)),
              ERROR_SUCCESS);
  }
  // The byte count is separate from the text so that a test can store data without its NUL or with
  // half a unit at the end. "orvex" has five units: 12 bytes store it with the NUL, 10 without. A
  // failed assertion here leaves only this method, not the test that called it.
  void Write(std::u16string_view name, DWORD type, std::u16string_view units,
             size_t byte_count) {
    // The copy below owns its units and one NUL, so this is the most that RegSetValueExW may read
    // from it.
    ASSERT_LE(byte_count, units.size() * 2 + 2);
    const std::u16string data(units);  // Brings its NUL along.
    ASSERT_EQ(
        ::RegSetValueExW(key_, base::AsWide(std::u16string(name)), 0, type,
                         reinterpret_cast<const BYTE*>(data.c_str()),
                         static_cast<DWORD>(byte_count)),
        ERROR_SUCCESS);
  }

  std::u16string key_path_;
  HKEY key_ = nullptr;
};

TEST_F(NativeRegistryValueWinTest, StringValuesReadBackThroughTheNativePath) {
  // With its NUL this is 6002 bytes, far beyond the 24-byte buffer that the reader's first query
  // offers.
  const std::u16string long_text(3000, u'L');
  // `read` is the expected return value and `expected` the text afterwards. A refused type must
  // leave the text as it was, hence "unchanged" in those rows. "inner-nul" must stop at the first
  // NUL, "odd-length" stores only the low byte of its 'b' and must still give "ab", and
  // "expandable" must come back with its variable unexpanded.
  struct Case {
    const char16_t* name;
    DWORD type;
    std::u16string_view units;
    size_t byte_count;
    bool read;
    std::u16string expected;
  } cases[] = {
      {u"with-nul", REG_SZ, u"orvex"sv, 12, true, u"orvex"},
      {u"without-nul", REG_SZ, u"orvex"sv, 10, true, u"orvex"},
      {u"inner-nul", REG_SZ, u"ab\0cd"sv, 12, true, u"ab"},
      {u"empty", REG_SZ, u""sv, 0, true, u""},
      {u"odd-length", REG_SZ, u"ab"sv, 3, true, u"ab"},
      {u"long", REG_SZ, long_text, long_text.size() * 2 + 2, true, long_text},
      {u"expandable", REG_EXPAND_SZ, u"%SystemRoot%\\x"sv, 30, true,
       u"%SystemRoot%\\x"},
      {u"dword", REG_DWORD, u"\x0001\x0000"sv, 4, false, u"unchanged"},
      {u"multi", REG_MULTI_SZ, u"a\0b\0"sv, 10, false, u"unchanged"},
  };
  for (const Case& c : cases) Write(c.name, c.type, c.units, c.byte_count);

  for (const Case& c : cases) {
    // HKEY_CURRENT_USER\Software is shared between the 32-bit and 64-bit views, so all three
    // access values must reach the same key and give the same result.
    for (uint32_t access : {0u, kKeyWow64_32Key, kKeyWow64_64Key}) {
      // Starting from a text that no row stores tells a refused read, which keeps it, from the
      // "empty" row, which must replace it with nothing.
      std::u16string text = u"unchanged";
      EXPECT_EQ(
          ReadNativeStringValue(RootUser, access, key_path_, c.name, text),
          c.read)
          << Narrow(c.name) << " access " << access;
      EXPECT_EQ(text, c.expected) << Narrow(c.name) << " access " << access;
    }
  }
  std::u16string text = u"unchanged";
  EXPECT_FALSE(ReadNativeStringValue(RootUser, 0, key_path_, u"missing", text));
  // The value name exists in the parent key, so only the missing subkey can make this read fail.
  EXPECT_FALSE(ReadNativeStringValue(RootUser, 0, key_path_ + u"\\missing",
                                     u"with-nul", text));
  EXPECT_EQ(text, u"unchanged");
}

TEST_F(NativeRegistryValueWinTest, QueriesStartSmallAndGrowOnce) {
  // The stored data takes 12 bytes, yet the record that describes it does not fit the first buffer
  // of 24, so even this short text forces one retry.
  Write(u"v", REG_SZ, u"orvex"sv, 12);
  RecordingSystem system;
  NativeRegistry registry(system);
  std::u16string text;
  // An untidy path reaches the same key.
  ASSERT_TRUE(registry.ReadStringValue(RootUser, 0, u"\\\\" + key_path_ + u"\\",
                                       u"v", text));
  EXPECT_EQ(text, u"orvex");
  // Asserted because the two entries are indexed below. Exactly two means one overflow followed by
  // one success, with no further attempts.
  ASSERT_EQ(system.queries.size(), 2u);
  EXPECT_EQ(system.queries[0].length, 24u);
  EXPECT_EQ(system.queries[0].status, kStatusBufferOverflow);
  EXPECT_GT(system.queries[1].length, 24u);
  EXPECT_EQ(system.queries[1].status, kStatusSuccess);
  // The one key opened for the read is closed again, and only once.
  EXPECT_EQ(system.closes, 1);
}

// Names end where their views end, though the text behind them names a
// namesake; and a name too long for the system's 16-bit byte count is
// refused, not cut to the count's remainder (0x8000 units would name the
// key's default value, 0x8001 units the value "v").
TEST_F(NativeRegistryValueWinTest, NamesAreTheUnitsOfTheirViews) {
  // Each value holds a different text, so a read that ends a name in the wrong place shows which
  // value it hit.
  Write(u"v", REG_SZ, u"own"sv, 8);
  Write(u"vx", REG_SZ, u"namesake"sv, 18);
  // The empty name is the key's default value, the one that a byte count cut to zero would select.
  Write(u"", REG_SZ, u"default"sv, 16);
  HKEY sub = nullptr;
  ASSERT_EQ(::RegCreateKeyExW(key_, L"x", 0, nullptr, 0, KEY_SET_VALUE, nullptr,
                              &sub, nullptr),
            ERROR_SUCCESS);
  static const wchar_t kSub[] = L"sub";
  // The subkey "x" holds a "v" of its own. If the shortened object name below were read to its
  // full length, the open would land here and the read would give "sub" instead of "own".
  ASSERT_EQ(::RegSetValueExW(sub, L"v", 0, REG_SZ,
                             reinterpret_cast<const BYTE*>(kSub), sizeof(kSub)),
            ERROR_SUCCESS);
  ::RegCloseKey(sub);

  // The view taken below covers only the 'v'. The unit after it is 'x' rather than a NUL, so code
  // that looks for a terminator would read "vx".
  const std::u16string longer_name = u"vx";
  std::u16string text;
  ASSERT_TRUE(ReadNativeStringValue(
      RootUser, 0, key_path_, std::u16string_view(longer_name).substr(0, 1),
      text));
  EXPECT_EQ(text, u"own");

  NativeRegistrySystem& system = DefaultNativeRegistrySystem();
  ASSERT_TRUE(InitializeNativeRegistry());
  // OpenKeyEx takes the full object name from \Registry on, so the user path goes in front.
  // Dropping the last two units, the backslash and the 'x', leaves the name of the test key.
  const std::u16string longer_object =
      ProcessNativeRegistry().current_user_path() + key_path_ + u"\\x";
  NativeKeyHandle key = nullptr;
  ASSERT_EQ(system.OpenKeyEx(&key, kKeyQueryValue,
                             std::u16string_view(longer_object)
                                 .substr(0, longer_object.size() - 2),
                             kObjCaseInsensitive, 0),
            kStatusSuccess);
  NativeRegistry registry(system);
  // ReadString works on a handle that the caller has opened. The handle stays in use through the
  // loop below and is closed at the end of the test.
  ASSERT_TRUE(registry.ReadString(key, u"v", text));
  EXPECT_EQ(text, u"own");

  // The longest name reaches the system, which finds no such value.
  constexpr NtStatus kStatusObjectNameNotFound =
      static_cast<NtStatus>(0xC0000034u);
  constexpr NtStatus kStatusInvalidParameter =
      static_cast<NtStatus>(0xC000000Du);
  // A unit takes two bytes, so 0x7FFF units make 0xFFFE bytes, which still fit in 16 bits. 0x8000
  // units make 0x10000 bytes, which would be cut to 0, and 0x8001 make 0x10002, which would be cut
  // to 2, a single unit.
  struct Case {
    size_t length;
    NtStatus status;
  } const cases[] = {
      {0x7FFF, kStatusObjectNameNotFound},
      {0x8000, kStatusInvalidParameter},
      {0x8001, kStatusInvalidParameter},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.length);
    // The name is all 'v', so its first unit alone is the name of an existing value.
    const std::u16string name(c.length, u'v');
    // Large enough for the short values of this key, so a wrongly matched name would show as
    // success and not as an overflow.
    uint8_t record[256] = {};
    uint32_t result_length = 0;
    EXPECT_EQ(system.QueryValueKey(key, name, kKeyValueFullInformation, record,
                                   sizeof(record), &result_length),
              c.status);
    text = u"kept";
    // The same name through the reader: it must report failure and leave the caller's text alone.
    EXPECT_FALSE(registry.ReadString(key, name, text));
    EXPECT_EQ(text, u"kept");
  }
  // An NTSTATUS is negative for errors and warnings, so zero or more means success.
  EXPECT_GE(system.Close(key), 0);
}

TEST(MakePrimaryInstallDetailsWinTest, ChannelIsReadFromTheUsersProductKey) {
  // Unlike current_user_path(), the expected object name has no backslash at its end.
  const std::u16string expected_key =
      u"\\Registry\\User\\" + CurrentUserSid() + u"\\Software\\OrvexBrowser";
  HKEY key = nullptr;
  // Creating the key also opens one that exists already. With the key present in both passes the
  // reader's open must succeed, and only the value may be missing. The query right is for the
  // check for an existing channel.
  ASSERT_EQ(::RegCreateKeyExW(HKEY_CURRENT_USER, L"Software\\OrvexBrowser", 0,
                              nullptr, 0, KEY_SET_VALUE | KEY_QUERY_VALUE,
                              nullptr, &key, nullptr),
            ERROR_SUCCESS);
  // Other tests may use the product key at the same time, so only the value
  // that this test wrote is removed afterwards, never the key.
  const bool had_channel =
      ::RegQueryValueExW(key, L"channel", nullptr, nullptr, nullptr, nullptr) ==
      ERROR_SUCCESS;
  // Stops before anything is written, because the test would otherwise overwrite a channel that it
  // did not store and delete it at the end.
  ASSERT_FALSE(had_channel) << "a channel value exists already";

  // The pass without the value comes first, so nothing has to be deleted between the passes.
  for (bool channel_stored : {false, true}) {
    if (channel_stored) {
      static const wchar_t kBeta[] = L"beta";
      ASSERT_EQ(
          ::RegSetValueExW(key, L"channel", 0, REG_SZ,
                           reinterpret_cast<const BYTE*>(kBeta), sizeof(kBeta)),
          ERROR_SUCCESS);
    }
    // A new recorder for each pass, so that the counts below cover this pass alone.
    RecordingSystem system;
    NativeRegistry registry(system);
    const auto details = MakePrimaryInstallDetails(
        base::FilePath(
            u"C:\\Program Files\\OrvexBrowser\\Application\\orvex.exe"),
        registry);
    // Exactly one open: the channel is looked up in a single key, even when the value is not
    // there.
    ASSERT_EQ(system.opens.size(), 1u);
    EXPECT_TRUE(
        EqualIgnoringAsciiCase(system.opens[0].object_name, expected_key))
        << Narrow(system.opens[0].object_name);
    EXPECT_EQ(system.opens[0].desired_access, 0x0201u);
    EXPECT_EQ(system.opens[0].status, kStatusSuccess);
    ASSERT_FALSE(system.queries.empty());
    // A stored value may take two queries, the first ending in an overflow status, which is
    // negative too. Only the last one tells whether the value was found.
    EXPECT_EQ(system.queries.back().value_name, u"channel");
    EXPECT_EQ(system.queries.back().status >= 0, channel_stored);
    EXPECT_EQ(system.closes, 1);
    // The details come out the same in both passes: the stored "beta" is read, but it leaves the
    // channel and its origin and flag as they are without a value.
    EXPECT_EQ(details->channel(), u"");
    EXPECT_EQ(details->channel_origin(), 0);
    EXPECT_FALSE(details->channel_flag());
  }
  EXPECT_EQ(::RegDeleteValueW(key, L"channel"), ERROR_SUCCESS);
  ::RegCloseKey(key);
}

// One key that the system's 32-bit view writes and the reader must find.
struct ViewRow {
  // `hive` goes to the Windows functions and `root` to the reader. The two must name the same
  // root, or the row would compare unrelated keys.
  HKEY hive;
  int32_t root;
  // "%" stands for a text unique to the run.
  std::u16string_view path;
  // Where Wine's 32-bit view keeps the key instead, named in the 64-bit view,
  // for the keys where Wine departs from Windows' redirection; empty where it
  // agrees.
  std::u16string_view wine_key = {};
  // Whether Wine departs only when a 64-bit process asks for the 32-bit
  // view; a 32-bit process then gets Windows' key.
  bool only_in_64_bit_processes = false;
};

// Returns true when the process runs under Wine.
bool RunningUnderWine() {
  // Every Windows process has ntdll.dll loaded, so its handle can be looked up without loading the
  // library or releasing it later. Only Wine's copy exports wine_get_version.
  HMODULE ntdll = ::GetModuleHandleW(L"ntdll.dll");
  return ntdll && ::GetProcAddress(ntdll, "wine_get_version");
}

// A row's path and its Wine key are expanded with the same id, so that both name the same run's
// key. With the id "12-5-1", "Software\Orvex%" becomes "Software\Orvex12-5-1".
std::u16string Expand(std::u16string_view pattern, std::u16string_view id) {
  std::u16string path;
  for (char16_t unit : pattern) {
    if (unit == u'%') {
      path.append(id);
    } else {
      path.push_back(unit);
    }
  }
  return path;
}

// Returns the prefixes of `path` at its backslashes, shortest first.
std::vector<std::u16string> KeyPrefixes(const std::u16string& path) {
  std::vector<std::u16string> prefixes;
  // The loop runs one step past the last unit so that the whole path is included: "A\B\C" gives
  // "A", "A\B" and "A\B\C". Parents come before children, and the cleanup walks the list backwards
  // for that reason.
  for (size_t i = 0; i <= path.size(); ++i) {
    if (i == path.size() || path[i] == u'\\')
      prefixes.push_back(path.substr(0, i));
  }
  return prefixes;
}

// Asks in the same view in which the test creates its keys, so a prefix is redirected here just as
// it will be on creation.
bool KeyExistsIn32BitView(HKEY hive, const std::u16string& path) {
  HKEY key = nullptr;
  if (::RegOpenKeyExW(hive, base::AsWide(path), 0,
                      KEY_QUERY_VALUE | KEY_WOW64_32KEY,
                      &key) != ERROR_SUCCESS) {
    return false;
  }
  ::RegCloseKey(key);
  return true;
}

// Returns the keys, named in the 64-bit view, that hold the value `name`
// with the text `marker`, among `path` with "WOW6432Node" put in at each of
// its component boundaries. Several keys hold it when links join them.
std::vector<std::u16string> LocateMarker(HKEY hive, const std::u16string& path,
                                         const std::u16string& name,
                                         const std::u16string& marker) {
  std::vector<std::u16string> candidates = {path};
  // "Software\X" gives "WOW6432Node\Software\X" at index 0 and "Software\WOW6432Node\X" at index
  // 9. The form with the node at the very end has no backslash before it and is added after the
  // loop.
  for (size_t i = 0; i <= path.size(); ++i) {
    if (i == 0 || path[i - 1] == u'\\') {
      candidates.push_back(path.substr(0, i) + u"WOW6432Node\\" +
                           path.substr(i));
    }
  }
  candidates.push_back(path + u"\\WOW6432Node");
  std::vector<std::u16string> found;
  for (const std::u16string& candidate : candidates) {
    wchar_t text[256] = {};
    DWORD size = sizeof(text);
    // The 64-bit view is asked for whatever the process is, so each candidate is taken literally
    // and not redirected once more. RegGetValueW makes sure that the text ends in a NUL, so it can
    // be compared as a string.
    if (::RegGetValueW(hive, base::AsWide(candidate), base::AsWide(name),
                       RRF_RT_REG_SZ | RRF_SUBKEY_WOW6464KEY, nullptr, text,
                       &size) == ERROR_SUCCESS &&
        base::AsUtf16View(text) == marker) {
      found.push_back(candidate);
    }
  }
  return found;
}

// Each entry, and " none" as well, starts with a space, so callers put no space before the result.
std::string Describe(const std::vector<std::u16string>& keys) {
  std::string text;
  for (const std::u16string& key : keys) text += " [" + Narrow(key) + "]";
  return keys.empty() ? " none" : text;
}

// For each row the system's 32-bit view creates the key and stores a unique marker, and the reader
// must then find that marker by path. Rows reach from whole roots such as "SOFTWARE" to lower-case
// spellings and near misses such as CLSIDX, which must not be taken for CLSID.
TEST(NativeRegistryViewWinTest, RedirectionFindsTheKeyOfThe32BitView) {
  ASSERT_TRUE(InitializeNativeRegistry());
  const bool wow64 = ProcessNativeRegistry().wow64();
  const bool wine = RunningUnderWine();
  const HKEY kMachine = HKEY_LOCAL_MACHINE;
  const HKEY kUser = HKEY_CURRENT_USER;
  // Wine 8 redirects the machine's Clients and RegisteredApplications, which
  // Windows shares, and does not redirect the user's class keys, which
  // Windows does. For a 64-bit process that asks for the 32-bit view it also
  // redirects the whole of the machine's Software\Classes.
  const ViewRow rows[] = {
      {kMachine, RootMachine, u"Software\\OrvexView%"},
      {kMachine, RootMachine, u"SOFTWARE"},
      {kMachine, RootMachine, u"Software\\Classes\\CLSID\\{%}"},
      {kMachine, RootMachine, u"software\\classes\\clsid\\{%}"},
      {kMachine, RootMachine, u"Software\\Classes\\CLSID"},
      {kMachine, RootMachine, u"Software\\Classes\\Interface\\{%}"},
      {kMachine, RootMachine, u"Software\\Classes\\DirectShow\\Orvex%"},
      {kMachine, RootMachine, u"Software\\Classes\\Media Type\\Orvex%"},
      {kMachine, RootMachine, u"Software\\Classes\\MediaFoundation\\Orvex%"},
      {kMachine, RootMachine, u"Software\\Classes\\.txt",
       u"Software\\WOW6432Node\\Classes\\.txt", true},
      {kMachine, RootMachine, u"Software\\Classes\\.orvex%",
       u"Software\\WOW6432Node\\Classes\\.orvex%", true},
      {kMachine, RootMachine, u"Software\\Classes\\CLSIDX\\Orvex%",
       u"Software\\WOW6432Node\\Classes\\CLSIDX\\Orvex%", true},
      {kMachine, RootMachine, u"Software\\RegisteredApplications",
       u"Software\\WOW6432Node\\RegisteredApplications"},
      {kMachine, RootMachine, u"Software\\Clients\\Orvex%",
       u"Software\\WOW6432Node\\Clients\\Orvex%"},
      {kMachine, RootMachine, u"Software\\Policies\\Orvex%"},
      {kMachine, RootMachine, u"Software\\Microsoft\\OLE"},
      {kMachine, RootMachine,
       u"Software\\Microsoft\\Cryptography\\Services\\Orvex%"},
      {kMachine, RootMachine,
       u"Software\\Microsoft\\Windows\\CurrentVersion\\App Paths\\orvex%.exe"},
      {kMachine, RootMachine,
       u"Software\\Microsoft\\Windows\\CurrentVersion\\Run"},
      {kMachine, RootMachine,
       u"Software\\Microsoft\\Windows NT\\CurrentVersion\\Fonts"},
      {kMachine, RootMachine,
       u"Software\\Microsoft\\Windows NT\\CurrentVersion\\ProfileList"},
      {kMachine, RootMachine, u"Software\\Microsoft\\Orvex%"},
      {kMachine, RootMachine, u"Software\\WOW6432Node\\Orvex%"},
      {kMachine, RootMachine, u"System\\Orvex%"},
      {kUser, RootUser, u"Software\\OrvexView%"},
      {kUser, RootUser, u"SOFTWARE"},
      {kUser, RootUser, u"Software\\Classes\\CLSID\\{%}",
       u"Software\\Classes\\CLSID\\{%}"},
      {kUser, RootUser, u"software\\classes\\clsid\\{%}",
       u"software\\classes\\clsid\\{%}"},
      {kUser, RootUser, u"Software\\Classes\\CLSID",
       u"Software\\Classes\\CLSID"},
      {kUser, RootUser, u"Software\\Classes\\Interface\\{%}",
       u"Software\\Classes\\Interface\\{%}"},
      {kUser, RootUser, u"Software\\Classes\\DirectShow\\Orvex%",
       u"Software\\Classes\\DirectShow\\Orvex%"},
      {kUser, RootUser, u"Software\\Classes\\Media Type\\Orvex%",
       u"Software\\Classes\\Media Type\\Orvex%"},
      {kUser, RootUser, u"Software\\Classes\\MediaFoundation\\Orvex%",
       u"Software\\Classes\\MediaFoundation\\Orvex%"},
      {kUser, RootUser, u"Software\\Classes\\.txt"},
      {kUser, RootUser, u"Software\\Classes\\.orvex%"},
      {kUser, RootUser, u"Software\\Classes\\CLSIDX\\Orvex%"},
      {kUser, RootUser, u"Software\\RegisteredApplications"},
      {kUser, RootUser, u"Software\\Clients\\Orvex%"},
      {kUser, RootUser, u"Software\\Policies\\Orvex%"},
      {kUser, RootUser, u"Software\\Microsoft\\Orvex%"},
      {kUser, RootUser, u"Software\\Classes\\WOW6432Node\\CLSID\\{%}"},
      {kUser, RootUser, u"Environment"},
  };

  int compared = 0;
  int departures = 0;
  for (const ViewRow& row : rows) {
    // A new id for each row keeps rows that differ only in case, such as the two CLSID spellings,
    // from meeting in one key.
    const std::u16string id = UniqueId();
    const std::u16string path = Expand(row.path, id);
    const std::string label =
        (row.root == RootUser ? "HKCU\\" : "HKLM\\") + Narrow(path);
    // The value name is unique too, because some rows use keys that may exist already, such as Run
    // or Fonts, and their own values must not be touched.
    const std::u16string marker_name = u"OrvexMarker-" + id;
    const std::u16string marker = u"marker " + id;

    std::vector<std::u16string> created;
    // This has to happen before the key is created: it notes which parts of the path are missing,
    // so that the cleanup removes only those. For "Software\Policies\Orvex%" that is often just
    // the last one.
    for (const std::u16string& prefix : KeyPrefixes(path)) {
      if (!KeyExistsIn32BitView(row.hive, prefix)) created.push_back(prefix);
    }
    HKEY key = nullptr;
    // Creates the missing parents as well. Rows under HKEY_LOCAL_MACHINE normally need
    // administrator rights, and the test ends at the first row whose key cannot be created.
    const LONG create_error = ::RegCreateKeyExW(
        row.hive, base::AsWide(path), 0, nullptr, 0,
        KEY_SET_VALUE | KEY_WOW64_32KEY, nullptr, &key, nullptr);
    ASSERT_EQ(create_error, ERROR_SUCCESS)
        << label << ": the 32-bit view cannot create the key";
    ASSERT_EQ(::RegSetValueExW(
                  key, base::AsWide(marker_name), 0, REG_SZ,
                  reinterpret_cast<const BYTE*>(marker.c_str()),
                  static_cast<DWORD>((marker.size() + 1) * sizeof(char16_t))),
              ERROR_SUCCESS)
        << label;
    // Searches while the marker is still stored. The result is checked only for Wine's known
    // departures; elsewhere it explains a failure.
    const std::vector<std::u16string> system_keys =
        LocateMarker(row.hive, path, marker_name, marker);

    // Works on a copy, because the reads below must get the path as the row spells it and redirect
    // it themselves.
    std::u16string redirected = path;
    NormalizeKeyPath(redirected);
    ApplyWow64Redirection(row.root, kKeyWow64_32Key, redirected);

    // Takes a row here only if Wine is known to depart for this kind of process. The machine's
    // ".txt" class row comes here in a 64-bit process under Wine, but in a 32-bit one it goes to
    // the full comparison, as every row does on Windows.
    if (wine && !row.wine_key.empty() &&
        !(row.only_in_64_bit_processes && wow64)) {
      // Record the departure and check that it is the one known.
      const std::u16string wine_key = Expand(row.wine_key, id);
      std::printf(
          "[   NOTE   ] %s: Wine's 32-bit view uses%s; Windows' and "
          "this reader's use %s\n",
          label.c_str(), Describe(system_keys).c_str(),
          Narrow(redirected).c_str());
      // The search compares exactly, case included, which is why the lower-case CLSID row has a
      // lower-case Wine key.
      EXPECT_NE(std::find(system_keys.begin(), system_keys.end(), wine_key),
                system_keys.end())
          << label << ": the 32-bit view's key:" << Describe(system_keys);
      ++departures;
    } else {
      // Through the reader's 32-bit view.
      std::u16string text;
      EXPECT_TRUE(ReadNativeStringValue(row.root, kKeyWow64_32Key, path,
                                        marker_name, text))
          << label;
      EXPECT_EQ(text, marker) << label;

      // The reader's own redirected path names that very key: read it in the
      // 64-bit view, which neither the reader nor the system redirects.
      text.clear();
      EXPECT_TRUE(ReadNativeStringValue(row.root, kKeyWow64_64Key, redirected,
                                        marker_name, text))
          << label << " redirected to " << Narrow(redirected)
          << "; the 32-bit view's key:" << Describe(system_keys);
      EXPECT_EQ(text, marker) << label;

      // A 32-bit process sees the 32-bit view without asking for it.
      if (wow64) {
        // With access 0 the redirection must follow the kind of process. This is checked only
        // under WOW64, because in a 64-bit process 0 means the 64-bit view.
        std::u16string by_default = path;
        NormalizeKeyPath(by_default);
        ApplyWow64Redirection(row.root, 0, by_default);
        EXPECT_EQ(by_default, redirected) << label;
        text.clear();
        EXPECT_TRUE(ReadNativeStringValue(row.root, 0, path, marker_name, text))
            << label;
        EXPECT_EQ(text, marker) << label;
      }
      ++compared;
    }

    // The marker goes first and by itself, since a key that existed before the test stays and must
    // lose nothing else.
    EXPECT_EQ(::RegDeleteValueW(key, base::AsWide(marker_name)), ERROR_SUCCESS)
        << label;
    ::RegCloseKey(key);
    // RegDeleteKeyExW refuses a key that still has subkeys, so the deepest key goes first. The
    // 32-bit view is named again so that the deletion reaches the keys created above.
    for (auto it = created.rbegin(); it != created.rend(); ++it) {
      EXPECT_EQ(
          ::RegDeleteKeyExW(row.hive, base::AsWide(*it), KEY_WOW64_32KEY, 0),
          ERROR_SUCCESS)
          << label << ": cleaning up " << Narrow(*it);
    }
  }
  // The properties go into the test's report, where a run under Wine shows how many rows had the
  // full comparison.
  RecordProperty("rows_compared", compared);
  RecordProperty("rows_where_wine_departs", departures);
  // Each row that runs to its end raises exactly one of the two counters, so the sum shows that
  // none was passed over.
  EXPECT_EQ(compared + departures, static_cast<int>(std::size(rows)));
}

}  // namespace
}  // namespace install
