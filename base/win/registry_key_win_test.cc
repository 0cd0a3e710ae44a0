/*
 * Checks RegistryKey and internal::ReadRegistryText against the real registry of the current user.
 * The fixture makes one key per test and keeps its own raw handle to it. Tests store values
 * through that handle with plain Windows calls and read them through the class, or write through
 * the class and check through the handle, so that matching mistakes in reading and writing cannot
 * cancel out. Many outputs start from a marker, which shows that a failed read leaves them alone.
 * The last tests call the reading function directly, with a buffer that ends at an unreadable page
 * and with replaced expansion functions.
 */
#include "base/windows_support.h"

#include <algorithm>
#include <string>
#include <vector>

#include "base/win/registry_key.h"
#include "gtest/gtest.h"

namespace base {
namespace {

// Returns the units of a literal, explicit NULs included, without the
// literal's own terminator.
template <size_t N>
std::wstring Units(const wchar_t (&literal)[N]) {
  // N counts the literal's own terminator: L"a\0" has N = 3 and gives two units. Constructing from
  // the pointer alone would stop at the first explicit NUL.
  return std::wstring(literal, N - 1);
}

// Cuts each unit to one char, which keeps the text only for ASCII, as in the case names it is used
// for.
std::string Narrow(std::u16string_view text) {
  return std::string(text.begin(), text.end());
}

// Every test works below its own key of the current user's hive, made unique
// by process and time, and removes it afterwards.
class RegistryKeyTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id and tick count separate runs. The counter separates tests of one process that
    // start within the same tick, as GetTickCount64 advances in steps of several milliseconds.
    path_ = L"Software\\OrvexTest\\registry_key_win_test-" +
            std::to_wstring(::GetCurrentProcessId()) + L"-" +
            std::to_wstring(::GetTickCount64()) + L"-" +
            std::to_wstring(counter_++);
    // Creates missing parent keys as well. A fatal failure in SetUp keeps the test body from
    // running without a key.
    ASSERT_EQ(::RegCreateKeyExW(HKEY_CURRENT_USER, path_.c_str(), 0, nullptr,
                                REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS,
                                nullptr, &key_, nullptr),
              ERROR_SUCCESS);
  }
  void TearDown() override {
    ::RegCloseKey(key_);
    // Deletes the key with everything below it. The call after it removes the shared parent only
    // once no other run has a key there, because RegDeleteKeyW refuses a key with sub keys; its
    // result is therefore not checked.
    EXPECT_EQ(::RegDeleteTreeW(HKEY_CURRENT_USER, path_.c_str()),
              ERROR_SUCCESS);
    ::RegDeleteKeyW(HKEY_CURRENT_USER, L"Software\\OrvexTest");
  }

