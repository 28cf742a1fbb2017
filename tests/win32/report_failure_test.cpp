// Failed platform calls leave one line through OutputDebugStringW naming the call and
// giving the system's own text; calls that succeed, and outcomes the seam calls normal,
// leave none. The calls are made by a child process run under this test as its
// debugger, which receives the debug output as any debugger does.
#include <gtest/gtest.h>
#include <windows.h>
#include <mmsystem.h>

#include <string>
#include <vector>

#include "debugged_child.h"
#include "test_support.h"

namespace {

std::wstring ChildPath() {
  const std::string path = SHUFFLO_FAILURE_CHILD;
  std::wstring wide(path.begin(), path.end());
  for (wchar_t& c : wide) {
    if (c == L'/') c = L'\\';
  }
  return wide;
}

struct ChildRun {
  bool finished = false;
  DWORD exitCode = 0;
  std::vector<std::wstring> reports;  // the debug output lines that start "shufflo: "
};

// Runs the child with these arguments under this process as its debugger until it ends.
ChildRun RunUnderDebugger(const std::wstring& arguments) {
  ChildRun run;
  const std::wstring command = L"\"" + ChildPath() + L"\" " + arguments;
  DebuggedChild child;
  if (!child.Start(command)) {
    ADD_FAILURE() << Narrow(command) << ": error " << child.StartError();
    return run;
  }
  if (!child.WaitForExit(60000)) {
    ADD_FAILURE() << "waited 60 s for " << Narrow(command) << " to end";
    return run;
  }
  run.finished = true;
  run.exitCode = child.ExitCode();
  run.reports = child.Reports();
  return run;
}

// The system's text for an error code as a report line carries it: no line break,
// no trailing blanks.
std::wstring Trimmed(std::wstring text) {
  while (!text.empty() && (text.back() == L'\n' || text.back() == L'\r' || text.back() == L' '))
    text.pop_back();
  return text;
}

std::wstring SystemText(DWORD error) {
  wchar_t text[512] = {};
  ::FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, error, 0,
                   text, 512, nullptr);
  return Trimmed(text);
}

std::wstring MciText(DWORD error) {
  wchar_t text[256] = {};
  ::mciGetErrorStringW(error, text, 256);
  return Trimmed(text);
}

std::string Shown(const std::vector<std::wstring>& lines) {
  std::string shown;
  for (const std::wstring& line : lines) shown += "\n  " + Narrow(line);
  return shown.empty() ? " none" : shown;
}

TEST(ReportFailure, AFailedWin32CallLeavesOneLineWithItsSystemText) {
  // The error the same call gives this process is the text the child's line must carry.
  const std::wstring folder = FixturePath(L"no such folder");
  const std::wstring search = folder + L"\\*";
  WIN32_FIND_DATAW found = {};
  ASSERT_EQ(::FindFirstFileExW(search.c_str(), FindExInfoBasic, &found, FindExSearchNameMatch,
                               nullptr, FIND_FIRST_EX_LARGE_FETCH),
            INVALID_HANDLE_VALUE);
  const DWORD listingError = ::GetLastError();
  ASSERT_NE(listingError, static_cast<DWORD>(ERROR_FILE_NOT_FOUND));

  const ChildRun listing = RunUnderDebugger(L"listing \"" + folder + L"\"");
  ASSERT_TRUE(listing.finished);
  EXPECT_EQ(listing.exitCode, 1u);
  EXPECT_EQ(listing.reports, std::vector<std::wstring>{L"shufflo: FindFirstFileExW(\"" + search +
                                                       L"\") failed: " + SystemText(listingError)})
      << Shown(listing.reports);

  const std::wstring settings = folder + L"\\Shufflo.ini";
  ASSERT_FALSE(::WritePrivateProfileStringW(L"Check", L"Key", L"1", settings.c_str()));
  const DWORD profileError = ::GetLastError();
  const ChildRun profile = RunUnderDebugger(L"profile \"" + settings + L"\"");
  ASSERT_TRUE(profile.finished);
  EXPECT_EQ(profile.exitCode, 1u);
  EXPECT_EQ(profile.reports,
            std::vector<std::wstring>{L"shufflo: WritePrivateProfileStringW(\"" + settings +
                                      L"\") failed: " + SystemText(profileError)})
      << Shown(profile.reports);
}

TEST(ReportFailure, APathPastMaxPathReachesTheSystemInItsPrefixedForm) {
  // Wine lists deep folders with or without the \\?\ form; the line shows which the
  // system was given. Forward slashes are turned, as the form needs.
  std::wstring deep = FixturePath(L"no such folder");
  while (deep.size() < 300) deep += L"/a folder that is not there";
  std::wstring search = L"\\\\?\\" + deep + L"\\*";
  for (wchar_t& c : search) {
    if (c == L'/') c = L'\\';
  }
  WIN32_FIND_DATAW found = {};
  ASSERT_EQ(::FindFirstFileExW(search.c_str(), FindExInfoBasic, &found, FindExSearchNameMatch,
                               nullptr, FIND_FIRST_EX_LARGE_FETCH),
            INVALID_HANDLE_VALUE);
  const DWORD error = ::GetLastError();

  const ChildRun run = RunUnderDebugger(L"listing \"" + deep + L"\"");
  ASSERT_TRUE(run.finished);
  EXPECT_EQ(run.exitCode, 1u);
  EXPECT_EQ(run.reports, std::vector<std::wstring>{L"shufflo: FindFirstFileExW(\"" + search +
                                                   L"\") failed: " + SystemText(error)})
      << Shown(run.reports);
}

TEST(ReportFailure, AFailedMciCommandLeavesOneLineWithMcisText) {
  const std::wstring track = FixturePath(L"no such track.mp3");
  const ChildRun run = RunUnderDebugger(L"mci \"" + track + L"\"");
  ASSERT_TRUE(run.finished);
  ASSERT_NE(run.exitCode, 0u) << "the open of a missing file succeeded";
  const std::wstring command = L"OPEN \"" + track + L"\" Type MPEGVIDEO ALIAS report";
  EXPECT_EQ(run.reports, std::vector<std::wstring>{L"shufflo: mciSendStringW(\"" + command +
                                                   L"\") failed: " + MciText(run.exitCode)})
      << Shown(run.reports);
}

TEST(ReportFailure, AProblemIsOneLineOfItsOwn) {
  const ChildRun run = RunUnderDebugger(L"problem \"C:\\Music\\cut.wma stopped at 00:00:03\"");
  ASSERT_TRUE(run.finished);
  EXPECT_EQ(run.exitCode, 0u);
  EXPECT_EQ(run.reports,
            std::vector<std::wstring>{L"shufflo: C:\\Music\\cut.wma stopped at 00:00:03 and more"})
      << Shown(run.reports);
}

TEST(ReportFailure, CallsThatSucceedOrFindNothingAsTheSeamAllowsReportNothing) {
  std::wstring fixtures = FixturePath(L"");
  fixtures.pop_back();  // no trailing backslash
  const ChildRun run = RunUnderDebugger(L"ok \"" + fixtures + L"\"");
  ASSERT_TRUE(run.finished);
  EXPECT_EQ(run.exitCode, 0u) << "the step that failed";
  EXPECT_TRUE(run.reports.empty()) << Shown(run.reports);
}

}  // namespace
