// Failed platform calls leave one line through OutputDebugStringW naming the call and
// giving the system's own text; calls that succeed, and outcomes the seam calls normal,
// leave none. The calls are made by a child process run under this test as its
// debugger, which receives the debug output as any debugger does.
#include <gtest/gtest.h>
#include <windows.h>
#include <mmsystem.h>

#include <chrono>
#include <string>
#include <vector>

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

std::wstring DebugString(HANDLE process, const OUTPUT_DEBUG_STRING_INFO& info) {
  const SIZE_T length = info.nDebugStringLength;
  if (info.fUnicode) {
    std::wstring text(length, L'\0');
    ::ReadProcessMemory(process, info.lpDebugStringData, &text[0], length * sizeof(wchar_t),
                        nullptr);
    return text.c_str();
  }
  // Debuggers that do not ask for wide strings get them converted to the ANSI code page.
  std::string bytes(length, '\0');
  ::ReadProcessMemory(process, info.lpDebugStringData, &bytes[0], length, nullptr);
  const int size = ::MultiByteToWideChar(CP_ACP, 0, bytes.c_str(), -1, nullptr, 0);
  std::wstring text(static_cast<size_t>(size > 0 ? size : 1), L'\0');
  ::MultiByteToWideChar(CP_ACP, 0, bytes.c_str(), -1, &text[0], size);
  return text.c_str();
}

// Runs the child with these arguments under this process as its debugger until it ends.
ChildRun RunUnderDebugger(const std::wstring& arguments) {
  ChildRun run;
  std::wstring command = L"\"" + ChildPath() + L"\" " + arguments;
  STARTUPINFOW startup = {};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process = {};
  if (!::CreateProcessW(nullptr, &command[0], nullptr, nullptr, FALSE, DEBUG_ONLY_THIS_PROCESS,
                        nullptr, nullptr, &startup, &process)) {
    ADD_FAILURE() << Narrow(command) << ": error " << ::GetLastError();
    return run;
  }
  std::wstring output;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (!run.finished) {
    if (std::chrono::steady_clock::now() > deadline) {
      ADD_FAILURE() << "waited 60 s for " << Narrow(command) << " to end";
      ::TerminateProcess(process.hProcess, 1);
      break;
    }
    DEBUG_EVENT event = {};
    if (!::WaitForDebugEvent(&event, 1000)) continue;
    DWORD continueStatus = DBG_CONTINUE;
    switch (event.dwDebugEventCode) {
      case OUTPUT_DEBUG_STRING_EVENT:
        output += DebugString(process.hProcess, event.u.DebugString);
        break;
      case EXCEPTION_DEBUG_EVENT:
        // The loader's breakpoint is the debugger's to take; anything else is the child's.
        if (event.u.Exception.ExceptionRecord.ExceptionCode != EXCEPTION_BREAKPOINT)
          continueStatus = DBG_EXCEPTION_NOT_HANDLED;
        break;
      case CREATE_PROCESS_DEBUG_EVENT:
        if (event.u.CreateProcessInfo.hFile) ::CloseHandle(event.u.CreateProcessInfo.hFile);
        break;
      case LOAD_DLL_DEBUG_EVENT:
        if (event.u.LoadDll.hFile) ::CloseHandle(event.u.LoadDll.hFile);
        break;
      case EXIT_PROCESS_DEBUG_EVENT:
        run.finished = true;
        run.exitCode = event.u.ExitProcess.dwExitCode;
        break;
      default:
        break;
    }
    ::ContinueDebugEvent(event.dwProcessId, event.dwThreadId, continueStatus);
  }
  ::CloseHandle(process.hThread);
  ::CloseHandle(process.hProcess);

  std::size_t begin = 0;
  while (begin < output.size()) {
    std::size_t end = output.find(L'\n', begin);
    if (end == std::wstring::npos) end = output.size();
    const std::wstring line = output.substr(begin, end - begin);
    if (line.rfind(L"shufflo: ", 0) == 0) run.reports.push_back(line);
    begin = end + 1;
  }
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

TEST(ReportFailure, CallsThatSucceedOrFindNothingAsTheSeamAllowsReportNothing) {
  std::wstring fixtures = FixturePath(L"");
  fixtures.pop_back();  // no trailing backslash
  const ChildRun run = RunUnderDebugger(L"ok \"" + fixtures + L"\"");
  ASSERT_TRUE(run.finished);
  EXPECT_EQ(run.exitCode, 0u) << "the step that failed";
  EXPECT_TRUE(run.reports.empty()) << Shown(run.reports);
}

}  // namespace
