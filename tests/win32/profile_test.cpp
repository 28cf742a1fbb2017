// The profile functions as the settings file uses them: a bare file name, kept per user
// under %APPDATA%\Shufflo in UTF-16LE (or beside the program for portable use), read
// from the file an earlier version left until the first write, read and written
// through the seam. The places are worked out here from the system's own folders.
#include <windows.h>
#include <knownfolders.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/profile.h"
#include "platform/system.h"
#include "profile_files.h"
#include "test_support.h"

namespace {

// A scratch profile named without a folder, like "Shufflo.ini", and every place a file
// of that name can be, removed around each test.
class ProfileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    const std::string name = std::string("ShuffloTest-") + info->name() + ".ini";
    file_ = std::u16string(name.begin(), name.end());
    ASSERT_FALSE(KnownFolder(FOLDERID_RoamingAppData).empty());
    ASSERT_FALSE(KnownFolder(FOLDERID_LocalAppData).empty());
    wchar_t program[MAX_PATH] = {};
    ::GetModuleFileNameW(nullptr, program, MAX_PATH);
    const SettingsPlaces places(W(file_), program);
    perUser_ = places.perUser;
    virtualStore_ = places.virtualStore;
    windows_ = places.windows;
    beside_ = places.beside;
    RemoveAll();
  }
  void TearDown() override { RemoveAll(); }

  void RemoveAll() {
    for (const std::wstring* path : {&perUser_, &virtualStore_, &windows_, &beside_}) Remove(*path);
  }

  std::u16string Read(const std::u16string& group, const std::u16string& key,
                      const std::u16string& fallback = u"<none>", int size = 512) {
    std::vector<char16_t> buffer(static_cast<size_t>(size) + 8, u'#');
    const int copied = platform::ReadProfileText(group, key, fallback, buffer.data(), size, file_);
    EXPECT_EQ(buffer[static_cast<size_t>(copied)], u'\0') << "value not terminated";
    return std::u16string(buffer.data(), static_cast<size_t>(copied));
  }

  bool Write(const std::u16string& group, const std::u16string& key, const std::u16string& value) {
    return platform::WriteProfileText(group, key, value, file_);
  }

  std::u16string file_;
  std::wstring perUser_, virtualStore_, windows_, beside_;
};

TEST_F(ProfileTest, FirstWritesCreateThePerUserFileInUtf16InOrder) {
  EXPECT_EQ(Read(u"Config", u"BaseDir"), u"<none>") << "a missing file reads as the fallback";
  EXPECT_FALSE(Exists(perUser_)) << "reading must not create the file";
  EXPECT_EQ(platform::ProfileFilePath(file_), U16(perUser_));

  EXPECT_TRUE(Write(u"Config", u"BaseDir", u"C:\\Music\\"));
  EXPECT_TRUE(Write(u"Config", u"AutoStart", u"1"));

  ASSERT_TRUE(Exists(perUser_));
  EXPECT_TRUE(StartsWithUtf16Mark(perUser_)) << "UTF-16LE with its mark";
  const std::vector<std::string> expected = {"[Config]", "BaseDir=C:\\Music\\", "AutoStart=1"};
  EXPECT_EQ(Lines(perUser_), expected);
  EXPECT_FALSE(Exists(windows_)) << "nothing is written into the Windows folder";
  EXPECT_EQ(platform::ProfileFilePath(file_), U16(perUser_));
}