  // Returns the test's own key for an empty `sub`, else the key below it. The path is relative to
  // HKEY_CURRENT_USER, not to key_.
  std::u16string Path(const std::wstring& sub = L"") const {
    const std::wstring full = sub.empty() ? path_ : path_ + L"\\" + sub;
    return std::u16string(full.begin(), full.end());
  }
  // The size is in bytes and need not suit the type, so that malformed records can be stored, such
  // as a text of 5 bytes. The ASSERT leaves only this helper: after a failed store the calling
  // test is marked as failed but runs on.
  void SetRaw(const wchar_t* name, DWORD type, const void* data, DWORD size) {
    ASSERT_EQ(::RegSetValueExW(key_, name, 0, type,
                               static_cast<const BYTE*>(data), size),
              ERROR_SUCCESS);
  }
  // Stores `units` as they are. The system adds a terminating NUL to a text
  // whose next unit in memory is one, so a non-NUL unit follows the data.
  void SetUnits(const wchar_t* name, DWORD type, const std::wstring& units) {
    // The extra unit stays outside the stored size: L"ab" is passed as 4 bytes with the mark right
    // behind them.
    const std::wstring padded = units + L'!';
    SetRaw(name, type, padded.data(),
           static_cast<DWORD>(units.size() * sizeof(wchar_t)));
  }
  // Opens without creating, so that asking does not change the answer. Any failure to open counts
  // as absent, not just a missing key.
  bool SubKeyExists(const std::wstring& sub) const {
    HKEY key = nullptr;
    if (::RegOpenKeyExW(key_, sub.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS)
      return false;
    ::RegCloseKey(key);
    return true;
  }
  // Uses EXPECT because ASSERT cannot stand in a function that returns a value. If the open fails,
  // the caller gets an empty key and its own checks fail too.
  RegistryKey OpenTestKey(REGSAM access = KEY_QUERY_VALUE) const {
    RegistryKey key;
    EXPECT_EQ(key.Open(HKEY_CURRENT_USER, Path(), access), ERROR_SUCCESS);
    return key;
  }

  // Static because gtest builds a new fixture object for each test; an ordinary member would start
  // at 0 every time.
  static inline int counter_ = 0;
  std::wstring path_;
  // Owned by the fixture and closed in TearDown. The RegistryKey objects under test hold handles
  // of their own, so closing those leaves this one usable for checks.
  HKEY key_ = nullptr;
};

// Gives each case a sub key of its own, so that a key created by one case cannot make a later one
// pass.
TEST_F(RegistryKeyTest, OpenOrCreateCreatesOnlyForChangingRights) {
  struct Case {
    const wchar_t* sub;
    REGSAM access;
    bool created;
  };
  // The rows with a view bit show that the bit does not decide about creation: "set_64" creates
  // through KEY_SET_VALUE, while "query_32" does not create.
  const Case cases[] = {
      {L"set", KEY_SET_VALUE, true},
      {L"subkey", KEY_CREATE_SUB_KEY, true},
      {L"link", KEY_CREATE_LINK, true},
      {L"set_64", KEY_SET_VALUE | KEY_WOW64_64KEY, true},
      {L"query", KEY_QUERY_VALUE, false},
      {L"read", KEY_READ, false},
      {L"query_32", KEY_QUERY_VALUE | KEY_WOW64_32KEY, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "access " << c.access);
    RegistryKey key =
        RegistryKey::OpenOrCreate(HKEY_CURRENT_USER, Path(c.sub), c.access);
    EXPECT_EQ(key.IsValid(), c.created);
    EXPECT_EQ(SubKeyExists(c.sub), c.created);
    // A refused open returns a default object, so its view flags are 0 even where the access had a
    // view bit, as in "query_32".
    EXPECT_EQ(
        key.view_flags(),
        c.created ? (c.access & (KEY_WOW64_32KEY | KEY_WOW64_64KEY)) : 0u);
  }

  // An existing key is opened with the view bits of the access.
  RegistryKey existing = RegistryKey::OpenOrCreate(
      HKEY_CURRENT_USER, Path(), KEY_QUERY_VALUE | KEY_WOW64_64KEY);
  // KEY_QUERY_VALUE takes the path that only opens, so a valid object here means that the
  // fixture's key was found.
  ASSERT_TRUE(existing.IsValid());
  EXPECT_EQ(existing.view_flags(), static_cast<REGSAM>(KEY_WOW64_64KEY));
}

TEST_F(RegistryKeyTest, OpenOrCreateMakesNonVolatileKeys) {
  RegistryKey key = RegistryKey::OpenOrCreate(
      HKEY_CURRENT_USER, Path(L"made"), KEY_SET_VALUE | KEY_CREATE_SUB_KEY);
  // KEY_CREATE_SUB_KEY was requested above for the sake of the child: without it the call below
  // would be denied whatever the kind of the key.
  ASSERT_TRUE(key.IsValid());
  // A volatile key refuses non-volatile children.
  HKEY child = nullptr;
  EXPECT_EQ(::RegCreateKeyExW(key.Get(), L"child", 0, nullptr,
                              REG_OPTION_NON_VOLATILE, KEY_READ, nullptr,
                              &child, nullptr),
            ERROR_SUCCESS);
  ::RegCloseKey(child);
}

TEST_F(RegistryKeyTest, OpenOrCreateWithoutRootKeepsOnlyTheViewBits) {
  // 0x0201 is KEY_QUERY_VALUE (0x0001) with KEY_WOW64_32KEY (0x0200). Masking with both view bits,
  // 0x0300, leaves 0x0200.
  RegistryKey key = RegistryKey::OpenOrCreate(nullptr, Path(), 0x0201);
  EXPECT_FALSE(key.IsValid());
  EXPECT_EQ(key.view_flags(), 0x0200u);

  // A failed open does not keep the view bits.
  RegistryKey refused = RegistryKey::OpenOrCreate(
      HKEY_CURRENT_USER, Path(L"missing"), KEY_QUERY_VALUE | KEY_WOW64_32KEY);
  EXPECT_FALSE(refused.IsValid());
  EXPECT_EQ(refused.view_flags(), 0u);
}

// Stores a value of the same name in two keys, 1 in the fixture's key and 2 in "other", so that
// the number read tells which key the object holds.
TEST_F(RegistryKeyTest, OpenReplacesOnSuccessAndKeepsStateOnFailure) {
  DWORD one = 1;
  DWORD two = 2;
  SetRaw(L"n", REG_DWORD, &one, 4);
  HKEY other = nullptr;
  ASSERT_EQ(::RegCreateKeyExW(key_, L"other", 0, nullptr, 0, KEY_ALL_ACCESS,
                              nullptr, &other, nullptr),
            ERROR_SUCCESS);
  ASSERT_EQ(::RegSetValueExW(other, L"n", 0, REG_DWORD,
                             reinterpret_cast<const BYTE*>(&two), 4),
            ERROR_SUCCESS);
  ::RegCloseKey(other);

  RegistryKey key;
  ASSERT_EQ(
      key.Open(HKEY_CURRENT_USER, Path(), KEY_QUERY_VALUE | KEY_WOW64_64KEY),
      ERROR_SUCCESS);
  // A copy of the handle's value that owns nothing. Open obtains the new key before it gives up
  // the old one, so the new handle cannot reuse this value and hide a missing close.
  const HKEY first = key.Get();

  // Fails before any member is touched: handle and view flags must both stay as the first open
  // left them, and the old key must still be readable.
  EXPECT_EQ(key.Open(HKEY_CURRENT_USER, Path(L"missing"), KEY_QUERY_VALUE),
            ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(key.Get(), first);
  EXPECT_EQ(key.view_flags(), static_cast<REGSAM>(KEY_WOW64_64KEY));
  DWORD value = 0;
  EXPECT_EQ(key.ReadDword(u"n", value), ERROR_SUCCESS);
  EXPECT_EQ(value, 1u);

  EXPECT_EQ(key.Open(HKEY_CURRENT_USER, Path(L"other"), KEY_QUERY_VALUE),
            ERROR_SUCCESS);
  // The flags come from the latest successful open alone. This one asked for no view, so the
  // 64-bit flag of the first must be gone.
  EXPECT_EQ(key.view_flags(), 0u);
  EXPECT_EQ(key.ReadDword(u"n", value), ERROR_SUCCESS);
  EXPECT_EQ(value, 2u);
  // The first key was closed when it was replaced.
  EXPECT_EQ(::RegQueryValueExW(first, L"n", nullptr, nullptr, nullptr, nullptr),
            ERROR_INVALID_HANDLE);
}

// Separates the two ways to be refused. ReadDword offers the query four bytes, so longer data
// fails there with ERROR_MORE_DATA whatever its type. Data that fits but has the wrong type or
// size gets ERROR_CANTREAD from ReadDword itself.
TEST_F(RegistryKeyTest, ReadDwordAcceptsFourByteNumbersOnly) {
  // Lowest byte first: 0x78 | 0x56 << 8 | 0x34 << 16 | 0x12 << 24 is 0x12345678, the value
  // expected below. The big-endian type stores the same bytes and is refused for its type.
  const BYTE four[] = {0x78, 0x56, 0x34, 0x12};
  const BYTE three[] = {1, 2, 3};
  const BYTE eight[] = {1, 2, 3, 4, 5, 6, 7, 8};
  SetRaw(L"dword", REG_DWORD, four, 4);
  SetRaw(L"binary", REG_BINARY, four, 4);
  SetRaw(L"binary3", REG_BINARY, three, 3);
  SetRaw(L"binary8", REG_BINARY, eight, 8);
  SetRaw(L"qword", REG_QWORD, eight, 8);
  SetRaw(L"big_endian", REG_DWORD_BIG_ENDIAN, four, 4);
  SetUnits(L"text4", REG_SZ, Units(L"a\0"));  // four bytes
  SetUnits(L"text", REG_SZ, Units(L"1234\0"));
  // Right type but no data: the query succeeds with size 0, and only the size check refuses it.
  SetRaw(L"empty", REG_DWORD, nullptr, 0);

  struct Case {
    const char16_t* name;
    LONG code;
  };
  const Case cases[] = {
      {u"dword", ERROR_SUCCESS},    {u"binary", ERROR_SUCCESS},
      {u"binary3", ERROR_CANTREAD}, {u"binary8", ERROR_MORE_DATA},
      {u"qword", ERROR_MORE_DATA},  {u"big_endian", ERROR_CANTREAD},
      {u"text4", ERROR_CANTREAD},   {u"text", ERROR_MORE_DATA},
      {u"empty", ERROR_CANTREAD},   {u"missing", ERROR_FILE_NOT_FOUND},
  };
  RegistryKey key = OpenTestKey();
  for (const Case& c : cases) {
    SCOPED_TRACE(Narrow(c.name));
    // A marker that no stored value equals, so that a write to `value` on a failing path shows.
    DWORD value = 0xDEADBEEF;
    EXPECT_EQ(key.ReadDword(c.name, value), c.code);
    EXPECT_EQ(value, c.code == ERROR_SUCCESS ? 0x12345678u : 0xDEADBEEFu);
  }
}

// Covers both sides of the limit for plain and for expanded text. The limit applies to the stored
// units, with their terminator if there is one, and again to the expanded text, which must always
// leave room for a terminator.
TEST_F(RegistryKeyTest, ReadTextTakesPlainAndExpandedTextUpToTheLimit) {
  // Expansion uses the environment of this process, so setting the variables here is enough. The
  // name without a variable stays in the text as written, percent signs included.
  ASSERT_TRUE(::SetEnvironmentVariableW(L"ORVEX_REGISTRY_TEST", L"expanded"));
  ASSERT_TRUE(::SetEnvironmentVariableW(L"ORVEX_REGISTRY_TEST_100",
                                        std::wstring(100, L'h').c_str()));
  // The most units a stored text may have. Plain text of this length is accepted even without a
  // terminator.
  const std::wstring full(1024, L'x');
  // Short enough to be read, long enough once expanded.
  const std::wstring reference = L"%ORVEX_REGISTRY_TEST_100%";
  SetUnits(L"plain", REG_SZ, Units(L"hello\0"));
  SetUnits(L"unterminated", REG_SZ, L"abc");
  SetUnits(L"embedded_nul", REG_SZ, Units(L"ab\0cd\0"));
  SetUnits(L"empty", REG_SZ, L"");
  SetUnits(L"expand", REG_EXPAND_SZ,
           Units(L"%ORVEX_REGISTRY_TEST%\\a %UNSET_ORVEX_NAME%\0"));
  SetUnits(L"full", REG_SZ, full);
  // 1023 units and a NUL fill the 1024 units exactly. In "too_long_terminated" the NUL is unit
  // 1025, so 2050 bytes meet a room of 2048 and the query fails.
  SetUnits(L"full_terminated", REG_SZ, std::wstring(1023, L'x') + L'\0');
  SetUnits(L"too_long", REG_SZ, full + L'x');
  SetUnits(L"too_long_terminated", REG_SZ, full + L'\0');
  SetUnits(L"expand_full", REG_EXPAND_SZ, full);
  SetUnits(L"expand_1023", REG_EXPAND_SZ, std::wstring(1023, L'x'));
  // Stored as 25 + 923 + 1 = 949 units. Expanded it is 100 + 923 = 1023 units, and the terminator
  // makes a count of 1024, which just fits. One more unit in the next value gives 1025 and is
  // refused.
  SetUnits(L"expands_to_1023", REG_EXPAND_SZ,
           reference + std::wstring(923, L'y') + L'\0');
  SetUnits(L"expands_to_1024", REG_EXPAND_SZ,
           reference + std::wstring(924, L'y') + L'\0');
  // Fits easily and is text, but REG_MULTI_SZ is neither of the two accepted types.
  SetUnits(L"multi", REG_MULTI_SZ, Units(L"a\0b\0\0"));
  DWORD number = 7;
  SetRaw(L"number", REG_DWORD, &number, 4);

  struct Case {
    const char16_t* name;
    LONG code;
    std::u16string text;
  };
  const Case cases[] = {
      {u"plain", ERROR_SUCCESS, u"hello"},
      {u"unterminated", ERROR_SUCCESS, u"abc"},
      {u"embedded_nul", ERROR_SUCCESS, u"ab"},
      {u"empty", ERROR_SUCCESS, u""},
      {u"expand", ERROR_SUCCESS, u"expanded\\a %UNSET_ORVEX_NAME%"},
      {u"full", ERROR_SUCCESS, std::u16string(1024, u'x')},
      {u"full_terminated", ERROR_SUCCESS, std::u16string(1023, u'x')},
      {u"too_long", ERROR_MORE_DATA, u""},
      {u"too_long_terminated", ERROR_MORE_DATA, u""},
      // Expansion needs room for its terminator within the 1024 units.
      {u"expand_full", ERROR_MORE_DATA, u""},
      {u"expand_1023", ERROR_SUCCESS, std::u16string(1023, u'x')},
      {u"expands_to_1023", ERROR_SUCCESS,
       std::u16string(100, u'h') + std::u16string(923, u'y')},
      {u"expands_to_1024", ERROR_MORE_DATA, u""},
      {u"multi", ERROR_CANTREAD, u""},
      {u"number", ERROR_CANTREAD, u""},
      {u"missing", ERROR_FILE_NOT_FOUND, u""},
  };
  RegistryKey key = OpenTestKey();
  for (const Case& c : cases) {
    SCOPED_TRACE(Narrow(c.name));
    std::u16string text = u"untouched";
    EXPECT_EQ(key.ReadText(c.name, text), c.code);
    // For failing cases the text in the table is not used; the marker must have survived.
    EXPECT_EQ(text, c.code == ERROR_SUCCESS ? c.text : u"untouched");
  }
}

// A record shorter than the buffer (an odd byte count, no terminator) is
// read as the units it holds and no more, also right after a read that
// filled the buffer: nothing of an earlier value shows through.
TEST_F(RegistryKeyTest, ShortRecordsAfterALongOneHoldOnlyTheirOwnUnits) {
  const std::wstring full(1024, L'x');
  SetUnits(L"full", REG_SZ, full);
  SetUnits(L"expand_full", REG_EXPAND_SZ, std::wstring(1023, L'y'));
  // The units "ab" and the low byte of "c": the last unit is "c".
  SetRaw(L"odd", REG_SZ, L"abc!", 5);
  SetRaw(L"odd_expand", REG_EXPAND_SZ, L"abc!", 5);
  // A single byte is the low half of a unit. The zeros written behind it supply the high half and
  // then the terminator, which gives "a".
  SetRaw(L"one_byte", REG_SZ, L"a!", 1);
  SetUnits(L"unterminated", REG_SZ, L"ab");
  SetUnits(L"unterminated_expand", REG_EXPAND_SZ, L"ab");
  SetUnits(L"empty", REG_SZ, L"");

  struct Case {
    const char16_t* name;
    std::u16string text;
  } const cases[] = {
      {u"odd", u"abc"},
      {u"odd_expand", u"abc"},
      {u"one_byte", u"a"},
      {u"unterminated", u"ab"},
      {u"unterminated_expand", u"ab"},
      {u"empty", u""},
  };
  RegistryKey key = OpenTestKey();
  // Both kinds of long read come first, since an expanded text passes through a second buffer of
  // its own.
  for (const char16_t* before : {u"full", u"expand_full"}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(Narrow(before) + " then " + Narrow(c.name));
      std::u16string long_text;
      std::u16string text = u"untouched";
      // ReadText has its buffers on the stack, so a call right after this one is likely to find
      // the long text's units there. A missing terminator would then let them into the result.
      ASSERT_EQ(key.ReadText(before, long_text), ERROR_SUCCESS);
      ASSERT_EQ(key.ReadText(c.name, text), ERROR_SUCCESS);
      EXPECT_EQ(text, c.text);
    }
  }
}

// Key paths and value names reach the system exactly as given: not
// trimmed, not narrowed, and ending where their view ends, though the text
// behind it names a namesake.
TEST_F(RegistryKeyTest, NamesAreTakenAsGiven) {
  // Each namesake is what a careless step would make of the name: "nx" by reading past the view,
  // "v" by trimming a space of some kind, "Ete" by dropping accents, the single character by
  // cutting the name short. The last pair shares its first surrogate and differs in the second.
  struct Case {
    const wchar_t* name;  // A value, and a sub key of the same name.
    // Another value and sub key beside it. Registry names ignore case, also
    // beyond ASCII, so a namesake differs in more than case.
    const wchar_t* namesake;
  } const cases[] = {
      {L"n", L"nx"},
      {L"v\u00A0", L"v"},
      {L"\u3000v", L"v"},
      {L"v ", L"v"},
      {L"\u00C9t\u00E9", L"Ete"},
      {L"\u65E5\u672C", L"\u65E5"},
      {L"\U0001F600", L"\U0001F601"},
  };
  RegistryKey key = OpenTestKey(KEY_QUERY_VALUE | KEY_SET_VALUE);
  for (const Case& c : cases) {
    const std::wstring name_units(c.name);
    const std::u16string name(name_units.begin(), name_units.end());
    // Narrow would mangle these names, as several go beyond ASCII.
    SCOPED_TRACE(testing::PrintToString(name));
    // Both names as views cut from longer texts.
    const std::u16string longer_name = name + u"x";
    // The unit behind the view is an x, not a NUL. Passing the view's pointer straight to Windows
    // would name "nx" instead of "n".
    const std::u16string_view name_view =
        std::u16string_view(longer_name).substr(0, name.size());
    const std::u16string longer_path = Path(name_units) + u"x";
    const std::u16string_view path_view =
        std::u16string_view(longer_path).substr(0, longer_path.size() - 1);

    DWORD two = 2;
    // The namesake holds 2 and the name gets 1, so a read that strays to the namesake shows in the
    // number.
    SetRaw(c.namesake, REG_DWORD, &two, 4);
    ASSERT_EQ(key.WriteDword(name_view, 1), ERROR_SUCCESS);
    DWORD value = 0;
    EXPECT_EQ(key.ReadDword(name_view, value), ERROR_SUCCESS);
    EXPECT_EQ(value, 1u);
    // Looks for the exact name through the fixture's handle. If writing and reading altered the
    // name in the same way, the checks above would still pass.
    ASSERT_EQ(
        ::RegQueryValueExW(key_, c.name, nullptr, nullptr, nullptr, nullptr),
        ERROR_SUCCESS);
    // Replaces the numbers under both names with texts, to put ReadText through the same check.
    SetUnits(c.name, REG_SZ, Units(L"own\0"));
    SetUnits(c.namesake, REG_SZ, Units(L"namesake\0"));
    std::u16string text;
    EXPECT_EQ(key.ReadText(name_view, text), ERROR_SUCCESS);
    EXPECT_EQ(text, u"own");

    // The namesake key holds a value that the key of the name lacks.
    HKEY namesake_key = nullptr;
    // From here the namesake exists as a key but the name does not. The two refusals below must
    // come before the call with KEY_SET_VALUE, which creates the key.
    ASSERT_EQ(::RegCreateKeyExW(key_, c.namesake, 0, nullptr, 0, KEY_SET_VALUE,
                                nullptr, &namesake_key, nullptr),
              ERROR_SUCCESS);
    ASSERT_EQ(::RegSetValueExW(namesake_key, L"in", 0, REG_DWORD,
                               reinterpret_cast<const BYTE*>(&two), 4),
              ERROR_SUCCESS);
    ::RegCloseKey(namesake_key);
    RegistryKey missing;
    EXPECT_EQ(missing.Open(HKEY_CURRENT_USER, path_view, KEY_QUERY_VALUE),
              ERROR_FILE_NOT_FOUND);
    EXPECT_FALSE(
        RegistryKey::OpenOrCreate(HKEY_CURRENT_USER, path_view, KEY_QUERY_VALUE)
            .IsValid());
    EXPECT_TRUE(
        RegistryKey::OpenOrCreate(HKEY_CURRENT_USER, path_view, KEY_SET_VALUE)
            .IsValid());
    // Confirms with the uncut name that the key was created under it, not under an altered one.
    EXPECT_TRUE(SubKeyExists(c.name));
    RegistryKey sub;
    ASSERT_EQ(sub.Open(HKEY_CURRENT_USER, path_view, KEY_QUERY_VALUE),
              ERROR_SUCCESS);
    // Only the namesake key holds "in", so finding it here would mean that the path led to the
    // wrong key.
    EXPECT_EQ(sub.ReadDword(u"in", value), ERROR_FILE_NOT_FOUND);

    ::RegDeleteValueW(key_, c.name);
    ::RegDeleteValueW(key_, c.namesake);
    ::RegDeleteTreeW(key_, c.name);
    ::RegDeleteTreeW(key_, c.namesake);
  }
}

TEST_F(RegistryKeyTest, WriteDwordStoresFourLittleEndianBytes) {
  RegistryKey key =
      RegistryKey::OpenOrCreate(HKEY_CURRENT_USER, Path(), KEY_SET_VALUE);
  ASSERT_TRUE(key.IsValid());
  // 0x01020304 has four different bytes, so any wrong order shows: it must be stored as 04 03 02
  // 01.
  for (DWORD value : {0u, 1u, 2u, 0x01020304u, 0xFFFFFFFFu}) {
    ASSERT_EQ(key.WriteDword(u"PWALauncherResult", value), ERROR_SUCCESS);
    // Larger than needed, so that a record of up to 8 bytes is still read and fails the size check
    // with its real size.
    BYTE bytes[8] = {};
    DWORD size = sizeof(bytes);
    DWORD type = REG_NONE;
    ASSERT_EQ(::RegQueryValueExW(key_, L"PWALauncherResult", nullptr, &type,
                                 bytes, &size),
              ERROR_SUCCESS);
    EXPECT_EQ(type, static_cast<DWORD>(REG_DWORD));
    ASSERT_EQ(size, 4u);
    // The last byte is cast before the shift: bytes promote to int, and 0xFF << 24 does not fit a
    // 32-bit int.
    EXPECT_EQ(bytes[0] | bytes[1] << 8 | bytes[2] << 16 |
                  static_cast<DWORD>(bytes[3]) << 24,
              value);
  }

  // The access rights of the handle are the system's to enforce.
  RegistryKey read_only = OpenTestKey(KEY_QUERY_VALUE);
  // The handle was opened without KEY_SET_VALUE. WriteDword does not check rights itself and
  // returns the system's code.
  EXPECT_EQ(read_only.WriteDword(u"PWALauncherResult", 9), ERROR_ACCESS_DENIED);
}

// Compares with ERROR_SUCCESS only, so that the test does not depend on which error the system
// picks for an object without a key.
TEST_F(RegistryKeyTest, EmptyObjectFailsEveryAccess) {
  RegistryKey key;
  EXPECT_NE(key.WriteDword(u"written", 5), ERROR_SUCCESS);
  EXPECT_FALSE(key.IsValid());
  // The failed write must not have landed in the fixture's key either.
  EXPECT_EQ(
      ::RegQueryValueExW(key_, L"written", nullptr, nullptr, nullptr, nullptr),
      ERROR_FILE_NOT_FOUND);
  DWORD value = 3;
  std::u16string text = u"kept";
  EXPECT_NE(key.ReadDword(u"written", value), ERROR_SUCCESS);
  EXPECT_NE(key.ReadText(u"written", text), ERROR_SUCCESS);
  EXPECT_EQ(value, 3u);
  EXPECT_EQ(text, u"kept");
}

TEST_F(RegistryKeyTest, CloseReleasesTheKeyOnce) {
  RegistryKey key = OpenTestKey(KEY_QUERY_VALUE | KEY_WOW64_32KEY);
  // Kept to probe the handle after Close, when the object no longer gives it out.
  const HKEY held = key.Get();
  ASSERT_NE(held, nullptr);
  key.Close();
  EXPECT_FALSE(key.IsValid());
  EXPECT_EQ(key.view_flags(), 0u);
  EXPECT_EQ(::RegQueryValueExW(held, L"x", nullptr, nullptr, nullptr, nullptr),
            ERROR_INVALID_HANDLE);
  // A second Close must return early. Handle values get reused, so closing one twice could close a
  // key that belongs to someone else.
  key.Close();
  EXPECT_FALSE(key.IsValid());

  // Moving hands the key over; the source neither holds nor closes it.
  RegistryKey source = OpenTestKey(KEY_QUERY_VALUE | KEY_WOW64_64KEY);
  const HKEY moved_key = source.Get();
  RegistryKey target(std::move(source));
  EXPECT_FALSE(source.IsValid());  // NOLINT(bugprone-use-after-move)
  EXPECT_EQ(source.view_flags(), 0u);
  EXPECT_EQ(target.Get(), moved_key);
  EXPECT_EQ(target.view_flags(), static_cast<REGSAM>(KEY_WOW64_64KEY));
  // Must do nothing. If the source still closed the handle, the read through `target` below would
  // fail.
  source.Close();
  DWORD one = 1;
  SetRaw(L"n", REG_DWORD, &one, 4);
  DWORD value = 0;
  EXPECT_EQ(target.ReadDword(u"n", value), ERROR_SUCCESS);
  { RegistryKey scoped = std::move(target); }
  // The handle went from `target` to `scoped`, whose destructor closed it at the end of the block.
  EXPECT_EQ(
      ::RegQueryValueExW(moved_key, L"n", nullptr, nullptr, nullptr, nullptr),
      ERROR_INVALID_HANDLE);
}

// The query's buffer ends right before a page that cannot be read, and every
// unit of it holds kGuard before each read: a read past the stored units
// shows as a kGuard in the text, a read past the buffer ends the test. Both
// bytes of kGuard are set, so that clearing one of them does not make it a
// terminator.
class GuardedTextBuffer {
 public:
  // The longest text plus the four zero bytes that ReadRegistryText writes behind the data. After
  // 2048 bytes of data these are bytes 2048 to 2051, the last of 1026 units.
  static constexpr size_t kUnits = RegistryKey::kMaxTextLength + 2;
  static constexpr wchar_t kGuard = 0x5A5A;

