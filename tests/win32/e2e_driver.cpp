// End-to-end run of shufflo.exe: prepares Shufflo.ini (in the Windows folder) and a
// music folder, starts the program, finds its windows by title and its gadgets by
// control identifier, reads their texts, clicks them, and checks what the program
// shows and what it leaves in the INI file and the registry.
#include <windows.h>
#include <commctrl.h>

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "test_support.h"
#include "tray_message.h"

namespace {

constexpr wchar_t kMainTitle[] = L"Tunemixer by Korvath";
constexpr wchar_t kConfigTitle[] = L"Shufflo Configuration";
constexpr wchar_t kRunKey[] = L"Software\\Microsoft\\Windows\\CurrentVersion\\Run";
constexpr wchar_t kMusic[] = L"C:\\shufflo-e2e\\music";

// Gadget numbers, the control identifiers.
constexpr int ConfigButton = 0, TrackText = 1, SkipButton = 2, QuitButton = 3, PauseButton = 4,
              SeekBar = 7, ElapsedText = 8, LengthText = 9;
constexpr int PathField = 22, AutostartBox = 24, OkButton = 26;

std::wstring ProgramPath() {
  const std::string path = SHUFFLO_PROGRAM;
  std::wstring wide(path.begin(), path.end());
  for (wchar_t& c : wide) {
    if (c == L'/') c = L'\\';
  }
  return wide;
}

bool WaitUntil(const std::function<bool()>& done, int milliseconds) {
  for (int waited = 0; waited < milliseconds; waited += 50) {
    if (done()) return true;
    ::Sleep(50);
  }
  return done();
}

std::wstring IniValue(const wchar_t* key) {
  wchar_t value[512] = {};
  ::GetPrivateProfileStringW(L"Config", key, L"<missing>", value, 512, L"Shufflo.ini");
  return value;
}

bool RunValue(std::wstring* data) {
  wchar_t value[1024] = {};
  DWORD size = sizeof value;
  if (::RegGetValueW(HKEY_CURRENT_USER, kRunKey, L"Shufflo", RRF_RT_REG_SZ, nullptr, value,
                     &size) != ERROR_SUCCESS)
    return false;
  *data = value;
  return true;
}

void DeleteRunValue() {
  HKEY key = nullptr;
  if (::RegOpenKeyExW(HKEY_CURRENT_USER, kRunKey, 0, KEY_SET_VALUE, &key) == ERROR_SUCCESS) {
    ::RegDeleteValueW(key, L"Shufflo");
    ::RegCloseKey(key);
  }
}

void RemoveFolder(const std::wstring& folder) {
  WIN32_FIND_DATAW data;
  HANDLE search = ::FindFirstFileW((folder + L"\\*").c_str(), &data);
  if (search == INVALID_HANDLE_VALUE) return;
  do {
    const std::wstring name = data.cFileName;
    if (name == L"." || name == L"..") continue;
    ::DeleteFileW((folder + L"\\" + name).c_str());
  } while (::FindNextFileW(search, &data));
  ::FindClose(search);
  ::RemoveDirectoryW(folder.c_str());
}

// The top-level window of `process` with this title.
HWND FindProgramWindow(DWORD process, const wchar_t* title, const wchar_t* className = nullptr) {
  HWND window = nullptr;
  while ((window = ::FindWindowExW(nullptr, window, className, title)) != nullptr) {
    DWORD owner = 0;
    ::GetWindowThreadProcessId(window, &owner);
    if (owner == process) return window;
  }
  return nullptr;
}

// Messages go out with a time-out, so a program that hangs fails the run instead of holding it.
LRESULT Send(HWND window, UINT message, WPARAM wParam = 0, LPARAM lParam = 0) {
  DWORD_PTR result = 0;
  ::SendMessageTimeoutW(window, message, wParam, lParam, SMTO_ABORTIFHUNG, 5000, &result);
  return static_cast<LRESULT>(result);
}

std::wstring Text(HWND window) {
  wchar_t text[1024] = {};
  Send(window, WM_GETTEXT, 1024, reinterpret_cast<LPARAM>(text));
  return text;
}

std::wstring GadgetText(HWND window, int gadget) { return Text(::GetDlgItem(window, gadget)); }

void Click(HWND window, int gadget) {
  HWND control = ::GetDlgItem(window, gadget);
  ASSERT_NE(control, nullptr) << "gadget " << gadget;
  Send(control, BM_CLICK);
}

// "hh:mm:ss" as seconds, or -1.
int Seconds(const std::wstring& time) {
  if (time.size() != 8 || time[2] != L':' || time[5] != L':') return -1;
  for (int i : {0, 1, 3, 4, 6, 7}) {
    if (time[static_cast<size_t>(i)] < L'0' || time[static_cast<size_t>(i)] > L'9') return -1;
  }
  return std::stoi(time.substr(0, 2)) * 3600 + std::stoi(time.substr(3, 2)) * 60 +
         std::stoi(time.substr(6, 2));
}

class ProgramRun : public ::testing::Test {
 protected:
  void SetUp() override {
    wchar_t windows[MAX_PATH] = {};
    ::GetWindowsDirectoryW(windows, MAX_PATH);
    ini_ = std::wstring(windows) + L"\\Shufflo.ini";
    ::DeleteFileW(ini_.c_str());
    DeleteRunValue();
    RemoveFolder(kMusic);
    ::CreateDirectoryW(L"C:\\shufflo-e2e", nullptr);
    ASSERT_TRUE(::CreateDirectoryW(kMusic, nullptr));
  }