TEST_F(ProfileTest, ReadsFollowTheProfileRules) {
  Put(perUser_,
      "[Config]\r\n"
      "BaseDir=  D:\\Songs\\  \r\n"
      "Quoted=\"C:\\My Music\\\"\r\n"
      "Single='x y'\r\n"
      "Empty=\r\n"
      "Blank=   \r\n"
      "[Other]\r\n"
      "Key=other group\r\n");
  struct Row {
    std::u16string group, key, expected;
  } rows[] = {
      {u"Config", u"BaseDir", u"D:\\Songs\\"},  // blanks around the value dropped
      {u"config", u"basedir", u"D:\\Songs\\"},  // names match in any case
      {u"CONFIG", u"BASEDIR", u"D:\\Songs\\"},
      {u"Config", u"Quoted", u"C:\\My Music\\"},  // enclosing quotes removed
      {u"Config", u"Single", u"x y"},
      {u"Config", u"Empty", u""},  // present but empty: not the fallback
      {u"Config", u"Blank", u""},
      {u"Config", u"Missing", u"<none>"},
      {u"Missing", u"BaseDir", u"<none>"},
      {u"Other", u"Key", u"other group"},
      {u"Config", u"Key", u"<none>"},  // keys belong to their own group
  };
  for (const Row& row : rows) {
    EXPECT_EQ(Read(row.group, row.key), row.expected)
        << "[" << Narrow(row.group) << "] " << Narrow(row.key);
  }
}

TEST_F(ProfileTest, LongValuesAreCutToTheBuffer) {
  const std::u16string value(600, u'a');
  ASSERT_TRUE(Write(u"Config", u"BaseDir", value));
  EXPECT_EQ(Read(u"Config", u"BaseDir"), std::u16string(511, u'a'));
  EXPECT_EQ(Read(u"Config", u"BaseDir", u"", 10), std::u16string(9, u'a'));
  EXPECT_EQ(Read(u"Config", u"BaseDir", u"", 1), u"");
}

TEST_F(ProfileTest, WritesReplaceInPlaceAppendToTheGroupAndKeepTheRest) {
  // Written in ANSI by an earlier version: converted before the write, every line kept.
  Put(perUser_,
      "; kept comment\r\n"
      "[Config]\r\n"
      "BaseDir=C:\\Old\\\r\n"
      "AutoStart=0\r\n"
      "[Other]\r\n"
      "Key=1\r\n");
  EXPECT_TRUE(Write(u"config", u"BASEDIR", u"C:\\New\\"));
  EXPECT_TRUE(Write(u"Config", u"Added", u""));
  const std::vector<std::string> expected = {"; kept comment", "[Config]", "BaseDir=C:\\New\\",
                                             "AutoStart=0",    "Added=",   "[Other]",
                                             "Key=1"};
  EXPECT_EQ(Lines(perUser_), expected);
  EXPECT_TRUE(StartsWithUtf16Mark(perUser_));
  EXPECT_EQ(Read(u"Config", u"Added"), u"") << "an empty value keeps the key";
}

TEST_F(ProfileTest, ClearingAValueKeepsTheLine) {
  ASSERT_TRUE(Write(u"Config", u"BaseDir", u"C:\\Music\\"));
  ASSERT_TRUE(Write(u"Config", u"AutoStart", u"1"));
  EXPECT_TRUE(Write(u"Config", u"BaseDir", u""));
  const std::vector<std::string> expected = {"[Config]", "BaseDir=", "AutoStart=1"};
  EXPECT_EQ(Lines(perUser_), expected);
  EXPECT_EQ(Read(u"Config", u"BaseDir"), u"");
}

TEST_F(ProfileTest, EveryCharacterSurvivesTheRoundTrip) {
  // Into a file without the UTF-16LE mark the profile functions write ANSI ("Remarks"
  // of WritePrivateProfileString in the Windows documentation) and store what the code
  // page lacks as '?' (C:\?? for C:\音楽), under Wine as on Windows.
  const std::u16string folders[] = {
      u"C:\\\u97F3\u697D",                                         // CJK
      u"C:\\music\\\U0001F3B8",                                    // an emoji: a surrogate pair
      u"C:\\Musik\\\u00C4rzte\\",                                  // Latin-1
      u"D:\\\u041C\u0443\u0437\u044B\u043A\u0430 \u00E9\u0301\\",  // Cyrillic, combining
  };
  for (const std::u16string& folder : folders) {
    ASSERT_TRUE(Write(u"Config", u"BaseDir", folder)) << Narrow(folder);
    EXPECT_EQ(Read(u"Config", u"BaseDir"), folder);
    EXPECT_EQ(RawProfileValue(perUser_, L"Config", L"BaseDir"), folder)
        << "as the profile functions read the file";
    EXPECT_TRUE(StartsWithUtf16Mark(perUser_)) << Narrow(folder);
  }
}