  GuardedTextBuffer() {
    // Commits two adjacent pages: the buffer lies at the end of the first, and the second loses
    // all access.
    pages_ = static_cast<char*>(::VirtualAlloc(
        nullptr, 2 * kPage, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE));
    // VirtualProtect fails without a place to store the old protection, even if nobody reads it.
    DWORD old_protection = 0;
    if (pages_) {
      ::VirtualProtect(pages_ + kPage, kPage, PAGE_NOACCESS, &old_protection);
    }
  }
  // A copy would release the same pages a second time.
  GuardedTextBuffer(const GuardedTextBuffer&) = delete;
  GuardedTextBuffer& operator=(const GuardedTextBuffer&) = delete;
  ~GuardedTextBuffer() {
    // MEM_RELEASE takes the address of the whole reservation and a size of 0.
    if (pages_) ::VirtualFree(pages_, 0, MEM_RELEASE);
  }

  bool IsValid() const { return pages_ != nullptr; }
  // Needs IsValid() to be true. Refills every unit on each call, so that neither the text nor the
  // zeros of the read before can stand in for a terminator.
  wchar_t* Fill() {
    // Counts back from the page boundary: 4096 - 1026 * 2 = 2044, so the first byte past the
    // buffer is the first byte of the unreadable page.
    wchar_t* units =
        reinterpret_cast<wchar_t*>(pages_ + kPage - kUnits * sizeof(wchar_t));
    std::fill(units, units + kUnits, kGuard);
    return units;
  }

