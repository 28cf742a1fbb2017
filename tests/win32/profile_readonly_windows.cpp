// The settings file with the Windows folder read-only, as a standard user has it on
// Windows, where this 64-bit program gets no UAC virtualization to redirect its writes
// (that is for 32-bit interactive programs without requestedExecutionLevel only: "User
// Account Control Data Redirection" in the Windows documentation). Wine lets everyone
// write its Windows folder; readonly_windows.sh makes it read-only for this program's run.
#include <windows.h>

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "platform/profile.h"
#include "profile_files.h"
#include "test_support.h"

namespace {

constexpr wchar_t kName[] = L"ShuffloReadOnlyTest.ini";

class ReadOnlyWindowsFolder : public ::testing::Test {
 protected:
  void SetUp() override {
    wchar_t program[MAX_PATH] = {};
    ::GetModuleFileNameW(nullptr, program, MAX_PATH);
    places_.emplace(kName, program);
    // Without the read-only folder these tests would show nothing.
    if (FolderCanBeWritten(FolderOf(places_->windows))) {
      FAIL() << "the Windows folder is writable: run this through readonly_windows.sh";
    }
    ASSERT_FALSE(Exists(places_->windows)) << "a settings file left in the Windows folder";
    ASSERT_FALSE(::WritePrivateProfileStringW(L"Config", L"BaseDir", L"x", kName))
        << "the profile functions wrote into the Windows folder after all";
    Clean();
  }
  void TearDown() override { Clean(); }
  void Clean() {
    Remove(places_->perUser);
    Remove(places_->virtualStore);
  }

  std::optional<SettingsPlaces> places_;
};

TEST_F(ReadOnlyWindowsFolder, AWriteGoesToThePerUserFileAndReadsBack) {
  const std::u16string name = U16(kName);
  EXPECT_EQ(platform::ProfileFilePath(name), U16(places_->perUser));
  const std::u16string folder = u"C:\\\u97F3\u697D\\\U0001F3B8";
  ASSERT_TRUE(platform::WriteProfileText(u"Config", u"BaseDir", folder, name));
  ASSERT_TRUE(platform::WriteProfileText(u"Config", u"AutoStart", u"1", name));
  char16_t buffer[64] = {};
  EXPECT_EQ(platform::ReadProfileText(u"Config", u"BaseDir", u"", buffer, 64, name),
            static_cast<int>(folder.size()));
  EXPECT_EQ(std::u16string(buffer), folder);
  EXPECT_TRUE(StartsWithUtf16Mark(places_->perUser));
  EXPECT_EQ(RawProfileValue(places_->perUser, L"Config", L"AutoStart"), u"1");
}

TEST_F(ReadOnlyWindowsFolder, TheFirstWriteStartsFromWhatVirtualStoreKept) {
  // An earlier 32-bit build's settings, which Windows redirected into VirtualStore.
  Put(places_->virtualStore,
      "; 32-bit\r\n[Config]\r\nBaseDir=C:\\Old Music\\\r\nAutoStart=1\r\n[Plugin]\r\nx=2\r\n");
  const std::u16string name = U16(kName);
  char16_t buffer[64] = {};
  platform::ReadProfileText(u"Config", u"BaseDir", u"", buffer, 64, name);
  EXPECT_EQ(std::u16string(buffer), u"C:\\Old Music\\");

  ASSERT_TRUE(platform::WriteProfileText(u"Config", u"AutoStart", u"0", name));
  const std::vector<std::string> expected = {"; 32-bit",    "[Config]", "BaseDir=C:\\Old Music\\",
                                             "AutoStart=0", "[Plugin]", "x=2"};
  EXPECT_EQ(Lines(places_->perUser), expected);
}

}  // namespace