  void TearDown() override {
    if (process_.hProcess) {
      if (::WaitForSingleObject(process_.hProcess, 0) == WAIT_TIMEOUT)
        ::TerminateProcess(process_.hProcess, 1);
      ::CloseHandle(process_.hProcess);
      ::CloseHandle(process_.hThread);
    }
    RemoveFolder(kMusic);
    ::RemoveDirectoryW(L"C:\\shufflo-e2e");
    ::DeleteFileW(ini_.c_str());
    DeleteRunValue();
  }

  static void AddMusic(const wchar_t* fixture, const wchar_t* name) {
    const std::wstring target = std::wstring(kMusic) + L"\\" + name;
    ASSERT_TRUE(::CopyFileW(FixturePath(fixture).c_str(), target.c_str(), FALSE)) << Narrow(target);
  }

  static void AddOtherFile(const wchar_t* name) {
    ASSERT_TRUE(WriteWholeFile(std::wstring(kMusic) + L"\\" + name, "not music"));
  }

  static void WriteSettings(const wchar_t* baseDir, const wchar_t* autoStart) {
    ASSERT_TRUE(::WritePrivateProfileStringW(L"Config", L"BaseDir", baseDir, L"Shufflo.ini"));
    ASSERT_TRUE(::WritePrivateProfileStringW(L"Config", L"AutoStart", autoStart, L"Shufflo.ini"));
  }

  void Start() {
    std::wstring command = L"\"" + ProgramPath() + L"\"";
    STARTUPINFOW startup = {};
    startup.cb = sizeof startup;
    ASSERT_TRUE(::CreateProcessW(nullptr, &command[0], nullptr, nullptr, FALSE, 0, nullptr,
                                 L"C:\\", &startup, &process_))
        << Narrow(command) << ": error " << ::GetLastError();
  }

  HWND WaitForWindow(const wchar_t* title, const wchar_t* className = nullptr, int ms = 20000) {
    HWND window = nullptr;
    WaitUntil([&] { return (window = FindProgramWindow(process_.dwProcessId, title, className)) != nullptr; }, ms);
    return window;
  }

  // Waits until the program has ended and returns its exit code (or STILL_ACTIVE).
  DWORD ExitCode(int ms = 15000) {
    ::WaitForSingleObject(process_.hProcess, static_cast<DWORD>(ms));
    DWORD code = STILL_ACTIVE;
    ::GetExitCodeProcess(process_.hProcess, &code);
    return code;
  }