 private:
  // Protection works on whole pages, and Windows pages have 4096 bytes on x86, x64 and ARM64.
  static constexpr size_t kPage = 4096;
  char* pages_ = nullptr;
};

TEST_F(RegistryKeyTest, TextsAtTheBufferEdgeAreReadWithinTheirUnits) {
  ASSERT_TRUE(::SetEnvironmentVariableW(L"ORVEX_S", L"s"));
  const std::wstring full(1024, L'x');
  // The whole buffer, unterminated, 120 units once expanded.
  std::wstring shrinking;
  // Each reference has 9 units and becomes one: 113 * 9 + 7 = 1024 stored units shrink to 113 + 7
  // = 120. The source fills all the room of the query, so the expansion stops only at the
  // terminator added behind it.
  for (int i = 0; i < 113; ++i) shrinking += L"%ORVEX_S%";
  shrinking += std::wstring(7, L'x');
  ASSERT_EQ(shrinking.size(), 1024u);
  SetUnits(L"expand_full_shrinks", REG_EXPAND_SZ, shrinking);
  const std::wstring multi = std::wstring(1022, L'm') + Units(L"\0\0");
  SetUnits(L"full", REG_SZ, full);
  SetUnits(L"full_terminated", REG_SZ, std::wstring(1023, L'x') + L'\0');
  SetUnits(L"expand_full", REG_EXPAND_SZ, full);
  SetUnits(L"expand_1023", REG_EXPAND_SZ, std::wstring(1023, L'x'));
  SetUnits(L"expand_1023_terminated", REG_EXPAND_SZ,
           std::wstring(1023, L'x') + L'\0');
  // The query accepts both multi texts, as they have exactly 1024 units; the refusal comes from
  // the type check.
  SetUnits(L"multi_full", REG_MULTI_SZ, multi);
  SetUnits(L"multi_unterminated", REG_MULTI_SZ, full);
  SetUnits(L"short", REG_SZ, L"ab");
  SetUnits(L"short_expand", REG_EXPAND_SZ, L"ab");
  SetRaw(L"odd", REG_SZ, L"abc!", 5);
  SetRaw(L"odd_expand", REG_EXPAND_SZ, L"abc!", 5);
  SetUnits(L"empty_expand", REG_EXPAND_SZ, L"");

  struct Case {
    const wchar_t* name;
    LONG code;
    std::u16string text;
  } const cases[] = {
      {L"full", ERROR_SUCCESS, std::u16string(1024, u'x')},
      {L"full_terminated", ERROR_SUCCESS, std::u16string(1023, u'x')},
      {L"expand_full", ERROR_MORE_DATA, u""},
      {L"expand_full_shrinks", ERROR_SUCCESS,
       std::u16string(113, u's') + std::u16string(7, u'x')},
      {L"expand_1023", ERROR_SUCCESS, std::u16string(1023, u'x')},
      {L"expand_1023_terminated", ERROR_SUCCESS, std::u16string(1023, u'x')},
      {L"multi_full", ERROR_CANTREAD, u""},
      {L"multi_unterminated", ERROR_CANTREAD, u""},
      {L"short", ERROR_SUCCESS, u"ab"},
      {L"short_expand", ERROR_SUCCESS, u"ab"},
      {L"odd", ERROR_SUCCESS, u"abc"},
      {L"odd_expand", ERROR_SUCCESS, u"abc"},
      {L"empty_expand", ERROR_SUCCESS, u""},
  };
  GuardedTextBuffer buffer;
  ASSERT_TRUE(buffer.IsValid());
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name, c.name + ::wcslen(c.name)));
    std::u16string text = u"untouched";
    // Fill() runs anew for each case as the argument is evaluated. The fixture's raw handle serves
    // as the key, so no RegistryKey is involved.
    EXPECT_EQ(internal::ReadRegistryText(key_, c.name, buffer.Fill(),
                                         &::ExpandEnvironmentStringsW, text),
              c.code);
    EXPECT_EQ(text, c.code == ERROR_SUCCESS ? c.text : u"untouched");
  }
}

