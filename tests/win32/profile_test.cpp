// The profile functions as the settings file uses them: a bare file name, kept in the
// Windows directory, read and written through the seam.
#include <windows.h>

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "platform/profile.h"
#include "test_support.h"

namespace {

// A scratch profile named without a folder, like "Shufflo.ini", removed around each test.
class ProfileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string name = std::string("ShuffloTest-") + info->name() + ".ini";
    file_ = std::u16string(name.begin(), name.end());
    wchar_t windows[MAX_PATH] = {};
    ::GetWindowsDirectoryW(windows, MAX_PATH);
    fullPath_ = std::wstring(windows) + L"\\" + W(file_);
    ::DeleteFileW(fullPath_.c_str());
  }
  void TearDown() override { ::DeleteFileW(fullPath_.c_str()); }

  void WriteRaw(const std::string& text) { ASSERT_TRUE(WriteWholeFile(fullPath_, text)); }

  // The file's lines without their line ends and without empty lines.
  std::vector<std::string> Lines() {
    std::istringstream in(ReadWholeFile(fullPath_));
    std::vector<std::string> lines;
    std::string line;
    while (std::getline(in, line)) {
      if (!line.empty() && line.back() == '\r') line.pop_back();
      if (!line.empty()) lines.push_back(line);
    }
    return lines;
  }

  bool Exists() { return ::GetFileAttributesW(fullPath_.c_str()) != INVALID_FILE_ATTRIBUTES; }

  std::u16string Read(const std::u16string& group, const std::u16string& key,
                      const std::u16string& fallback = u"<none>", int size = 512) {
    std::vector<char16_t> buffer(static_cast<size_t>(size) + 8, u'#');
    const int copied = platform::ReadProfileText(group, key, fallback, buffer.data(), size, file_);
    EXPECT_EQ(buffer[static_cast<size_t>(copied)], u'\0') << "value not terminated";
    return std::u16string(buffer.data(), static_cast<size_t>(copied));
  }

  std::u16string file_;
  std::wstring fullPath_;
};

TEST_F(ProfileTest, FirstWritesCreateTheFileInTheWindowsFolderInOrder) {
  EXPECT_EQ(Read(u"Config", u"BaseDir"), u"<none>") << "a missing file reads as the fallback";
  EXPECT_FALSE(Exists()) << "reading must not create the file";

  EXPECT_TRUE(platform::WriteProfileText(u"Config", u"BaseDir", u"C:\\Music\\", file_));
  EXPECT_TRUE(platform::WriteProfileText(u"Config", u"AutoStart", u"1", file_));

  ASSERT_TRUE(Exists());
  const std::vector<std::string> expected = {"[Config]", "BaseDir=C:\\Music\\", "AutoStart=1"};
  EXPECT_EQ(Lines(), expected);
}

TEST_F(ProfileTest, ReadsFollowTheProfileRules) {
  WriteRaw(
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
  ASSERT_TRUE(platform::WriteProfileText(u"Config", u"BaseDir", value, file_));
  EXPECT_EQ(Read(u"Config", u"BaseDir"), std::u16string(511, u'a'));
  EXPECT_EQ(Read(u"Config", u"BaseDir", u"", 10), std::u16string(9, u'a'));
  EXPECT_EQ(Read(u"Config", u"BaseDir", u"", 1), u"");
}

TEST_F(ProfileTest, WritesReplaceInPlaceAppendToTheGroupAndKeepTheRest) {
  WriteRaw(
      "; kept comment\r\n"
      "[Config]\r\n"
      "BaseDir=C:\\Old\\\r\n"
      "AutoStart=0\r\n"
      "[Other]\r\n"
      "Key=1\r\n");
  EXPECT_TRUE(platform::WriteProfileText(u"config", u"BASEDIR", u"C:\\New\\", file_));
  EXPECT_TRUE(platform::WriteProfileText(u"Config", u"Added", u"", file_));
  const std::vector<std::string> lines = Lines();
  const std::vector<std::string> expected = {"; kept comment", "[Config]", "BaseDir=C:\\New\\",
                                             "AutoStart=0",    "Added=",   "[Other]",
                                             "Key=1"};
  EXPECT_EQ(lines, expected);
  EXPECT_EQ(Read(u"Config", u"Added"), u"") << "an empty value keeps the key";
}

TEST_F(ProfileTest, ClearingAValueKeepsTheLine) {
  ASSERT_TRUE(platform::WriteProfileText(u"Config", u"BaseDir", u"C:\\Music\\", file_));
  ASSERT_TRUE(platform::WriteProfileText(u"Config", u"AutoStart", u"1", file_));
  EXPECT_TRUE(platform::WriteProfileText(u"Config", u"BaseDir", u"", file_));
  const std::vector<std::string> expected = {"[Config]", "BaseDir=", "AutoStart=1"};
  EXPECT_EQ(Lines(), expected);
  EXPECT_EQ(Read(u"Config", u"BaseDir"), u"");
}

TEST_F(ProfileTest, NonLatinTextSurvivesTheRoundTrip) {
  // The file is written in the ANSI code page; characters outside it are not kept,
  // but Latin-1 letters of a Western setup are.
  const std::u16string folder = u"C:\\Musik\\\u00C4rzte\\";
  ASSERT_TRUE(platform::WriteProfileText(u"Config", u"BaseDir", folder, file_));
  EXPECT_EQ(Read(u"Config", u"BaseDir"), folder);
}

TEST_F(ProfileTest, ANullOrEmptyBufferCopiesNothing) {
  ASSERT_TRUE(platform::WriteProfileText(u"Config", u"BaseDir", u"x", file_));
  EXPECT_EQ(platform::ReadProfileText(u"Config", u"BaseDir", u"", nullptr, 512, file_), 0);
  char16_t one = u'#';
  EXPECT_EQ(platform::ReadProfileText(u"Config", u"BaseDir", u"", &one, 0, file_), 0);
  EXPECT_EQ(one, u'#');
}

}  // namespace
