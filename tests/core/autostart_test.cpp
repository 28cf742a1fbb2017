// Autostart registration under the Run and RunOnce keys, on the in-memory registry.
#include <string>

#include <gtest/gtest.h>

#include "../common/test_text.h"
#include "scripted/scripted_platform.h"
#include "scripted/scripted_stores.h"
#include "settings/autostart.h"

namespace {

using platform::RegistryRoot;

// The two subkeys the tests look under; kPlaces pairs each of them with both roots.
constexpr char16_t kRun[] = u"Software\\Microsoft\\Windows\\CurrentVersion\\Run";
constexpr char16_t kRunOnce[] = u"Software\\Microsoft\\Windows\\CurrentVersion\\RunOnce";

struct Place {
  RegistryRoot root;
  const char16_t* subkey;
};
// Order matters because a Row's place indexes this array: 0 is LocalMachine Run, 1 LocalMachine
// RunOnce, 2 CurrentUser Run and 3 CurrentUser RunOnce.
const Place kPlaces[] = {{RegistryRoot::LocalMachine, kRun},
                         {RegistryRoot::LocalMachine, kRunOnce},
                         {RegistryRoot::CurrentUser, kRun},
                         {RegistryRoot::CurrentUser, kRunOnce}};

// Builds a label such as HKLM\...\Run for failure messages; any root other than LocalMachine is
// shown as HKCU.
std::string Describe(const Place& place) {
  return (place.root == RegistryRoot::LocalMachine ? "HKLM\\" : "HKCU\\") + Narrow(place.subkey);
}

class AutostartTest : public ::testing::Test {
 protected:
  void SetUp() override { scripted::Reset(); }
  // Runs after every test, so a key the code opened and never closed fails the test whatever else
  // it checked.
  void TearDown() override {
    EXPECT_EQ(scripted::OpenRegistryKeyCount(), 0) << "a key was left open";
  }
};

TEST_F(AutostartTest, KeyChosenByAllUsersAndEveryLogon) {
  struct Row {
    int allUsers;
    int everyLogon;
    int place;  // index into kPlaces
  };
  // Only allUsers equal to 1 selects LocalMachine, while 2 and -1 land in CurrentUser like 0. Any
  // nonzero everyLogon selects Run, so {1, 7, 0} ends up in the same place as {1, 1, 0}, and 0
  // selects RunOnce.
  const Row rows[] = {{1, 1, 0}, {1, 7, 0}, {1, 0, 1}, {0, 1, 2},
                      {0, 0, 3}, {2, 1, 2}, {2, 0, 3}, {-1, 1, 2}};
  for (const Row& row : rows) {
    // Cleared per row so a value left by the previous row cannot show up under this row's places.
    scripted::ResetRegistry();
    const Place& expected = kPlaces[row.place];
    EXPECT_EQ(AddAutostart(row.allUsers, row.everyLogon, u"Shufflo", u"/opt/shufflo/shufflo"), 1);
    for (const Place& place : kPlaces) {
      bool stored = scripted::RegistryValue(place.root, place.subkey, u"Shufflo").has_value();
      // Comparing addresses works because expected refers into kPlaces itself, so the value must
      // be under exactly one of the four places.
      EXPECT_EQ(stored, &place == &expected)
          << "allUsers " << row.allUsers << ", everyLogon " << row.everyLogon << ": expected under "
          << Describe(expected) << ", " << Describe(place) << (stored ? " has" : " lacks") << " it";
    }
    EXPECT_EQ(RemoveAutostart(row.allUsers, row.everyLogon, u"Shufflo"), 1)
        << "allUsers " << row.allUsers << ", everyLogon " << row.everyLogon;
    EXPECT_FALSE(scripted::RegistryValue(expected.root, expected.subkey, u"Shufflo").has_value());
    EXPECT_EQ(RemoveAutostart(row.allUsers, row.everyLogon, u"Shufflo"), 0) << "removed twice";
  }
}

TEST_F(AutostartTest, CommandStoredAsGivenReplacingTheOldOne) {
  // An old command that must be replaced, and a neighbour value in the same key that must survive
  // the write.
  scripted::PutRegistryText(RegistryRoot::CurrentUser, kRun, u"Shufflo", u"/old/shufflo");
  scripted::PutRegistryText(RegistryRoot::CurrentUser, kRun, u"Other", u"/usr/bin/other");
  // Spaces are not quoted: the path goes in exactly as the program reports it.
  const std::u16string command = u"C:\\Program Files\\Shufflo\\Shufflo.exe";
  EXPECT_EQ(AddAutostart(0, 1, u"Shufflo", command), 1);
  auto value = scripted::RegistryValue(RegistryRoot::CurrentUser, kRun, u"Shufflo");
  ASSERT_TRUE(value.has_value());
  EXPECT_EQ(value->type, platform::RegistryTypeString);
  // UTF-16 text with its terminating null: 36 characters take (36 + 1) * 2 = 74 bytes.
  EXPECT_EQ(value->bytes.size(), (command.size() + 1) * 2);
  EXPECT_EQ(scripted::RegistryValueText(*value), command);
  EXPECT_TRUE(scripted::RegistryValue(RegistryRoot::CurrentUser, kRun, u"Other").has_value());
}

TEST_F(AutostartTest, RunOnceKeyCreatedWhenMissing) {
  ASSERT_FALSE(scripted::RegistryKeyExists(RegistryRoot::CurrentUser, kRunOnce));
  // Removing from a key that does not exist reports 0 instead of failing.
  EXPECT_EQ(RemoveAutostart(0, 0, u"Shufflo"), 0);
  EXPECT_FALSE(scripted::RegistryKeyExists(RegistryRoot::CurrentUser, kRunOnce))
      << "removing creates nothing";
  // Adding creates the missing RunOnce key, and this path with a space is stored unquoted as well.
  EXPECT_EQ(AddAutostart(0, 0, u"Shufflo", u"/opt/My Apps/shufflo"), 1);
  auto value = scripted::RegistryValue(RegistryRoot::CurrentUser, kRunOnce, u"Shufflo");
  ASSERT_TRUE(value.has_value());
  EXPECT_EQ(scripted::RegistryValueText(*value), u"/opt/My Apps/shufflo");
}

}  // namespace
