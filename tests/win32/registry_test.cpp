// The registry functions under a scratch key, HKEY_CURRENT_USER\Software\ShuffloTest.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/registry.h"
#include "test_support.h"

namespace {

using platform::RegistryKey;

// SetUp and TearDown delete this key with its whole tree. Query and KeyExists take paths relative
// to HKEY_CURRENT_USER, so the tests name it from here.
constexpr wchar_t kScratch[] = L"Software\\ShuffloTest";

class RegistryTest : public ::testing::Test {
 protected:
  // Deleting before each test as well as after clears whatever an interrupted run left behind, so
  // anything found under the key comes from the current test.
  void SetUp() override { ::RegDeleteTreeW(HKEY_CURRENT_USER, kScratch); }
  void TearDown() override { ::RegDeleteTreeW(HKEY_CURRENT_USER, kScratch); }

  static RegistryKey User() {
    return platform::RegistryRootKey(platform::RegistryRoot::CurrentUser);
  }

  // Any failure to open for reading, not only a missing key, counts as absent. The key is closed
  // at once.
  static bool KeyExists(const std::wstring& subkey) {
    HKEY key = nullptr;
    if (::RegOpenKeyExW(HKEY_CURRENT_USER, subkey.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS)
      return false;
    ::RegCloseKey(key);
    return true;
  }

  // The stored value as the system reports it: type, size in bytes and the bytes.
  struct Stored {
    bool found = false;
    DWORD type = 0;
    std::vector<BYTE> bytes;
  };
  // Makes two calls: the first, with no buffer, only learns the size in bytes, and the second
  // fills a buffer of that size. RRF_NOEXPAND returns expandable text as stored, and found stays
  // false if either call fails.
  static Stored Query(const std::wstring& subkey, const std::wstring& name) {
    Stored stored;
    DWORD size = 0;
    if (::RegGetValueW(HKEY_CURRENT_USER, subkey.c_str(), name.c_str(), RRF_RT_ANY | RRF_NOEXPAND,
                       &stored.type, nullptr, &size) != ERROR_SUCCESS)
      return stored;
    stored.bytes.resize(size);
    stored.found =
        ::RegGetValueW(HKEY_CURRENT_USER, subkey.c_str(), name.c_str(), RRF_RT_ANY | RRF_NOEXPAND,
                       &stored.type, stored.bytes.data(), &size) == ERROR_SUCCESS;
    // Trims the buffer to the size the second call reports.
    stored.bytes.resize(size);
    return stored;
  }

  // Writes text the way the registry module does: with its terminating zero character.
  static long SetText(RegistryKey key, const std::u16string& name, const std::u16string& text) {
    // The size in bytes counts the terminator at two bytes per UTF-16 unit, so "abc" gives (3+1)*2
    // = 8 and the empty text gives 2.
    const auto size = static_cast<std::uint32_t>((text.size() + 1) * 2);
    return platform::RegistrySetValue(key, name, platform::RegistryTypeString, text.c_str(), size);
  }
};

// Each RegistryRoot value must map to the matching predefined handle, compared as a RegistryKey.
TEST_F(RegistryTest, RootKeysAreThePredefinedKeys) {
  using platform::RegistryRoot;
  EXPECT_EQ(platform::RegistryRootKey(RegistryRoot::ClassesRoot),
            reinterpret_cast<RegistryKey>(HKEY_CLASSES_ROOT));
  EXPECT_EQ(platform::RegistryRootKey(RegistryRoot::CurrentUser),
            reinterpret_cast<RegistryKey>(HKEY_CURRENT_USER));
  EXPECT_EQ(platform::RegistryRootKey(RegistryRoot::LocalMachine),
            reinterpret_cast<RegistryKey>(HKEY_LOCAL_MACHINE));
  EXPECT_EQ(platform::RegistryRootKey(RegistryRoot::Users),
            reinterpret_cast<RegistryKey>(HKEY_USERS));
  EXPECT_EQ(platform::RegistryRootKey(RegistryRoot::CurrentConfig),
            reinterpret_cast<RegistryKey>(HKEY_CURRENT_CONFIG));
}

TEST_F(RegistryTest, CreateMakesEveryMissingKeyAndOpensAnExistingOne) {
  // The key starts at 0 so the check below shows that create filled it. Neither A nor B exists
  // yet, so create must make every level of the path.
  RegistryKey key = 0;
  ASSERT_EQ(platform::RegistryCreateKey(User(), u"Software\\ShuffloTest\\A\\B\\RunOnce", &key), 0);
  EXPECT_NE(key, 0u);
  EXPECT_EQ(platform::RegistryCloseKey(key), 0);
  EXPECT_TRUE(KeyExists(L"Software\\ShuffloTest\\A\\B\\RunOnce"));

  RegistryKey again = 0;
  EXPECT_EQ(platform::RegistryCreateKey(User(), u"Software\\ShuffloTest\\A\\B\\RunOnce", &again), 0)
      << "an existing key opens";
  EXPECT_EQ(platform::RegistryCloseKey(again), 0);
}

TEST_F(RegistryTest, OpenFindsOnlyExistingKeysAndCreatesNothing) {
  // The key starts at a nonzero value so the test can see a failed open reset it to 0.
  RegistryKey key = 12345;
  EXPECT_EQ(platform::RegistryOpenKey(User(), u"Software\\ShuffloTest\\Missing", &key),
            ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(key, 0u) << "a failed open hands back no key";
  EXPECT_FALSE(KeyExists(L"Software\\ShuffloTest\\Missing"));

  RegistryKey created = 0;
  ASSERT_EQ(platform::RegistryCreateKey(User(), u"Software\\ShuffloTest\\There", &created), 0);
  platform::RegistryCloseKey(created);
  ASSERT_EQ(platform::RegistryOpenKey(User(), u"software\\shuffloTEST\\there", &key), 0)
      << "key names match in any case";
  platform::RegistryCloseKey(key);
}

TEST_F(RegistryTest, TextValuesAreStoredWithTheirTerminatorAndReplaced) {
  RegistryKey key = 0;
  ASSERT_EQ(platform::RegistryCreateKey(User(), u"Software\\ShuffloTest", &key), 0);
  // Each expected size is characters plus terminator, times two. The long path has 36 characters,
  // giving 74; the last row has 15 UTF-16 units, giving 32.
  struct Row {
    std::u16string text;
    DWORD bytes;
  } rows[] = {
      {u"abc", 8},
      {u"", 2},
      {u"Z:\\Program Files\\Shufflo\\shufflo.exe", 74},
      {u"C:\\M\u00FCsik\\\u97F3\u697D.exe", 32},
  };
  // Every row writes the same value name, so each pass also checks that the earlier value was
  // replaced.
  for (const Row& row : rows) {
    ASSERT_EQ(SetText(key, u"Shufflo", row.text), 0) << Narrow(row.text);
    const Stored stored = Query(kScratch, L"Shufflo");
    ASSERT_TRUE(stored.found) << Narrow(row.text);
    EXPECT_EQ(stored.type, static_cast<DWORD>(REG_SZ)) << Narrow(row.text);
    EXPECT_EQ(stored.bytes.size(), row.bytes) << Narrow(row.text);
    // Halving the byte count gives UTF-16 units with the terminator kept, hence the comparison
    // with row.text + u'\0'.
    std::u16string back(reinterpret_cast<const char16_t*>(stored.bytes.data()),
                        stored.bytes.size() / 2);
    EXPECT_EQ(back, row.text + u'\0') << "each write replaces the value";
  }
  platform::RegistryCloseKey(key);
}

TEST_F(RegistryTest, DeleteRemovesAValueAndFailsWhenThereIsNone) {
  RegistryKey key = 0;
  ASSERT_EQ(platform::RegistryCreateKey(User(), u"Software\\ShuffloTest", &key), 0);
  ASSERT_EQ(SetText(key, u"Shufflo", u"x"), 0);
  EXPECT_EQ(platform::RegistryDeleteValue(key, u"Shufflo"), 0);
  EXPECT_FALSE(Query(kScratch, L"Shufflo").found);
  // Once the value is deleted, a second delete fails the same way as a name that was never
  // written.
  EXPECT_EQ(platform::RegistryDeleteValue(key, u"Shufflo"), ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(platform::RegistryDeleteValue(key, u"NeverThere"), ERROR_FILE_NOT_FOUND);
  platform::RegistryCloseKey(key);
}

// Connects using this computer's own name, without leading backslashes. A key created through the
// connected root is then found through the local HKEY_CURRENT_USER, so both reach the same place.
TEST_F(RegistryTest, ConnectReachesThisComputerByNameAndRefusesAnUnknownOne) {
  wchar_t name[MAX_COMPUTERNAME_LENGTH + 1] = {};
  DWORD length = MAX_COMPUTERNAME_LENGTH + 1;
  ASSERT_TRUE(::GetComputerNameW(name, &length));

  RegistryKey remoteUser = 0;
  ASSERT_EQ(platform::RegistryConnect(U16(name), User(), &remoteUser), 0);
  ASSERT_NE(remoteUser, 0u);
  RegistryKey key = 0;
  ASSERT_EQ(platform::RegistryCreateKey(remoteUser, u"Software\\ShuffloTest\\Remote", &key), 0);
  platform::RegistryCloseKey(key);
  platform::RegistryCloseKey(remoteUser);
  EXPECT_TRUE(KeyExists(L"Software\\ShuffloTest\\Remote"));

  // The key starts nonzero so the test can see that a refused connection hands back 0.
  RegistryKey none = 12345;
  EXPECT_NE(platform::RegistryConnect(u"\\\\no-such-computer-here", User(), &none), 0);
  EXPECT_EQ(none, 0u);
}

// This is a plain test with no fixture and no registry access: it joins the key path and value
// name with a single backslash, including for non-ASCII names.
TEST(RegistryValuePlace, IsWhereRegeditShowsTheValue) {
  struct Row {
    std::u16string keyPath, name, expected;
  } rows[] = {
      {u"HKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\CurrentVersion\\Run", u"Shufflo",
       u"HKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\CurrentVersion\\Run\\Shufflo"},
      {u"HKEY_LOCAL_MACHINE\\Software\\M\u00FCsik", u"\u97F3\u697D",
       u"HKEY_LOCAL_MACHINE\\Software\\M\u00FCsik\\\u97F3\u697D"},
  };
  for (const Row& row : rows)
    EXPECT_EQ(platform::RegistryValuePlace(row.keyPath, row.name), row.expected)
        << Narrow(row.keyPath) << " " << Narrow(row.name);
}

}  // namespace