TEST_F(ProfileTest, ANullOrEmptyBufferCopiesNothing) {
  ASSERT_TRUE(Write(u"Config", u"BaseDir", u"x"));
  EXPECT_EQ(platform::ReadProfileText(u"Config", u"BaseDir", u"", nullptr, 512, file_), 0);
  char16_t one = u'#';
  EXPECT_EQ(platform::ReadProfileText(u"Config", u"BaseDir", u"", &one, 0, file_), 0);
  EXPECT_EQ(one, u'#');
}

// Until this user's file exists, reads come from the file an earlier version left:
// the one Windows redirected a 32-bit build's writes into first, then the Windows
// folder's. Writes go to the per-user file all the same.
TEST_F(ProfileTest, ReadsFallBackToTheFileAnEarlierVersionLeft) {
  struct Row {
    const char* what;
    const char* user;  // the per-user file's text, or none
    bool virtualStore, windows;
    std::u16string expected;
  } rows[] = {
      {"the Windows folder's only", nullptr, false, true, u"C:\\FromWindows\\"},
      {"VirtualStore's only", nullptr, true, false, u"C:\\FromVirtualStore\\"},
      {"VirtualStore before the Windows folder", nullptr, true, true, u"C:\\FromVirtualStore\\"},
      {"the user's own before both", "[Config]\r\nBaseDir=C:\\FromUser\\\r\n", true, true,
       u"C:\\FromUser\\"},
      {"the user's own without the key", "[Config]\r\n", false, true, u"<none>"},
      {"none", nullptr, false, false, u"<none>"},
  };
  for (const Row& row : rows) {
    RemoveAll();
    if (row.user) Put(perUser_, row.user);
    if (row.virtualStore) Put(virtualStore_, "[Config]\r\nBaseDir=C:\\FromVirtualStore\\\r\n");
    if (row.windows) Put(windows_, "[Config]\r\nBaseDir=C:\\FromWindows\\\r\n");
    EXPECT_EQ(Read(u"Config", u"BaseDir"), row.expected) << row.what;
    EXPECT_EQ(platform::ProfileFilePath(file_), U16(perUser_)) << row.what;
    EXPECT_EQ(Exists(perUser_), row.user != nullptr) << row.what << ": reading creates nothing";
  }
}

