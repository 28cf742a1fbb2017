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

std::wstring ChildPath() { return WindowsPath(SHUFFLO_FAILURE_CHILD); }

struct ChildRun {
  bool finished = false;
  DWORD exitCode = 0;
  std::vector<std::wstring> reports;  // the debug output lines that start "shufflo: "
  std::vector<std::wstring> lines;    // all of them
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
  for (const DebuggedChild::Line& line : child.Lines()) run.lines.push_back(line.text);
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

bool RunsOnWine() {
  HMODULE ntdll = ::GetModuleHandleW(L"ntdll.dll");
  return ntdll && ::GetProcAddress(ntdll, "wine_get_version") != nullptr;
}

// Wine's own switch for the sound driver, an empty list of drivers while it lives:
// programs started meanwhile find no audio device at all, as on a machine without one.
class NoAudioDriver {
 public:
  NoAudioDriver() {
    if (::RegCreateKeyExW(HKEY_CURRENT_USER, L"Software\\Wine\\Drivers", 0, nullptr, 0,
                          KEY_QUERY_VALUE | KEY_SET_VALUE, nullptr, &key_,
                          nullptr) != ERROR_SUCCESS)
      return;
    wchar_t value[256] = {};
    DWORD size = sizeof value - sizeof(wchar_t);
    had_ = ::RegQueryValueExW(key_, L"Audio", nullptr, nullptr, reinterpret_cast<BYTE*>(value),
                              &size) == ERROR_SUCCESS;
    old_ = value;
    set_ = ::RegSetValueExW(key_, L"Audio", 0, REG_SZ, reinterpret_cast<const BYTE*>(L""),
                            sizeof(wchar_t)) == ERROR_SUCCESS;
  }
  ~NoAudioDriver() {
    if (!key_) return;
    if (had_) {
      ::RegSetValueExW(key_, L"Audio", 0, REG_SZ, reinterpret_cast<const BYTE*>(old_.c_str()),
                       static_cast<DWORD>((old_.size() + 1) * sizeof(wchar_t)));
    } else {
      ::RegDeleteValueW(key_, L"Audio");
    }
    ::RegCloseKey(key_);
  }
  bool Set() const { return set_; }

 private:
  HKEY key_ = nullptr;
  bool had_ = false;
  bool set_ = false;
  std::wstring old_;
};

// Without an audio device every track's open fails alike: the first failure says so,
// the rest say nothing. A file that fails for itself is said every time.
TEST(ReportFailure, OpensFailingForWantOfAnAudioDeviceAreSaidOnce) {
  struct Row {
    const char* what;
    const wchar_t* file;
    bool withoutAudioDevice;
    std::size_t lines;  // failure lines for the three failed opens
    std::wstring note;  // after MCI's text
  } rows[] = {
      // Wine then answers every open with MCIERR_INTERNAL, as for a broken file.
      {"no audio device", L"tone.mp3", true, 1,
       L" (no audio device; said once until a track opens again)"},
      {"a file that is no music", L"not-audio.mp3", false, 3, L""},
  };
  for (const Row& row : rows) {
    if (row.withoutAudioDevice && !RunsOnWine()) continue;  // Wine's switch alone takes it away
    const std::wstring file = FixturePath(row.file);
    ChildRun run;
    if (row.withoutAudioDevice) {
      NoAudioDriver noDriver;
      ASSERT_TRUE(noDriver.Set()) << row.what;
      run = RunUnderDebugger(L"opens \"" + file + L"\"");
    } else {
      run = RunUnderDebugger(L"opens \"" + file + L"\"");
    }
    ASSERT_TRUE(run.finished) << row.what;
    EXPECT_EQ(run.exitCode, 3u) << row.what << ": the opens that failed, of three";
    std::vector<DWORD> answers;
    for (const std::wstring& line : run.lines) {
      if (line.rfind(L"child: open answered ", 0) == 0)
        answers.push_back(std::stoul(line.substr(21)));
    }
    ASSERT_EQ(answers.size(), 3u) << row.what;
    const std::wstring command = L"OPEN \"" + file + L"\" Type MPEGVIDEO ALIAS report";
    const std::wstring expected =
        L"shufflo: mciSendStringW(\"" + command + L"\") failed: " + MciText(answers[0]) + row.note;
    EXPECT_EQ(run.reports, std::vector<std::wstring>(row.lines, expected))
        << row.what << Shown(run.reports);
  }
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