// Stand-ins for the expansion: each writes what its case asks, counts as
// the system would, and records the room it was given.
DWORD g_expand_room = 0;
// Leaves a mark in the buffer before failing, which would show if the text were taken despite the
// count of 0.
DWORD WINAPI FailWithError(LPCWSTR, LPWSTR destination, DWORD size) {
  g_expand_room = size;
  destination[0] = L'?';
  ::SetLastError(ERROR_NOT_ENOUGH_MEMORY);
  return 0;
}
// Clears the last error, so the failure can be told from the count of 0 alone.
DWORD WINAPI FailSilently(LPCWSTR, LPWSTR, DWORD size) {
  g_expand_room = size;
  ::SetLastError(ERROR_SUCCESS);
  return 0;
}
DWORD WINAPI AskForMore(LPCWSTR, LPWSTR destination, DWORD size) {
  g_expand_room = size;
  destination[0] = L'?';
  // The smallest count that means the text did not fit: 1025 for a room of 1024.
  return size + 1;
}
// Fills all the room, terminator last, and counts it.
DWORD WINAPI FillTheRoom(LPCWSTR, LPWSTR destination, DWORD size) {
  g_expand_room = size;
  std::fill(destination, destination + size - 1, L'e');
  destination[size - 1] = L'\0';
  // The largest count that is accepted. It includes the terminator, so the text has one unit less.
  return size;
}
// Counts its terminator but writes none: the text ends at the count.
DWORD WINAPI CountWithoutTerminator(LPCWSTR, LPWSTR destination, DWORD size) {
  g_expand_room = size;
  // Leaves no NUL anywhere in the room. With a count of 3 the reader may look at 3 - 1 = 2 units,
  // hence "ee"; a search for a terminator would run out of the buffer.
  std::fill(destination, destination + size, L'e');
  return 3;
}