TEST_F(ProfileTest, TheFirstWriteStartsFromTheEarlierFileWithEveryLineInItsEncoding) {
  // 0xE9 is a letter in every Western ANSI code page; what it is here is the system's say.
  wchar_t acpLetter[2] = {};
  ASSERT_EQ(::MultiByteToWideChar(CP_ACP, 0, "\xE9", 1, acpLetter, 1), 1);
  const std::string kept = Narrow(std::wstring(L"BaseDir=C:\\Caf") + acpLetter[0] + L"\\");
  struct Row {
    const char* what;
    const std::wstring* place;
    std::string bytes;
    std::string baseDirLine;
  } rows[] = {
      {"ANSI in the Windows folder", &windows_,
       "; written by hand\r\n[Config]\r\nBaseDir=C:\\Caf\xE9\\\r\n[Other]\r\nkey=1\r\n", kept},
      {"ANSI in VirtualStore", &virtualStore_,
       "; written by hand\r\n[Config]\r\nBaseDir=C:\\Caf\xE9\\\r\n[Other]\r\nkey=1\r\n", kept},
      {"UTF-8 with its mark", &windows_,
       "\xEF\xBB\xBF; written by "
       "hand\r\n[Config]\r\nBaseDir=C:\\\xE9\x9F\xB3\r\n[Other]\r\nkey=1\r\n",
       "BaseDir=C:\\\xE9\x9F\xB3"},
      {"UTF-16LE with its mark", &virtualStore_,
       Utf16File(u"; written by hand\r\n[Config]\r\nBaseDir=C:\\\u97F3\r\n[Other]\r\nkey=1\r\n"),
       "BaseDir=C:\\\xE9\x9F\xB3"},
  };
  for (const Row& row : rows) {
    RemoveAll();
    const std::wstring& earlier = *row.place;
    Put(earlier, row.bytes);
    ASSERT_TRUE(Write(u"Config", u"AutoStart", u"1")) << row.what;
    const std::vector<std::string> expected = {"; written by hand", "[Config]", row.baseDirLine,
                                               "AutoStart=1",       "[Other]",  "key=1"};
    EXPECT_EQ(Lines(perUser_), expected) << row.what;
    EXPECT_TRUE(StartsWithUtf16Mark(perUser_)) << row.what;
    EXPECT_EQ(ReadWholeFile(earlier), row.bytes) << row.what << ": the earlier file is left alone";
  }
}

TEST_F(ProfileTest, AWritableFileBesideTheProgramWinsAndIsConvertedFirst) {
  Put(virtualStore_, "[Config]\r\nBaseDir=C:\\FromVirtualStore\\\r\n");
  Put(beside_, "; portable\r\n[Config]\r\nBaseDir=C:\\Caf\xE9\\\r\n");
  wchar_t acpLetter[2] = {};
  ASSERT_EQ(::MultiByteToWideChar(CP_ACP, 0, "\xE9", 1, acpLetter, 1), 1);

  EXPECT_EQ(platform::ProfileFilePath(file_), U16(beside_));
  EXPECT_EQ(Read(u"Config", u"BaseDir"), u"C:\\Caf" + U16(std::wstring(acpLetter)) + u"\\");
  ASSERT_TRUE(Write(u"Config", u"AutoStart", u"\u97F3"));
  const std::vector<std::string> expected = {
      "; portable", "[Config]", Narrow(std::wstring(L"BaseDir=C:\\Caf") + acpLetter[0] + L"\\"),
      "AutoStart=\xE9\x9F\xB3"};
  EXPECT_EQ(Lines(beside_), expected);
  EXPECT_TRUE(StartsWithUtf16Mark(beside_));
  EXPECT_FALSE(Exists(perUser_)) << "a portable program leaves nothing under %APPDATA%";
}

// A portable copy on a read-only medium, or one an administrator locked. Windows
// refuses every writer of a read-only file (FILE_ATTRIBUTE_READONLY in "File Attribute
// Constants"); Wine lets root write it, so the backend looks at the attribute itself.
TEST_F(ProfileTest, AReadOnlyFileBesideTheProgramIsPassedOver) {
  const std::string portable = "[Config]\r\nBaseDir=C:\\Portable\\\r\n";
  Put(beside_, portable);
  ASSERT_TRUE(::SetFileAttributesW(beside_.c_str(), FILE_ATTRIBUTE_READONLY));

  EXPECT_EQ(platform::ProfileFilePath(file_), U16(perUser_));
  EXPECT_EQ(Read(u"Config", u"BaseDir"), u"<none>");
  ASSERT_TRUE(Write(u"Config", u"BaseDir", u"C:\\Mine\\"));
  EXPECT_EQ(RawProfileValue(perUser_, L"Config", L"BaseDir"), u"C:\\Mine\\");
  EXPECT_EQ(ReadWholeFile(beside_), portable) << "the read-only file is left alone";
}

