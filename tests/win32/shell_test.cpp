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

// Each row pairs a path with the parameter Explorer is given: "/select," and then the whole path
// in double quotes. The quotes keep a blank or a comma inside the path part of one path. An empty
// path still gives a quoted empty pair.
TEST(ExplorerSelectParameter, QuotesThePathAfterSelect) {
  struct Row {
    std::u16string path, expected;
  } rows[] = {
      {u"C:\\Music\\My Song.mp3", u"/select,\"C:\\Music\\My Song.mp3\""},
      {u"C:\\Music\\Live, 1999\\a.mp3", u"/select,\"C:\\Music\\Live, 1999\\a.mp3\""},
      {u"D:\\\u97F3\u697D\\b.ogg", u"/select,\"D:\\\u97F3\u697D\\b.ogg\""},
      {u"", u"/select,\"\""},
  };
  // Narrow turns the row's path into the failure message, so a failing row names its own path.
  for (const Row& row : rows)
    EXPECT_EQ(platform::win32_backend::ExplorerSelectParameter(row.path), row.expected)
        << Narrow(row.path);
}

// Only one trailing backslash goes, so "D:\a\\" keeps one. A drive root "C:\" keeps its backslash,
// and a share such as "\\server\share\" loses it like any other folder.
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
  // An empty result means no folder was found. The attribute check below then shows that the path
  // names an existing directory.
  ASSERT_FALSE(music.empty());
  const DWORD attributes = ::GetFileAttributesW(W(music).c_str());
  ASSERT_NE(attributes, INVALID_FILE_ATTRIBUTES) << Narrow(music);
  EXPECT_TRUE(attributes & FILE_ATTRIBUTE_DIRECTORY) << Narrow(music);
  // A number with no folder behind it gives the empty string, not an error value.
  EXPECT_EQ(platform::SpecialFolderLocation(0xFE), u"");
}

TEST(ProgramFileName, IsTheRunningProgramsFullPath) {
  const std::u16string path = platform::ProgramFileName();
  // More than three characters with a colon second means a drive-letter path such as "C:\...", not
  // a bare file name.
  ASSERT_GT(path.size(), 3u);
  EXPECT_EQ(path[1], u':') << Narrow(path);
  const std::u16string tail = u"shell_test.exe";
  ASSERT_GE(path.size(), tail.size());
  // Comparing only the tail checks that the path ends in the test program's own file name,
  // wherever the build put it.
  EXPECT_EQ(path.substr(path.size() - tail.size()), tail) << Narrow(path);
  EXPECT_NE(::GetFileAttributesW(W(path).c_str()), INVALID_FILE_ATTRIBUTES);
}

// A copy of a small program run from a folder a user may unpack the program into: the
// name it finds for itself is the whole path it was started from. The copy more than
// 300 characters deep is run by run_copy_past_max_path.sh: Wine starts no program that
// deep from inside.
TEST(ProgramFileName, IsTheWholePathInAFolderWithBlanksAndNonAsciiLetters) {
  // The folder names hold blanks, a u-umlaut and two CJK characters, so the path only survives
  // through the wide (W) calls.
  const std::wstring top = L"C:\\shufflo shell test";
  const std::wstring folder = top + L"\\M\u00FCsik Player \u97F3\u697D";
  const std::wstring copy = folder + L"\\shufflo.exe";
  ::CreateDirectoryW(top.c_str(), nullptr);
  ::CreateDirectoryW(folder.c_str(), nullptr);
  // The build gives the child as an ASCII path with forward slashes. Widening it byte by byte and
  // turning each slash into a backslash gives its Windows spelling.
  const std::string child = SHUFFLO_PROGRAM_NAME_CHILD;
  std::wstring childPath(child.begin(), child.end());
  for (wchar_t& c : childPath) {
    if (c == L'/') c = L'\\';
  }
  // With FALSE as the last argument, CopyFileW overwrites a copy that is already there instead of
  // failing.
  ASSERT_TRUE(::CopyFileW(childPath.c_str(), copy.c_str(), FALSE))
      << Narrow(copy) << ": error " << ::GetLastError();

  // The copy's path is quoted twice: once as the program to start and once as its first argument.
  std::wstring command = L"\"" + copy + L"\" \"" + copy + L"\"";
  STARTUPINFOW startup = {};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process = {};
  // CreateProcessW may write into the command-line buffer, so it gets the string's own writable
  // characters rather than a constant.
  const bool started = ::CreateProcessW(nullptr, &command[0], nullptr, nullptr, FALSE, 0, nullptr,
                                        nullptr, &startup, &process) != FALSE;
  // The error is read at once, before the clean-up calls below overwrite it.
  const DWORD startError = ::GetLastError();
  DWORD code = STILL_ACTIVE;
  bool ended = false;
  if (started) {
    // A copy still running after 30 s is ended, so that its file and folders can be removed.
    ended = ::WaitForSingleObject(process.hProcess, 30000) == WAIT_OBJECT_0;
    if (!ended) ::TerminateProcess(process.hProcess, 1);
    ::GetExitCodeProcess(process.hProcess, &code);
    ::CloseHandle(process.hThread);
    ::CloseHandle(process.hProcess);
  }
  ::DeleteFileW(copy.c_str());
  ::RemoveDirectoryW(folder.c_str());
  ::RemoveDirectoryW(top.c_str());
  // The asserts come after the clean-up, so a failed start or a time-out still leaves no folder
  // behind.
  ASSERT_TRUE(started) << Narrow(command) << ": error " << startError;
  ASSERT_TRUE(ended) << "waited 30 s for " << Narrow(copy);
  EXPECT_EQ(code, 0u) << "the copy's name for itself was not " << Narrow(copy)
                      << " (its standard error says what it was)";
}

// An empty address returns false.
TEST(OpenAddress, RefusesAnEmptyAddress) { EXPECT_FALSE(platform::OpenAddress(u"")); }

}  // namespace