  // Waits for "Playing <name>" and returns the name.
  static std::wstring WaitForPlaying(HWND main, int ms = 15000) {
    std::wstring text;
    WaitUntil([&] { text = GadgetText(main, TrackText); return text.rfind(L"Playing ", 0) == 0; }, ms);
    return text.rfind(L"Playing ", 0) == 0 ? text.substr(8) : std::wstring();
  }

  std::wstring ini_;
  PROCESS_INFORMATION process_ = {};
};

TEST_F(ProgramRun, PlaysPausesSkipsConfiguresHidesToTheTrayAndQuits) {
  AddMusic(L"long.mp3", L"Alpha, the first.mp3");
  AddMusic(L"long.wma", L"Beta.wma");
  AddOtherFile(L"cover.jpg");
  WriteSettings(L"C:\\shufflo-e2e\\music\\", L"0");
  Start();
  HWND main = WaitForWindow(kMainTitle);
  ASSERT_NE(main, nullptr) << "the main window opens";

  // The track line, its length and the elapsed time.
  const std::wstring name = WaitForPlaying(main);
  ASSERT_TRUE(name == L"Alpha, the first.mp3" || name == L"Beta.wma") << "playing " << Narrow(name);
  EXPECT_TRUE(WaitUntil([&] { return GadgetText(main, LengthText) == L"00:00:30"; }, 3000))
      << "length " << Narrow(GadgetText(main, LengthText));
  EXPECT_TRUE(WaitUntil([&] { return Seconds(GadgetText(main, ElapsedText)) >= 2; }, 6000))
      << "elapsed " << Narrow(GadgetText(main, ElapsedText));
  EXPECT_GT(Send(::GetDlgItem(main, SeekBar), TBM_GETPOS), 1) << "the seek bar follows";

  // Pause holds the elapsed time, Resume lets it run on.
  Click(main, PauseButton);
  EXPECT_TRUE(WaitUntil([&] { return GadgetText(main, PauseButton) == L"Resume"; }, 3000));
  ::Sleep(300);
  const std::wstring held = GadgetText(main, ElapsedText);
  ::Sleep(1500);
  EXPECT_EQ(GadgetText(main, ElapsedText), held) << "paused";
  Click(main, PauseButton);
  EXPECT_TRUE(WaitUntil([&] { return GadgetText(main, PauseButton) == L"Pause"; }, 3000));
  EXPECT_TRUE(WaitUntil([&] { return Seconds(GadgetText(main, ElapsedText)) > Seconds(held); }, 3000))
      << "resumed";

  // Skip starts a new pick from its beginning.
  const int before = Seconds(GadgetText(main, ElapsedText));
  ASSERT_GE(before, 2);
  Click(main, SkipButton);
  EXPECT_TRUE(WaitUntil([&] { return Seconds(GadgetText(main, ElapsedText)) < before; }, 5000))
      << "elapsed after skip " << Narrow(GadgetText(main, ElapsedText));
  EXPECT_FALSE(WaitForPlaying(main).empty());

  // The configuration window: tick autostart, Ok.
  Click(main, ConfigButton);
  HWND config = WaitForWindow(kConfigTitle, nullptr, 5000);
  ASSERT_NE(config, nullptr) << "the configuration window opens";
  EXPECT_EQ(GadgetText(config, PathField), L"C:\\shufflo-e2e\\music\\");
  EXPECT_EQ(Send(::GetDlgItem(config, AutostartBox), BM_GETCHECK), BST_UNCHECKED);
  Click(config, AutostartBox);
  Click(config, OkButton);
  EXPECT_TRUE(WaitUntil([&] { return !::IsWindow(config); }, 5000)) << "Ok closes it";
  EXPECT_EQ(IniValue(L"BaseDir"), L"C:\\shufflo-e2e\\music\\");
  EXPECT_EQ(IniValue(L"AutoStart"), L"1");
  std::wstring run;
  ASSERT_TRUE(RunValue(&run)) << "the Run value is written";
  EXPECT_EQ(_wcsicmp(run.c_str(), ProgramPath().c_str()), 0)
      << "Run value " << Narrow(run) << ", program " << Narrow(ProgramPath());

  // And back: untick, Ok.
  Click(main, ConfigButton);
  config = WaitForWindow(kConfigTitle, nullptr, 5000);
  ASSERT_NE(config, nullptr);
  EXPECT_EQ(Send(::GetDlgItem(config, AutostartBox), BM_GETCHECK), BST_CHECKED);
  Click(config, AutostartBox);
  Click(config, OkButton);
  EXPECT_TRUE(WaitUntil([&] { return !::IsWindow(config); }, 5000));
  EXPECT_EQ(IniValue(L"AutoStart"), L"0");
  EXPECT_FALSE(RunValue(&run)) << "the Run value is deleted";

  // Minimizing hides the window; a click on the tray icon brings it back.
  ::PostMessageW(main, WM_SYSCOMMAND, SC_MINIMIZE, 0);
  EXPECT_TRUE(WaitUntil([&] { return !::IsWindowVisible(main); }, 5000)) << "hidden to the tray";
  ::PostMessageW(main, win32::kTrayCallbackMessage, 0, WM_RBUTTONUP);
  EXPECT_TRUE(WaitUntil([&] { return ::IsWindowVisible(main) && !::IsIconic(main); }, 5000))
      << "restored from the tray";
  EXPECT_FALSE(WaitForPlaying(main).empty()) << "still playing";

  Click(main, QuitButton);
  EXPECT_EQ(ExitCode(), 0u) << "Quit ends the program with exit code 0";
}

TEST_F(ProgramRun, AShortTrackEndsAndTheOnlyFileIsPlayedAgain) {
  AddMusic(L"tone.mp3", L"short.mp3");
  WriteSettings(L"C:\\shufflo-e2e\\music\\", L"0");
  Start();
  HWND main = WaitForWindow(kMainTitle);
  ASSERT_NE(main, nullptr);
  ASSERT_EQ(WaitForPlaying(main), L"short.mp3");
  ASSERT_TRUE(WaitUntil([&] { return Seconds(GadgetText(main, ElapsedText)) >= 3; }, 8000));
  EXPECT_TRUE(WaitUntil([&] { return Seconds(GadgetText(main, ElapsedText)) <= 1; }, 8000))
      << "after the end the file starts again; elapsed " << Narrow(GadgetText(main, ElapsedText));
  EXPECT_EQ(WaitForPlaying(main), L"short.mp3");

  ::PostMessageW(main, WM_CLOSE, 0, 0);
  EXPECT_EQ(ExitCode(), 0u) << "closing the window ends the program with exit code 0";
}

TEST_F(ProgramRun, AFolderWithoutMusicShowsTheErrorAndClearsTheFolder) {
  AddOtherFile(L"readme.txt");
  AddOtherFile(L"cover.jpg");
  WriteSettings(L"C:\\shufflo-e2e\\music\\", L"1");
  Start();
  HWND box = WaitForWindow(L"ERROR", L"#32770");
  ASSERT_NE(box, nullptr) << "the ERROR box shows";
  HWND main = FindProgramWindow(process_.dwProcessId, kMainTitle);
  ASSERT_NE(main, nullptr);
  EXPECT_EQ(GadgetText(main, TrackText), L"Found 0");

  bool said = false;
  for (HWND child = ::GetWindow(box, GW_CHILD); child; child = ::GetWindow(child, GW_HWNDNEXT))
    said = said || Text(child) == L"No music files found in path specified!";
  EXPECT_TRUE(said);
  EXPECT_EQ(IniValue(L"BaseDir"), L"C:\\shufflo-e2e\\music\\") << "cleared only after the box";

  Send(box, WM_COMMAND, IDOK);
  EXPECT_EQ(ExitCode(), 0u);
  EXPECT_EQ(IniValue(L"BaseDir"), L"") << "an empty folder is stored";
  EXPECT_EQ(IniValue(L"AutoStart"), L"1") << "AutoStart is left as it was";
}

}  // namespace
