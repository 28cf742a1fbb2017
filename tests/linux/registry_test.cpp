// The registry store of the Linux backend and the Run key's autostart entries.
#include <gtest/gtest.h>

#include <string>

#include "platform/linux/desktop_entry.h"
#include "platform/linux/registry_store.h"
#include "platform/registry.h"
#include "temp_folder.h"

namespace {

using linux_test::Exists;
using linux_test::ReadFile;
using linux_test::Shown;
using linux_test::TempFolder;
using platform::RegistryKey;
using platform::RegistryRoot;

constexpr char16_t kRun[] = u"Software\\Microsoft\\Windows\\CurrentVersion\\Run";

class RegistryTest : public testing::Test {
 protected:
  void SetUp() override { setenv("XDG_CONFIG_HOME", folder_.path().c_str(), 1); }

  static RegistryKey User() { return platform::RegistryRootKey(RegistryRoot::CurrentUser); }

  static long SetText(RegistryKey key, const std::u16string& name, const std::u16string& text) {
    return platform::RegistrySetValue(key, name, platform::RegistryTypeString, text.c_str(),
                                      static_cast<std::uint32_t>((text.size() + 1) * 2));
  }

  TempFolder folder_;
};

TEST_F(RegistryTest, CreatedKeysOpenLaterWithoutRegardToCase) {
  RegistryKey key = 0;
  ASSERT_EQ(platform::RegistryCreateKey(User(), u"Software\\Shufflo Test\\Deep", &key), 0);
  EXPECT_EQ(SetText(key, u"Name", u"abc"), 0);
  EXPECT_EQ(platform::RegistryCloseKey(key), 0);

  RegistryKey parent = 0;
  ASSERT_EQ(platform::RegistryOpenKey(User(), u"software\\SHUFFLO TEST", &parent), 0);
  RegistryKey child = 0;
  EXPECT_EQ(platform::RegistryOpenKey(parent, u"deep", &child), 0);
  EXPECT_EQ(platform::RegistryDeleteValue(child, u"NAME"), 0);
  EXPECT_EQ(platform::RegistryDeleteValue(child, u"Name"), 2);
  EXPECT_EQ(platform::RegistryCloseKey(child), 0);
  EXPECT_EQ(platform::RegistryCloseKey(parent), 0);
  EXPECT_TRUE(Exists(folder_ / "Shufflo/registry"));
}

TEST_F(RegistryTest, ErrorsAreTheWindowsCodes) {
  RegistryKey key = 0;
  EXPECT_EQ(platform::RegistryOpenKey(User(), u"Software\\Missing", &key), 2)
      << "open of a missing key";
  EXPECT_EQ(platform::RegistryCreateKey(User(), u"\\Software\\Lead", &key), 161)
      << "leading backslash";
  EXPECT_EQ(platform::RegistryCreateKey(User(), u"Software\\\\Twice", &key), 161) << "empty part";
  EXPECT_EQ(platform::RegistryCreateKey(0x1234, u"Software", &key), 6) << "unknown parent";
  EXPECT_EQ(platform::RegistryCloseKey(0x1234), 6) << "close of an unknown key";
  EXPECT_EQ(platform::RegistryCreateKey(platform::RegistryRootKey(RegistryRoot::LocalMachine),
                                        u"Software\\X", &key),
            5)
      << "machine-wide key";
  EXPECT_EQ(platform::RegistryConnect(u"\\\\server", User(), &key), 53) << "another computer";
  EXPECT_EQ(platform::RegistryConnect(u".", User(), &key), 0) << "this computer";
  EXPECT_EQ(key, User());

  ASSERT_EQ(platform::RegistryCreateKey(User(), u"Software\\Shufflo Test", &key), 0);
  EXPECT_EQ(platform::RegistryDeleteValue(key, u"Never"), 2) << "delete of a missing value";
  EXPECT_EQ(platform::RegistryCloseKey(key), 0);
  EXPECT_EQ(SetText(key, u"Name", u"x"), 6) << "use after close";
}

TEST_F(RegistryTest, StoreKeepsNamesAndBytesThroughItsFile) {
  platform::linux_backend::RegistryStore store;
  auto& key = store.Ensure(u"HKEY_CURRENT_USER\\Software\\A b%c\u00E9");
  key.values.push_back({u"", 1, std::string("\0\0", 2)});
  key.values.push_back({u"two words %20", 3, std::string("\x00\xFF\n ", 4)});
  store.Ensure(u"HKEY_CURRENT_USER\\Empty");

  const std::string text = platform::linux_backend::SerializeStore(store);
  auto back = platform::linux_backend::ParseStore(text);
  ASSERT_EQ(back.keys.size(), 2u) << Shown(text);
  ASSERT_NE(back.Find(u"hkey_current_user\\software\\a B%C\u00C9"), nullptr);
  const auto& values = back.keys[0].values;
  ASSERT_EQ(values.size(), 2u) << Shown(text);
  EXPECT_EQ(values[0].name, u"");
  EXPECT_EQ(values[0].data, std::string("\0\0", 2));
  EXPECT_EQ(values[1].name, u"two words %20");
  EXPECT_EQ(values[1].type, 3u);
  EXPECT_EQ(values[1].data, std::string("\x00\xFF\n ", 4));
  EXPECT_TRUE(back.keys[1].values.empty());
}

TEST(DesktopEntry, ExecArgumentsAreQuotedAndEscaped) {
  struct Case {
    std::string argument;
    std::string expected;  // as it stands in the file after "Exec="
  } cases[] = {
      {"/usr/bin/shufflo", "\"/usr/bin/shufflo\""},
      {"/opt/my apps/shufflo", "\"/opt/my apps/shufflo\""},
      {"/a\"b", "\"/a\\\\\"b\""},  // quote escaped, then that backslash doubled
      {"/a$HOME`x`", "\"/a\\\\$HOME\\\\`x\\\\`\""},
      {"/back\\slash", "\"/back\\\\\\\\slash\""},
      {"/100%/x", "\"/100%%/x\""},
      {"/tab\there", "\"/tab\\there\""},
  };
  for (const Case& row : cases) {
    const std::string got = platform::linux_backend::ExecArgument(row.argument);
    EXPECT_EQ(got, row.expected) << "argument " << Shown(row.argument) << " gave " << Shown(got);
  }
}

TEST_F(RegistryTest, RunValueIsAnAutostartEntry) {
  RegistryKey key = 0;
  // The program's key path, spelled in another case, created as the core does.
  ASSERT_EQ(platform::RegistryCreateKey(User(),
                                        u"software\\microsoft\\windows\\currentversion\\RUN", &key),
            0);
  ASSERT_EQ(SetText(key, u"Shufflo", u"/opt/My Apps/shufflo"), 0);
  const std::string entry = folder_ / "autostart/Shufflo.desktop";
  EXPECT_EQ(ReadFile(entry),
            "[Desktop Entry]\nType=Application\nName=Shufflo\nExec=\"/opt/My "
            "Apps/shufflo\"\nTerminal=false\n");

  ASSERT_EQ(SetText(key, u"Shufflo", u"/usr/bin/shufflo"), 0)
      << "a second write replaces the first";
  EXPECT_NE(ReadFile(entry).find("Exec=\"/usr/bin/shufflo\"\n"), std::string::npos)
      << ReadFile(entry);
  EXPECT_EQ(linux_test::Names(folder_ / "autostart"), std::vector<std::string>{"Shufflo.desktop"});

  EXPECT_EQ(platform::RegistryDeleteValue(key, u"Shufflo"), 0);
  EXPECT_FALSE(Exists(entry));
  EXPECT_EQ(platform::RegistryDeleteValue(key, u"Shufflo"), 2);
  EXPECT_EQ(SetText(key, u"a/b", u"/x"), 87) << "a name that cannot be a file name";
  EXPECT_EQ(platform::RegistryCloseKey(key), 0);
}

TEST_F(RegistryTest, RunKeyOpensOnAFreshSystemAndOnlyItsOwnPathIsSpecial) {
  RegistryKey run = 0;
  ASSERT_EQ(platform::RegistryOpenKey(User(), kRun, &run), 0) << "the Run key always exists";
  EXPECT_EQ(platform::RegistryDeleteValue(run, u"Shufflo"), 2);
  EXPECT_EQ(platform::RegistryCloseKey(run), 0);

  RegistryKey once = 0;
  ASSERT_EQ(platform::RegistryCreateKey(User(), std::u16string(kRun) + u"Once", &once), 0);
  EXPECT_EQ(SetText(once, u"Shufflo", u"/usr/bin/shufflo"), 0);
  EXPECT_FALSE(Exists(folder_ / "autostart/Shufflo.desktop")) << "RunOnce is no autostart folder";
  EXPECT_EQ(platform::RegistryDeleteValue(once, u"Shufflo"), 0);
  EXPECT_EQ(platform::RegistryCloseKey(once), 0);
}

}  // namespace
