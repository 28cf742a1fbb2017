// The registry of the Linux backend: keys in memory for the run, and the Run key's
// autostart entries, the only thing it writes.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <ctime>
#include <string>

#include "platform/linux/desktop_entry.h"
#include "platform/posix/native_text.h"
#include "platform/registry.h"
#include "settings/autostart.h"
#include "temp_folder.h"

namespace {

using linux_test::Exists;
using linux_test::ReadFile;
using linux_test::TempFolder;
using platform::RegistryKey;
using platform::RegistryRoot;

// The per-user Run key path. Its values map to autostart entries, and it is matched in any case,
// as RunValueIsAnAutostartEntry shows.
constexpr char16_t kRun[] = u"Software\\Microsoft\\Windows\\CurrentVersion\\Run";

// XDG_CONFIG_HOME points at a temporary folder, so autostart entries land under it. Any file the
// registry wrote would show up in Names.
class RegistryTest : public testing::Test {
 protected:
  void SetUp() override { setenv("XDG_CONFIG_HOME", folder_.path().c_str(), 1); }

  // The handle of the per-user root that every path in these tests starts from.
  static RegistryKey User() { return platform::RegistryRootKey(RegistryRoot::CurrentUser); }

  // The size is in bytes and includes the terminator, two bytes per char16_t. For example, "abc"
  // gives (3 + 1) * 2 = 8.
  static long SetText(RegistryKey key, const std::u16string& name, const std::u16string& text) {
    return platform::RegistrySetValue(key, name, platform::RegistryTypeString, text.c_str(),
                                      static_cast<std::uint32_t>((text.size() + 1) * 2));
  }

  TempFolder folder_;
};

// Path parts and value names match in any case. 0 is success, and a second delete of the same
// value returns 2. Nothing appears in the folder.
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
  EXPECT_TRUE(linux_test::Names(folder_.path()).empty()) << "keys and values live in memory";
}

// The program never reads a value back; within the run a value written stays there,
// under its key of any spelling, through other keys' handles, until it is deleted.
TEST_F(RegistryTest, ValuesWrittenStayForTheRun) {
  RegistryKey first = 0;
  ASSERT_EQ(platform::RegistryCreateKey(User(), u"Software\\Shufflo Stays\\A", &first), 0);
  // The data includes a NUL, 0xFF and LF, written under four names, one of them empty, with
  // differing type numbers.
  const char bytes[] = {'\0', '\xFF', '\n'};
  struct Value {
    std::u16string name;
    std::uint32_t type;
  } values[] = {{u"", 1}, {u"Text", 1}, {u"Bytes", 3}, {u"\u00C4nderung", 4}};
  for (const Value& value : values) {
    EXPECT_EQ(platform::RegistrySetValue(first, value.name, value.type, bytes, sizeof bytes), 0);
  }
  EXPECT_EQ(platform::RegistryCloseKey(first), 0);

  RegistryKey above = 0;
  ASSERT_EQ(platform::RegistryOpenKey(User(), u"SOFTWARE\\shufflo stays", &above), 0)
      << "the keys on the way were created too";
  RegistryKey again = 0;
  ASSERT_EQ(platform::RegistryOpenKey(above, u"a", &again), 0);
  // Each name is spelled differently from how it was written. The first delete succeeds, and a
  // second one returns 2.
  for (const std::u16string name : {u"text", u"BYTES", u"\u00E4NDERUNG", u""}) {
    EXPECT_EQ(platform::RegistryDeleteValue(again, name), 0)
        << "value \"" << Narrow(name) << "\" is still there";
    EXPECT_EQ(platform::RegistryDeleteValue(again, name), 2) << "and then gone";
  }
  EXPECT_EQ(platform::RegistryCloseKey(again), 0);
  EXPECT_EQ(platform::RegistryCloseKey(above), 0);
  EXPECT_TRUE(linux_test::Names(folder_.path()).empty());
}

// Each expected code is paired with its case in the failure message. Connecting to "." returns the
// same root handle.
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
  // A closed handle is rejected with the same code as an unknown key.
  EXPECT_EQ(SetText(key, u"Name", u"x"), 6) << "use after close";
}

