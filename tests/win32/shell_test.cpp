// Shell services: the Explorer parameter, special folders, the program's own file
// name and the folder the browser is told to start at.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "explorer_parameter.h"
#include "platform/shell.h"
#include "test_support.h"
#include "toolkit_state.h"

namespace {

TEST(ExplorerSelectParameter, QuotesThePathAfterSelect) {
  struct Row {
    std::u16string path, expected;
  } rows[] = {
      {u"C:\\Music\\My Song.mp3", u"/select,\"C:\\Music\\My Song.mp3\""},
      {u"C:\\Music\\Live, 1999\\a.mp3", u"/select,\"C:\\Music\\Live, 1999\\a.mp3\""},
      {u"D:\\\u97F3\u697D\\b.ogg", u"/select,\"D:\\\u97F3\u697D\\b.ogg\""},
      {u"", u"/select,\"\""},
  };
  for (const Row& row : rows)
    EXPECT_EQ(platform::win32_backend::ExplorerSelectParameter(row.path), row.expected)
        << Narrow(row.path);
}

TEST(BrowserStartFolder, DropsOneTrailingBackslashExceptOnADriveRoot) {
  struct Row {
    std::u16string folder, expected;
  } rows[] = {
      {u"C:\\Music\\", u"C:\\Music"},
      {u"C:\\Music", u"C:\\Music"},
      {u"C:\\", u"C:\\"},
      {u"C:", u"C:"},
      {u"", u""},
      {u"D:\\a\\\\", u"D:\\a\\"},
      {u"\\\\server\\share\\", u"\\\\server\\share"},
  };
  for (const Row& row : rows)
    EXPECT_EQ(platform::win32_backend::BrowserStartFolder(row.folder), row.expected)
        << Narrow(row.folder);
}

TEST(SpecialFolderLocation, FindsTheMusicFolderAndNothingForAnUnknownNumber) {
  const std::u16string music = platform::SpecialFolderLocation(13);  // CSIDL_MYMUSIC
  ASSERT_FALSE(music.empty());
  const DWORD attributes = ::GetFileAttributesW(W(music).c_str());
  ASSERT_NE(attributes, INVALID_FILE_ATTRIBUTES) << Narrow(music);
  EXPECT_TRUE(attributes & FILE_ATTRIBUTE_DIRECTORY) << Narrow(music);
  EXPECT_EQ(platform::SpecialFolderLocation(0xFE), u"");
}

TEST(ProgramFileName, IsTheRunningProgramsFullPath) {
  const std::u16string path = platform::ProgramFileName();
  ASSERT_GT(path.size(), 3u);
  EXPECT_LE(path.size(), 260u);
  EXPECT_EQ(path[1], u':') << Narrow(path);
  const std::u16string tail = u"shell_test.exe";
  ASSERT_GE(path.size(), tail.size());
  EXPECT_EQ(path.substr(path.size() - tail.size()), tail) << Narrow(path);
  EXPECT_NE(::GetFileAttributesW(W(path).c_str()), INVALID_FILE_ATTRIBUTES);
}

TEST(OpenAddress, RefusesAnEmptyAddress) { EXPECT_FALSE(platform::OpenAddress(u"")); }

}  // namespace