TEST_F(ProfileTest, AConversionThatFailsLeavesTheOldFileAsItWas) {
  const std::string ansi = "; mine\r\n[Config]\r\nBaseDir=C:\\Old\\\r\n";
  Put(perUser_, ansi);
  // Open without delete sharing, as a virus scanner or an editor may hold it: the
  // converted file cannot be moved over it.
  const HANDLE held =
      ::CreateFileW(perUser_.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(held, INVALID_HANDLE_VALUE);
  platform::ForgetFailure();
  const bool written = Write(u"Config", u"BaseDir", u"C:\\\u97F3\u697D");
  const std::u16string reason = platform::LastFailureText();
  ::CloseHandle(held);

  EXPECT_FALSE(written) << "a write that would lose characters is refused";
  EXPECT_FALSE(reason.empty()) << "the reason is there for the ERROR box";
  EXPECT_EQ(ReadWholeFile(perUser_), ansi);
  // Nothing is left beside it.
  WIN32_FIND_DATAW found = {};
  const HANDLE search = ::FindFirstFileW((perUser_ + L"*").c_str(), &found);
  ASSERT_NE(search, INVALID_HANDLE_VALUE);
  std::vector<std::string> names;
  do names.push_back(Narrow(found.cFileName));
  while (::FindNextFileW(search, &found));
  ::FindClose(search);
  EXPECT_EQ(names, std::vector<std::string>{Narrow(file_)});

  ASSERT_TRUE(Write(u"Config", u"BaseDir", u"C:\\\u97F3\u697D")) << "once the file is free";
  EXPECT_EQ(Lines(perUser_), (std::vector<std::string>{"; mine", "[Config]",
                                                       "BaseDir=C:\\\xE9\x9F\xB3\xE6\xA5\xBD"}));
}

TEST_F(ProfileTest, AReadOnlySettingsFileIsNeitherWrittenNorReplaced) {
  // Windows refuses every writer of such a file; Wine lets root write it, so this is
  // the backend's own refusal, with the text Windows gives.
  wchar_t denied[512] = {};
  ::FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                   ERROR_ACCESS_DENIED, 0, denied, 512, nullptr);
  std::u16string reason = U16(denied);
  while (!reason.empty() &&
         (reason.back() == u'\n' || reason.back() == u'\r' || reason.back() == u' '))
    reason.pop_back();
  const std::string rows[] = {
      "[Config]\r\nBaseDir=C:\\Old\\\r\n",              // ANSI: would be converted
      Utf16File(u"[Config]\r\nBaseDir=C:\\Old\\\r\n"),  // would be written
  };
  for (const std::string& bytes : rows) {
    RemoveAll();
    Put(perUser_, bytes);
    ASSERT_TRUE(::SetFileAttributesW(perUser_.c_str(), FILE_ATTRIBUTE_READONLY));
    platform::ForgetFailure();
    EXPECT_FALSE(Write(u"Config", u"BaseDir", u"C:\\New\\")) << Shown(bytes);
    EXPECT_EQ(platform::LastFailureText(), reason) << Shown(bytes);
    EXPECT_EQ(ReadWholeFile(perUser_), bytes);
    EXPECT_EQ(Read(u"Config", u"BaseDir"), u"C:\\Old\\") << "and still read";
  }
}

TEST_F(ProfileTest, APathWithItsFolderGoesThroughAsItIs) {
  wchar_t temp[MAX_PATH] = {};
  ::GetTempPathW(MAX_PATH, temp);
  const std::wstring path = std::wstring(temp) + L"shufflo-profile-test.ini";
  Remove(path);
  EXPECT_EQ(platform::ProfileFilePath(U16(path)), U16(path));
  ASSERT_TRUE(platform::WriteProfileText(u"Config", u"BaseDir", u"C:\\Music\\", U16(path)));
  EXPECT_EQ(RawProfileValue(path, L"Config", L"BaseDir"), u"C:\\Music\\");
  EXPECT_FALSE(Exists(perUser_));
  Remove(path);
}

}  // namespace