TEST_F(RegistryKeyTest, AFailedExpansionIsAFailureAndChangesNothing) {
  // The type makes the reader call the expansion; the content does not matter, as the replacements
  // ignore their source.
  SetUnits(L"expand", REG_EXPAND_SZ, Units(L"%PATH%\0"));
  struct Case {
    const char* name;
    internal::ExpandFunction expand;
    LONG code;
    std::u16string text;
  } const cases[] = {
      {"fails with an error", &FailWithError, ERROR_MORE_DATA, u""},
      {"fails without one", &FailSilently, ERROR_MORE_DATA, u""},
      {"asks for more room", &AskForMore, ERROR_MORE_DATA, u""},
      {"fills the room", &FillTheRoom, ERROR_SUCCESS,
       std::u16string(RegistryKey::kMaxTextLength - 1, u'e')},
      {"writes no terminator", &CountWithoutTerminator, ERROR_SUCCESS, u"ee"},
  };
  wchar_t raw[GuardedTextBuffer::kUnits];
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Reset for each case, so that a room recorded by the case before cannot satisfy the check
    // below when the expansion is not called.
    g_expand_room = 0;
    std::u16string text = u"untouched";
    EXPECT_EQ(internal::ReadRegistryText(key_, L"expand", raw, c.expand, text),
              c.code);
    EXPECT_EQ(text, c.code == ERROR_SUCCESS ? c.text : u"untouched");
    // The room must be given in wide characters, not bytes, and must not exceed the buffer that
    // receives the expansion.
    EXPECT_EQ(g_expand_room, RegistryKey::kMaxTextLength);
  }
}

}  // namespace
}  // namespace base
