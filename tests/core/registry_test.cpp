// Registry keys by full path, on the in-memory registry.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/registry.h"
#include "../common/test_text.h"
#include "scripted/scripted_platform.h"
#include "scripted/scripted_stores.h"
#include "settings/registry_access.h"

namespace {

using platform::RegistryRoot;

// Type code passed for text values; the write test below expects such values to come back stored
// with type 1.
constexpr std::uint32_t kText = platform::RegistryTypeString;

// Each test starts from a reset scripted platform and ends by checking that no registry key is
// still open, so every path through the functions under test, failing ones included, must close
// each key it opened.
class RegistryTest : public ::testing::Test {
 protected:
  void SetUp() override { scripted::Reset(); }
  void TearDown() override {
    EXPECT_EQ(scripted::OpenRegistryKeyCount(), 0) << "a key was left open";
  }
};

// ParseKeyPath leaves its results in the globals CurrentRootKnown, CurrentRoot and CurrentSubkey
// and returns 0 for every row, known root or not.
TEST_F(RegistryTest, ParseKeyPath) {
  struct Row {
    std::u16string path;
    bool known;
    RegistryRoot root;
    std::u16string subkey;
  };
  // Root names match without regard to case but only when spelled in full, so HKCU and
  // HKEY_CURRENT_USERS are unknown. The subkey is the text after the first backslash, so
  // "\\PC\..." keeps "\PC\..." as its subkey. A path with no backslash keeps the whole path as its
  // subkey, and an empty path leaves it empty. The root column of unknown rows is never read.
  const Row rows[] = {
      {u"hkey_current_user\\Software\\Test", true, RegistryRoot::CurrentUser, u"Software\\Test"},
      {u"HKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\CurrentVersion\\Run", true,
       RegistryRoot::CurrentUser, u"Software\\Microsoft\\Windows\\CurrentVersion\\Run"},
      {u"HKEY_CLASSES_ROOT\\.mp3", true, RegistryRoot::ClassesRoot, u".mp3"},
      {u"Hkey_Local_Machine\\Software", true, RegistryRoot::LocalMachine, u"Software"},
      {u"HKEY_USERS\\.DEFAULT\\x", true, RegistryRoot::Users, u".DEFAULT\\x"},
      {u"HKEY_CURRENT_CONFIG\\System", true, RegistryRoot::CurrentConfig, u"System"},
      {u"HKEY_USERS", true, RegistryRoot::Users, u"HKEY_USERS"},
      {u"HKCU\\Software", false, RegistryRoot::CurrentUser, u"Software"},
      {u"HKEY_CURRENT_USERS\\Software", false, RegistryRoot::CurrentUser, u"Software"},
      {u"\\\\PC\\HKEY_CURRENT_USER\\Software", false, RegistryRoot::CurrentUser,
       u"\\PC\\HKEY_CURRENT_USER\\Software"},
      {u"", false, RegistryRoot::CurrentUser, u""},
  };
  for (const Row& row : rows) {
    // A known root before each row, so a row that fails to set its own shows.
    ParseKeyPath(u"HKEY_CLASSES_ROOT\\before");
    // An unknown root is reported through CurrentRootKnown, not through the return value.
    EXPECT_EQ(ParseKeyPath(row.path), 0);
    EXPECT_EQ(CurrentRootKnown, row.known)
        << Narrow(row.path) << ": root expected " << (row.known ? "known" : "unknown");
    // The root is compared only when both the row and the parser call it known, so one wrong flag
    // gives one failure, not two.
    if (row.known && CurrentRootKnown) {
      EXPECT_EQ(CurrentRoot, platform::RegistryRootKey(row.root)) << Narrow(row.path);
    }
    EXPECT_EQ(CurrentSubkey, row.subkey)
        << Narrow(row.path) << ": subkey expected \"" << Narrow(row.subkey) << "\", got \""
        << Narrow(CurrentSubkey) << "\"";
  }
}

// Missing keys along the path are created, and the text is stored as UTF-16 little-endian with a
// two-byte zero after it. "abc" gives 3×2+2 = 8 bytes, and "" gives just the 2-byte zero. U+20AC
// is stored low byte first as 0xac 0x20.
TEST_F(RegistryTest, WriteCreatesTheKeyAndStoresTheTextWithItsZero) {
  struct Row {
    std::u16string data;
    std::vector<std::uint8_t> bytes;
  };
  const Row rows[] = {
      {u"abc", {'a', 0, 'b', 0, 'c', 0, 0, 0}},
      {u"", {0, 0}},
      {u"\u00e9\u20ac", {0xe9, 0, 0xac, 0x20, 0, 0}},
  };
  for (const Row& row : rows) {
    // Each row starts from an empty registry, so the keys must be created by this write.
    scripted::ResetRegistry();
    // A return of 1 means written. The "." computer name lands in the local registry, which the
    // scripted lookups without a computer name read.
    EXPECT_EQ(
        WriteRegistryValue(u"HKEY_CURRENT_USER\\Software\\Test\\Deep", u"v", row.data, kText, u"."),
        1)
        << Narrow(row.data);
    // The intermediate key Software\Test exists too, not only the leaf Deep.
    EXPECT_TRUE(scripted::RegistryKeyExists(RegistryRoot::CurrentUser, u"Software\\Test"));
    auto value = scripted::RegistryValue(RegistryRoot::CurrentUser, u"Software\\Test\\Deep", u"v");
    ASSERT_TRUE(value.has_value()) << Narrow(row.data);
    EXPECT_EQ(value->type, 1u);
    EXPECT_EQ(value->bytes, row.bytes) << "data \"" << Narrow(row.data) << "\": expected "
                                       << row.bytes.size() << " bytes, got " << value->bytes.size();
  }
}

TEST_F(RegistryTest, CreateRegistryKey) {
  // CreateRegistryKey builds every missing level and touches no other root.
  EXPECT_EQ(CreateRegistryKey(u"HKEY_LOCAL_MACHINE\\Software\\A\\B", u"."), 1);
  EXPECT_TRUE(scripted::RegistryKeyExists(RegistryRoot::LocalMachine, u"Software\\A\\B"));
  EXPECT_FALSE(scripted::RegistryKeyExists(RegistryRoot::CurrentUser, u"Software\\A"));
  // Key names match without regard to case, so an existing key counts as success.
  EXPECT_EQ(CreateRegistryKey(u"HKEY_LOCAL_MACHINE\\software\\a\\b", u"."), 1) << "already there";
  // The empty name between the doubled backslashes makes the scripted registry refuse the path,
  // and the result is 0.
  EXPECT_EQ(CreateRegistryKey(u"HKEY_CURRENT_USER\\Bad\\\\Path", u"."), 0)
      << "a path the registry refuses";
}

// Windows matches key and value names without regard to case in every script, not
// only in A to Z.
TEST_F(RegistryTest, NamesMatchWithoutRegardToCaseInEveryScript) {
  // Rows cover ASCII, accented Latin, Cyrillic and Greek (Σ against σ). The last row differs by a
  // letter, not by case, and must not match.
  struct Row {
    std::u16string created;  // key below HKEY_CURRENT_USER\Software, and value name
    std::u16string written;  // the same spelled otherwise for the write
    bool same;
  } rows[] = {
      {u"Shufflo", u"sHUFFLO", true},
      {u"\u00C4pfel", u"\u00E4PFEL", true},
      {u"\u0416\u0443\u043A", u"\u0436\u0423\u041A", true},
      {u"\u03A3\u03BF\u03C6\u03B9\u03B1", u"\u03C3\u039F\u03A6\u0399\u0391", true},
      {u"Apfel", u"\u00C4pfel", false},
  };
  for (const Row& row : rows) {
    scripted::ResetRegistry();
    // Key and value are both named after the created text, so a match must succeed on the key name
    // and on the value name.
    scripted::PutRegistryText(RegistryRoot::CurrentUser, u"Software\\" + row.created, row.created,
                              u"old");
    // SetRegistryValue does not create keys, so in the non-matching row the differently spelled
    // key is missing and nothing is written.
    const int written = SetRegistryValue(u"HKEY_CURRENT_USER\\Software\\" + row.written,
                                         row.written, u"new", kText, u".");
    auto value = scripted::RegistryValue(RegistryRoot::CurrentUser, u"Software\\" + row.created,
                                         row.created);
    ASSERT_TRUE(value.has_value()) << Narrow(row.created);
    EXPECT_EQ(written, row.same ? 1 : 0) << Narrow(row.created) << " as " << Narrow(row.written);
    EXPECT_EQ(scripted::RegistryValueText(*value), row.same ? u"new" : u"old")
        << Narrow(row.created) << " as " << Narrow(row.written);
  }
}

// SetRegistryValue writes only into an existing key, matches value names without regard to case,
// and refuses types other than text.
TEST_F(RegistryTest, SetRegistryValue) {
  EXPECT_EQ(SetRegistryValue(u"HKEY_CURRENT_USER\\Software\\Missing", u"v", u"x", kText, u"."), 0);
  EXPECT_FALSE(scripted::RegistryKeyExists(RegistryRoot::CurrentUser, u"Software\\Missing"))
      << "a missing key is not created";

  scripted::PutRegistryText(RegistryRoot::CurrentUser, u"Software\\Here", u"v", u"old");
  // "V" replaces the existing "v" instead of adding a second value.
  EXPECT_EQ(SetRegistryValue(u"HKEY_CURRENT_USER\\Software\\Here", u"V", u"new", kText, u"."), 1);
  auto value = scripted::RegistryValue(RegistryRoot::CurrentUser, u"Software\\Here", u"v");
  ASSERT_TRUE(value.has_value());
  EXPECT_EQ(scripted::RegistryValueText(*value), u"new");

  // Only a value that was written counts as written.
  scripted::SetRegistryWritable(false);
  EXPECT_EQ(SetRegistryValue(u"HKEY_CURRENT_USER\\Software\\Here", u"v", u"refused", kText, u"."),
            0);
  EXPECT_EQ(WriteRegistryValue(u"HKEY_CURRENT_USER\\Software\\Here", u"v", u"refused", kText, u"."),
            0);
  // Writing is turned back on so that a refused write cannot affect later tests through a leftover
  // flag.
  scripted::SetRegistryWritable(true);
  // The refused writes left the earlier text whole.
  EXPECT_EQ(scripted::RegistryValueText(
                *scripted::RegistryValue(RegistryRoot::CurrentUser, u"Software\\Here", u"v")),
            u"new");

  // Other types are never written by the program and are refused, not guessed at.
  EXPECT_EQ(SetRegistryValue(u"HKEY_CURRENT_USER\\Software\\Here", u"n", u"1", 4, u"."), 0);
  // Even in an existing key, a refused type creates no value.
  EXPECT_FALSE(scripted::RegistryValue(RegistryRoot::CurrentUser, u"Software\\Here", u"n"));
}

// DeleteRegistryValue returns 1 only when a value was actually removed. A missing value, a missing
// key or a second delete all give 0, and a missing key is not created along the way.
TEST_F(RegistryTest, DeleteRegistryValue) {
  scripted::PutRegistryText(RegistryRoot::CurrentUser, u"Software\\Here", u"v", u"x");
  EXPECT_EQ(DeleteRegistryValue(u"HKEY_CURRENT_USER\\Software\\Here", u"other", u"."), 0)
      << "missing value";
  EXPECT_EQ(DeleteRegistryValue(u"HKEY_CURRENT_USER\\Software\\Nowhere", u"v", u"."), 0)
      << "missing key";
  EXPECT_FALSE(scripted::RegistryKeyExists(RegistryRoot::CurrentUser, u"Software\\Nowhere"));
  EXPECT_EQ(DeleteRegistryValue(u"HKEY_CURRENT_USER\\Software\\Here", u"v", u"."), 1);
  EXPECT_FALSE(scripted::RegistryValue(RegistryRoot::CurrentUser, u"Software\\Here", u"v"));
  EXPECT_EQ(DeleteRegistryValue(u"HKEY_CURRENT_USER\\Software\\Here", u"v", u"."), 0)
      << "deleted twice";
}

// A root the module does not know fails the operation; it never falls back on the
// root of an earlier path.
TEST_F(RegistryTest, UnknownRootFailsAndTouchesNothing) {
  scripted::PutRegistryText(RegistryRoot::CurrentUser, u"Software\\T", u"v", u"kept");
  ASSERT_EQ(CreateRegistryKey(u"HKEY_CURRENT_USER\\Software\\T", u"."), 1);
  // The journal is emptied after setup, so only the four calls below could add entries.
  scripted::StoreJournal().clear();

  EXPECT_EQ(CreateRegistryKey(u"HKCU\\Software\\T\\New", u"."), 0);
  EXPECT_EQ(WriteRegistryValue(u"HKCU\\Software\\T", u"v", u"replaced", kText, u"."), 0);
  EXPECT_EQ(SetRegistryValue(u"HKCU\\Software\\T", u"v", u"replaced", kText, u"."), 0);
  EXPECT_EQ(DeleteRegistryValue(u"HKCU\\Software\\T", u"v", u"."), 0);

  // The message after << is built only when the expectation fails, so front() is read only when
  // the journal holds an entry.
  EXPECT_TRUE(scripted::StoreJournal().empty()) << Narrow(scripted::StoreJournal().front());
  EXPECT_FALSE(scripted::RegistryKeyExists(RegistryRoot::CurrentUser, u"Software\\T\\New"));
  auto value = scripted::RegistryValue(RegistryRoot::CurrentUser, u"Software\\T", u"v");
  ASSERT_TRUE(value.has_value());
  EXPECT_EQ(scripted::RegistryValueText(*value), u"kept");
}

TEST_F(RegistryTest, AnotherComputer) {
  // Registers a second computer in the scripted registry. Computer names then match without regard
  // to case, "OtherPC" against "OTHERPC".
  scripted::AddRegistryComputer(u"OTHERPC");
  EXPECT_EQ(
      WriteRegistryValue(u"HKEY_LOCAL_MACHINE\\Software\\S", u"v", u"there", kText, u"OtherPC"), 1);
  auto there =
      scripted::RegistryValue(RegistryRoot::LocalMachine, u"Software\\S", u"v", u"OTHERPC");
  ASSERT_TRUE(there.has_value());
  EXPECT_EQ(scripted::RegistryValueText(*there), u"there");
  EXPECT_FALSE(scripted::RegistryKeyExists(RegistryRoot::LocalMachine, u"Software\\S"))
      << "written on this computer too";
  EXPECT_EQ(DeleteRegistryValue(u"HKEY_LOCAL_MACHINE\\Software\\S", u"v", u"OTHERPC"), 1);

  // A computer that was never added fails the write, the create and the delete alike.
  EXPECT_EQ(WriteRegistryValue(u"HKEY_LOCAL_MACHINE\\Software\\S", u"v", u"x", kText, u"NOSUCHPC"),
            0);
  EXPECT_EQ(CreateRegistryKey(u"HKEY_LOCAL_MACHINE\\Software\\S", u"NOSUCHPC"), 0);
  EXPECT_EQ(DeleteRegistryValue(u"HKEY_LOCAL_MACHINE\\Software\\S", u"v", u"NOSUCHPC"), 0);
}

}  // namespace