// Ticking autostart as the configuration window does writes the autostart entry and
// nothing else. The store file an older version kept is neither read nor touched.
TEST_F(RegistryTest, TickingAutostartWritesOnlyTheEntryAndLeavesAnOldStoreAlone) {
  // A first autostart cycle shows that enabling writes only the entry under autostart, and
  // disabling removes it.
  const std::string entry = folder_ / "autostart/Shufflo.desktop";
  ASSERT_EQ(AddAutostart(0, 1, u"Shufflo", u"/usr/bin/shufflo"), 1);
  EXPECT_TRUE(Exists(entry));
  EXPECT_EQ(linux_test::Names(folder_.path()), std::vector<std::string>{"autostart"})
      << "no registry file beside the entry";
  ASSERT_EQ(RemoveAutostart(0, 1, u"Shufflo"), 1);
  EXPECT_FALSE(Exists(entry));

  // An old store file with a known content and an hour-old timestamp. After registry use and an
  // autostart cycle, both must be unchanged.
  ASSERT_EQ(mkdir((folder_ / "Shufflo").c_str(), 0700), 0);
  const std::string old = folder_ / "Shufflo/registry";
  const std::string oldText =
      "# Shufflo registry store, version 1\nkey HKEY_CURRENT_USER\\Software\\Old\n"
      "value Name 1 41000000\n";
  linux_test::WriteFile(old, oldText);
  const timespec hourAgo[2] = {{time(nullptr) - 3600, 0}, {time(nullptr) - 3600, 0}};
  ASSERT_EQ(utimensat(AT_FDCWD, old.c_str(), hourAgo, 0), 0);

  RegistryKey key = 0;
  // A key stored in the old file is not found, so the file was never loaded.
  EXPECT_EQ(platform::RegistryOpenKey(User(), u"Software\\Old", &key), 2) << "the file is not read";
  ASSERT_EQ(AddAutostart(0, 1, u"Shufflo", u"/usr/bin/shufflo"), 1);
  ASSERT_EQ(platform::RegistryCreateKey(User(), u"Software\\Old", &key), 0);
  EXPECT_EQ(SetText(key, u"Name", u"new"), 0);
  EXPECT_EQ(platform::RegistryCloseKey(key), 0);
  ASSERT_EQ(RemoveAutostart(0, 1, u"Shufflo"), 1);

  EXPECT_EQ(ReadFile(old), oldText);
  struct stat info {};
  ASSERT_EQ(stat(old.c_str(), &info), 0);
  // Only whole seconds of the modification time are compared, which is enough to see a rewrite an
  // hour later.
  EXPECT_EQ(info.st_mtim.tv_sec, hourAgo[1].tv_sec) << "not written again";
  EXPECT_EQ(linux_test::Names(folder_ / "Shufflo"), std::vector<std::string>{"registry"});
}

// Each argument is quoted, and '"', '$', '`' and '\' get a backslash. Then every backslash is
// doubled for the file's string escaping, and '%' is doubled. For example, /a"b becomes "/a\\"b".
// A tab is written as \t.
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

// The Run key is created in another case. A string value there becomes the entry named after the
// value, and writing it again replaces that file. Deleting the value removes the file, and a
// second delete returns 2. A name with '/' cannot be a file name, so it is refused.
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

// The Run key opens without being created first. The path with "Once" appended is an ordinary
// in-memory key, so its value writes no entry file.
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

// The Run value's command is read as Windows reads it: the program in quotes, blanks
// and all, then its arguments; an unquoted command, as older versions stored it, is one
// program path.
TEST(DesktopEntry, TheRunCommandIsReadAsWindowsReadsIt) {
  // A quoted program keeps its blanks. An unquoted command is one path as a whole. An unclosed
  // quote runs to the end. An empty pair of quotes gives one empty word.
  struct Case {
    std::string command;
    std::vector<std::string> words;
  } cases[] = {
      {"\"/opt/My Apps/shufflo\"", {"/opt/My Apps/shufflo"}},
      {"/opt/My Apps/shufflo", {"/opt/My Apps/shufflo"}},
      {"\"/opt/a b/shufflo\" --x  \"two words\"", {"/opt/a b/shufflo", "--x", "two words"}},
      {"\"/opt/unclosed", {"/opt/unclosed"}},
      {"\"\"", {""}},
  };
  for (const Case& row : cases) {
    EXPECT_EQ(platform::linux_backend::CommandWords(row.command), row.words)
        << "command " << Shown(row.command);
  }
}

// The quotes of the stored value are removed and the path is quoted again for Exec, with '%'
// doubled and ü written as UTF-8. AutostartPlace reports the entry's file path for one flag value
// and a registry path for the other.
TEST_F(RegistryTest, AQuotedRunValueStartsTheProgramItNames) {
  ASSERT_EQ(AddAutostart(0, 1, u"Shufflo", u"\"/opt/100% M\u00fcsik/shufflo\""), 1);
  const std::string entry = folder_ / "autostart/Shufflo.desktop";
  EXPECT_NE(ReadFile(entry).find("\nExec=\"/opt/100%% M\xC3\xBCsik/shufflo\"\n"), std::string::npos)
      << ReadFile(entry);
  EXPECT_EQ(AutostartPlace(0, 1, u"Shufflo"), platform::native::FromNative(entry))
      << "the file is where a user finds it";
  EXPECT_EQ(AutostartPlace(0, 0, u"Shufflo"),
            u"HKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\CurrentVersion\\RunOnce\\Shufflo");
}

}  // namespace
