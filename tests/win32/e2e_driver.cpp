// End-to-end run of shufflo.exe: prepares Shufflo.ini (the user's, under %APPDATA%) and a
// music folder, starts the program, finds its windows by title and its gadgets by
// control identifier, reads their texts, clicks them, and checks what the program
// shows and what it leaves in the INI file and the registry.
#include <windows.h>
#include <commctrl.h>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "debugged_child.h"
#include "profile_files.h"
#include "send_input.h"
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
constexpr int PathField = 22, AutostartBox = 24, OkButton = 26, CancelButton = 27;
// The gadget each window gets last: a window is found by its title before its gadgets
// exist, so a driver that reads or clicks them waits for this one first.
constexpr int MainLastGadget = LengthText, ConfigLastGadget = CancelButton;
// The message box's button: a dialog box shows once all of its controls are made.
constexpr int BoxButton = IDOK;

std::wstring ProgramPath() { return WindowsPath(SHUFFLO_PROGRAM); }

// Every place the program may keep its settings file in.
const SettingsPlaces& Settings() {
  static const SettingsPlaces places(L"Shufflo.ini", ProgramPath());
  return places;
}

std::wstring IniValue(const wchar_t* key, const wchar_t* group = L"Config") {
  return W(RawProfileValue(Settings().perUser, group, key));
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

void SetGadgetText(HWND window, int gadget, const std::wstring& text) {
  HWND control = ::GetDlgItem(window, gadget);
  ASSERT_NE(control, nullptr) << "gadget " << gadget;
  Send(control, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text.c_str()));
}

// The texts of a message box's controls, one of which is its message.
std::vector<std::wstring> BoxTexts(HWND box) {
  std::vector<std::wstring> texts;
  for (HWND child = ::GetWindow(box, GW_CHILD); child; child = ::GetWindow(child, GW_HWNDNEXT))
    texts.push_back(Text(child));
  return texts;
}

bool BoxSays(HWND box, const std::wstring& message) {
  for (const std::wstring& text : BoxTexts(box)) {
    if (text == message) return true;
  }
  return false;
}

std::string Shown(const std::vector<std::wstring>& texts) {
  std::string shown;
  for (const std::wstring& text : texts) shown += "\n  \"" + Narrow(text) + "\"";
  return shown;
}

// The system's text for an error code as the program's failure line carries it.
std::wstring SystemText(DWORD error) {
  wchar_t text[512] = {};
  ::FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, error, 0,
                   text, 512, nullptr);
  std::wstring trimmed = text;
  while (!trimmed.empty() &&
         (trimmed.back() == L'\n' || trimmed.back() == L'\r' || trimmed.back() == L' '))
    trimmed.pop_back();
  return trimmed;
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
    ini_ = Settings().perUser;
    RemoveSettings();
    DeleteRunValue();
    RemoveFolder(kMusic);
    ::CreateDirectoryW(L"C:\\shufflo-e2e", nullptr);
    ASSERT_TRUE(::CreateDirectoryW(kMusic, nullptr));
  }

  void TearDown() override {
    ForgetProcess();
    RemoveFolder(kMusic);
    for (const std::wstring& folder : madeFolders_) RemoveFolder(folder);
    ::RemoveDirectoryW(L"C:\\shufflo-e2e");
    RemoveSettings();
    DeleteRunValue();
  }

  // From every place, so that no file of an earlier row is read in its stead.
  static void RemoveSettings() {
    for (const std::wstring* path :
         {&Settings().perUser, &Settings().virtualStore, &Settings().windows, &Settings().beside})
      Remove(*path);
  }

  static void AddMusic(const wchar_t* fixture, const wchar_t* name) {
    const std::wstring target = std::wstring(kMusic) + L"\\" + name;
    ASSERT_TRUE(::CopyFileW(FixturePath(fixture).c_str(), target.c_str(), FALSE)) << Narrow(target);
  }

  // Another folder below C:\shufflo-e2e, removed after the test, with a copy of a fixture.
  void AddFolderWith(const std::wstring& folder, const wchar_t* fixture, const std::wstring& name) {
    ASSERT_TRUE(::CreateDirectoryW(folder.c_str(), nullptr)) << Narrow(folder);
    madeFolders_.push_back(folder);
    const std::wstring target = folder + L"\\" + name;
    ASSERT_TRUE(::CopyFileW(FixturePath(fixture).c_str(), target.c_str(), FALSE)) << Narrow(target);
  }

  static void AddOtherFile(const wchar_t* name) {
    ASSERT_TRUE(WriteWholeFile(std::wstring(kMusic) + L"\\" + name, "not music"));
  }

  // Written as an earlier version left it: ANSI, by the profile functions.
  static void WriteSettings(const wchar_t* baseDir, const wchar_t* autoStart) {
    const std::wstring& file = Settings().perUser;
    ::CreateDirectoryW(FolderOf(file).c_str(), nullptr);
    ASSERT_TRUE(::WritePrivateProfileStringW(L"Config", L"BaseDir", baseDir, file.c_str()));
    ASSERT_TRUE(::WritePrivateProfileStringW(L"Config", L"AutoStart", autoStart, file.c_str()));
  }

  void Start(const std::wstring& program = ProgramPath()) {
    std::wstring command = L"\"" + program + L"\"";
    STARTUPINFOW startup = {};
    startup.cb = sizeof startup;
    ASSERT_TRUE(::CreateProcessW(nullptr, &command[0], nullptr, nullptr, FALSE, 0, nullptr, L"C:\\",
                                 &startup, &process_))
        << Narrow(command) << ": error " << ::GetLastError();
  }

  // The program's window of this title once it shows and holds `lastGadget`, or null
  // after `ms` with a failure that says what was missing.
  HWND WaitForWindow(const wchar_t* title, int lastGadget, int ms = 20000,
                     const wchar_t* className = nullptr) {
    HWND window = nullptr;
    const bool ready = WaitUntil(
        [&] {
          window = FindProgramWindow(process_.dwProcessId, title, className);
          return window != nullptr && ::GetDlgItem(window, lastGadget) != nullptr &&
                 ::IsWindowVisible(window);
        },
        ms);
    if (ready) return window;
    const char* missing = "no such window";
    if (window != nullptr) {
      missing = ::GetDlgItem(window, lastGadget) == nullptr ? "the window has no such gadget"
                                                            : "the window is hidden";
    }
    ADD_FAILURE() << "waited " << ms << " ms for the window \"" << Narrow(title)
                  << "\" to show with its gadget " << lastGadget << ": " << missing;
    return nullptr;
  }

  // The program under this test as its debugger, which then has the program's debug
  // output: its "shufflo: " lines, each with when it came.
  void StartDebugged() {
    debugged_ = std::make_unique<DebuggedChild>();
    const std::wstring command = L"\"" + ProgramPath() + L"\"";
    ASSERT_TRUE(debugged_->Start(command, L"C:\\"))
        << Narrow(command) << ": error " << debugged_->StartError();
    const HANDLE self = ::GetCurrentProcess();
    ASSERT_TRUE(::DuplicateHandle(self, debugged_->Process(), self, &process_.hProcess, 0, FALSE,
                                  DUPLICATE_SAME_ACCESS));
    ASSERT_TRUE(::DuplicateHandle(self, debugged_->MainThread(), self, &process_.hThread, 0, FALSE,
                                  DUPLICATE_SAME_ACCESS));
    process_.dwProcessId = debugged_->ProcessId();
  }

  // Ends the program if it still runs and lets go of it, so that it can be started again.
  void ForgetProcess() {
    if (!process_.hProcess) return;
    if (::WaitForSingleObject(process_.hProcess, 0) == WAIT_TIMEOUT)
      ::TerminateProcess(process_.hProcess, 1);
    ::CloseHandle(process_.hProcess);
    ::CloseHandle(process_.hThread);
    process_ = {};
    debugged_.reset();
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
    WaitUntil(
        [&] {
          text = GadgetText(main, TrackText);
          return text.rfind(L"Playing ", 0) == 0;
        },
        ms);
    return text.rfind(L"Playing ", 0) == 0 ? text.substr(8) : std::wstring();
  }

  // Quits through the Quit button and lets go of the program, so it can start anew.
  void Quit(HWND main) {
    Click(main, QuitButton);
    EXPECT_EQ(ExitCode(), 0u) << "Quit ends the program with exit code 0";
    ForgetProcess();
  }

  // Opens the configuration window from the main window.
  HWND OpenConfig(HWND main) {
    Click(main, ConfigButton);
    HWND config = WaitForWindow(kConfigTitle, ConfigLastGadget, 10000);
    EXPECT_NE(config, nullptr) << "the configuration window opens";
    return config;
  }

  std::wstring ini_;
  std::vector<std::wstring> madeFolders_;
  PROCESS_INFORMATION process_ = {};
  std::unique_ptr<DebuggedChild> debugged_;  // when started by StartDebugged
};

TEST_F(ProgramRun, PlaysPausesSkipsConfiguresHidesToTheTrayAndQuits) {
  AddMusic(L"long.mp3", L"Alpha, the first.mp3");
  AddMusic(L"long.wma", L"Beta.wma");
  AddOtherFile(L"cover.jpg");
  WriteSettings(L"C:\\shufflo-e2e\\music\\", L"0");
  Start();
  HWND main = WaitForWindow(kMainTitle, MainLastGadget);
  ASSERT_NE(main, nullptr) << "the main window opens";

  // The track line, its length and the elapsed time.
  const std::wstring name = WaitForPlaying(main);
  ASSERT_TRUE(name == L"Alpha, the first.mp3" || name == L"Beta.wma") << "playing " << Narrow(name);
  // The length is cut to the second: a WMA of 30 s reads as 29.9 s or so.
  EXPECT_TRUE(WaitUntil(
      [&] {
        const int length = Seconds(GadgetText(main, LengthText));
        return length == 29 || length == 30;
      },
      3000))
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
  EXPECT_TRUE(
      WaitUntil([&] { return Seconds(GadgetText(main, ElapsedText)) > Seconds(held); }, 3000))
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
  HWND config = WaitForWindow(kConfigTitle, ConfigLastGadget, 10000);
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
  EXPECT_EQ(_wcsicmp(run.c_str(), (L"\"" + ProgramPath() + L"\"").c_str()), 0)
      << "Run value " << Narrow(run) << ", program " << Narrow(ProgramPath());

  // And back: untick, Ok.
  Click(main, ConfigButton);
  config = WaitForWindow(kConfigTitle, ConfigLastGadget, 10000);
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
  ::PostMessageW(main, platform::win32_backend::kTrayCallbackMessage, 0, WM_RBUTTONUP);
  EXPECT_TRUE(WaitUntil([&] { return ::IsWindowVisible(main) && !::IsIconic(main); }, 5000))
      << "restored from the tray";
  EXPECT_FALSE(WaitForPlaying(main).empty()) << "still playing";

  Click(main, QuitButton);
  EXPECT_EQ(ExitCode(), 0u) << "Quit ends the program with exit code 0";
}

TEST_F(ProgramRun, MediaKeysPauseResumeAndSkipWhileFocusedAndWhileHiddenInTheTray) {
  AddMusic(L"long.mp3", L"long.mp3");
  WriteSettings(L"C:\\shufflo-e2e\\music\\", L"0");
  Start();
  HWND main = WaitForWindow(kMainTitle, MainLastGadget);
  ASSERT_NE(main, nullptr);
  ASSERT_EQ(WaitForPlaying(main), L"long.mp3");
  EXPECT_TRUE(WaitUntil([&] { return ::GetForegroundWindow() == main; }, 5000))
      << "the main window has the focus";

  struct Step {
    WORD key;
    const wchar_t* button;  // what the pause button then offers
  };
  // Play/Pause toggles; Stop pauses.
  const Step toggles[] = {{VK_MEDIA_PLAY_PAUSE, L"Resume"},
                          {VK_MEDIA_PLAY_PAUSE, L"Pause"},
                          {VK_MEDIA_STOP, L"Resume"},
                          {VK_MEDIA_PLAY_PAUSE, L"Pause"}};
  for (const Step& step : toggles) {
    PressKey(step.key);
    EXPECT_TRUE(WaitUntil([&] { return GadgetText(main, PauseButton) == step.button; }, 5000))
        << "focused: key " << step.key << " left the button at "
        << Narrow(GadgetText(main, PauseButton)) << ", not " << Narrow(step.button);
  }

  // Next Track starts a new pick from its beginning.
  ASSERT_TRUE(WaitUntil([&] { return Seconds(GadgetText(main, ElapsedText)) >= 2; }, 8000));
  int before = Seconds(GadgetText(main, ElapsedText));
  PressKey(VK_MEDIA_NEXT_TRACK);
  EXPECT_TRUE(WaitUntil([&] { return Seconds(GadgetText(main, ElapsedText)) < before; }, 5000))
      << "focused: elapsed after Next " << Narrow(GadgetText(main, ElapsedText));

  // Hidden in the notification area, the keys act all the same and leave it hidden.
  ::PostMessageW(main, WM_SYSCOMMAND, SC_MINIMIZE, 0);
  ASSERT_TRUE(WaitUntil([&] { return !::IsWindowVisible(main); }, 5000)) << "hidden to the tray";
  ASSERT_TRUE(WaitUntil([&] { return Seconds(GadgetText(main, ElapsedText)) >= 2; }, 8000));
  PressKey(VK_MEDIA_PLAY_PAUSE);
  EXPECT_TRUE(WaitUntil([&] { return GadgetText(main, PauseButton) == L"Resume"; }, 5000))
      << "hidden: Play/Pause pauses";
  before = Seconds(GadgetText(main, ElapsedText));
  PressKey(VK_MEDIA_NEXT_TRACK);
  EXPECT_TRUE(WaitUntil(
      [&] {
        return GadgetText(main, PauseButton) == L"Pause" &&
               Seconds(GadgetText(main, ElapsedText)) < before;
      },
      5000))
      << "hidden: Next plays a new pick from its beginning; elapsed "
      << Narrow(GadgetText(main, ElapsedText)) << ", button "
      << Narrow(GadgetText(main, PauseButton));
  PressKey(VK_MEDIA_STOP);
  EXPECT_TRUE(WaitUntil([&] { return GadgetText(main, PauseButton) == L"Resume"; }, 5000))
      << "hidden: Stop pauses";
  EXPECT_FALSE(::IsWindowVisible(main)) << "the keys leave the window in the tray";

  ::PostMessageW(main, platform::win32_backend::kTrayCallbackMessage, 0, WM_LBUTTONUP);
  EXPECT_TRUE(WaitUntil([&] { return ::IsWindowVisible(main) && !::IsIconic(main); }, 5000))
      << "restored from the tray";
  Click(main, QuitButton);
  EXPECT_EQ(ExitCode(), 0u);
}

TEST_F(ProgramRun, AShortTrackEndsAndTheOnlyFileIsPlayedAgain) {
  AddMusic(L"tone.mp3", L"short.mp3");
  WriteSettings(L"C:\\shufflo-e2e\\music\\", L"0");
  Start();
  HWND main = WaitForWindow(kMainTitle, MainLastGadget);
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
  HWND box = WaitForWindow(L"ERROR", BoxButton, 20000, L"#32770");
  ASSERT_NE(box, nullptr) << "the ERROR box shows";
  HWND main = WaitForWindow(kMainTitle, MainLastGadget, 0);
  ASSERT_NE(main, nullptr) << "the main window is there under the box";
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

// ---------------------------------------------------------------- settings rows

TEST_F(ProgramRun, ANonLatinFolderChosenInTheWindowIsStoredAndPlayedAtTheNextStart) {
  AddMusic(L"long.mp3", L"long.mp3");
  WriteSettings(L"C:\\shufflo-e2e\\music\\", L"0");
  struct Row {
    const char* what;
    std::wstring folder, track;
  } rows[] = {
      {"CJK", L"C:\\shufflo-e2e\\\u97F3\u697D", L"\u66F2.mp3"},
      {"emoji", L"C:\\shufflo-e2e\\\U0001F3B8", L"riff \U0001F3B8.mp3"},
  };
  for (const Row& row : rows) {
    AddFolderWith(row.folder, L"long.mp3", row.track);
    Start();
    HWND main = WaitForWindow(kMainTitle, MainLastGadget);
    ASSERT_NE(main, nullptr) << row.what;
    ASSERT_FALSE(WaitForPlaying(main).empty()) << row.what;
    HWND config = OpenConfig(main);
    ASSERT_NE(config, nullptr) << row.what;
    SetGadgetText(config, PathField, row.folder + L"\\");
    Click(config, OkButton);
    EXPECT_TRUE(WaitUntil([&] { return !::IsWindow(config); }, 5000)) << row.what << ": Ok closes";
    EXPECT_EQ(IniValue(L"BaseDir"), row.folder + L"\\") << row.what;
    EXPECT_TRUE(StartsWithUtf16Mark(ini_)) << row.what << ": a file that keeps every character";
    Quit(main);

    Start();
    main = WaitForWindow(kMainTitle, MainLastGadget);
    ASSERT_NE(main, nullptr) << row.what;
    EXPECT_EQ(WaitForPlaying(main), row.track) << row.what << ": the next start plays from it";
    Quit(main);
  }
}

TEST_F(ProgramRun, TheRunValueQuotesAProgramInAFolderWithBlanksAndNonAsciiLetters) {
  // Unquoted, Windows would start C:\shufflo-e2e\M\u00FCsik.exe at logon, if there was one.
  const std::wstring folder = L"C:\\shufflo-e2e\\M\u00FCsik Player \u97F3\u697D";
  ASSERT_TRUE(::CreateDirectoryW(folder.c_str(), nullptr));
  madeFolders_.push_back(folder);
  const std::wstring copy = folder + L"\\shufflo.exe";
  ASSERT_TRUE(::CopyFileW(ProgramPath().c_str(), copy.c_str(), FALSE));
  AddMusic(L"long.mp3", L"long.mp3");
  WriteSettings(L"C:\\shufflo-e2e\\music\\", L"0");

  Start(copy);
  HWND main = WaitForWindow(kMainTitle, MainLastGadget);
  ASSERT_NE(main, nullptr);
  HWND config = OpenConfig(main);
  ASSERT_NE(config, nullptr);
  Click(config, AutostartBox);
  Click(config, OkButton);
  EXPECT_TRUE(WaitUntil([&] { return !::IsWindow(config); }, 5000)) << "Ok closes it";
  std::wstring run;
  ASSERT_TRUE(RunValue(&run)) << "the Run value is written";
  EXPECT_EQ(run, L"\"" + copy + L"\"");
  Quit(main);
}

TEST_F(ProgramRun, OkWithASettingsFileThatCannotBeWrittenSaysWhyAndChangesNothing) {
  AddMusic(L"long.mp3", L"long.mp3");
  const std::string settings =
      Utf16File(u"; mine\r\n[Config]\r\nBaseDir=C:\\shufflo-e2e\\music\\\r\nAutoStart=0\r\n");
  struct Row {
    const char* what;
    bool readOnly;  // else held open by another program
  } rows[] = {
      // Readers welcome, writers refused: an editor, a backup or sync tool.
      {"held open by another program", false},
      // Windows refuses every writer of such a file with access denied.
      {"read-only", true},
  };
  for (const Row& row : rows) {
    Remove(ini_);
    Put(ini_, settings);
    Start();
    HWND main = WaitForWindow(kMainTitle, MainLastGadget);
    ASSERT_NE(main, nullptr) << row.what;
    ASSERT_EQ(WaitForPlaying(main), L"long.mp3") << row.what;
    HWND config = OpenConfig(main);
    ASSERT_NE(config, nullptr) << row.what;
    Click(config, AutostartBox);
    SetGadgetText(config, PathField, L"C:\\shufflo-e2e\\");

    HANDLE held = INVALID_HANDLE_VALUE;
    std::wstring reason;
    if (row.readOnly) {
      ASSERT_TRUE(::SetFileAttributesW(ini_.c_str(), FILE_ATTRIBUTE_READONLY));
      reason = SystemText(ERROR_ACCESS_DENIED);
    } else {
      held = ::CreateFileW(ini_.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
      ASSERT_NE(held, INVALID_HANDLE_VALUE);
      // What the profile functions answer every writer now.
      ASSERT_FALSE(::WritePrivateProfileStringW(L"Config", L"AutoStart", L"1", ini_.c_str()));
      reason = SystemText(::GetLastError());
    }
    const std::wstring expected = L"Could not save the settings to " + ini_ + L": " + reason;

    Click(config, OkButton);
    HWND box = WaitForWindow(L"ERROR", BoxButton, 10000, L"#32770");
    ASSERT_NE(box, nullptr) << row.what << ": the ERROR box shows";
    EXPECT_TRUE(BoxSays(box, expected)) << row.what << ": expected \"" << Narrow(expected)
                                        << "\"; the box holds" << Shown(BoxTexts(box));
    Send(box, WM_COMMAND, IDOK);
    EXPECT_TRUE(WaitUntil([&] { return !::IsWindow(box); }, 5000));
    if (held != INVALID_HANDLE_VALUE) ::CloseHandle(held);

    EXPECT_TRUE(::IsWindow(config) && ::IsWindowVisible(config))
        << row.what << ": the window stays open";
    EXPECT_EQ(GadgetText(config, PathField), L"C:\\shufflo-e2e\\") << "with the user's choice";
    EXPECT_EQ(ReadWholeFile(ini_), settings) << row.what << ": the file is as it was";
    std::wstring run;
    EXPECT_FALSE(RunValue(&run)) << row.what << ": a Run value " << Narrow(run);

    Click(config, CancelButton);
    EXPECT_TRUE(WaitUntil([&] { return !::IsWindow(config); }, 5000)) << "Cancel closes it";
    // The window opens with what the program holds: the settings of before.
    config = OpenConfig(main);
    ASSERT_NE(config, nullptr);
    EXPECT_EQ(GadgetText(config, PathField), L"C:\\shufflo-e2e\\music\\") << row.what;
    EXPECT_EQ(Send(::GetDlgItem(config, AutostartBox), BM_GETCHECK), BST_UNCHECKED) << row.what;
    Click(config, CancelButton);
    EXPECT_TRUE(WaitUntil([&] { return !::IsWindow(config); }, 5000));
    EXPECT_EQ(ReadWholeFile(ini_), settings) << row.what;
    Quit(main);
  }
}

TEST_F(ProgramRun, AFolderOf512CharactersIsRefusedAndTheWindowStaysOpen) {
  AddMusic(L"long.mp3", L"long.mp3");
  WriteSettings(L"C:\\shufflo-e2e\\music\\", L"0");
  const std::string settings = ReadWholeFile(ini_);
  Start();
  HWND main = WaitForWindow(kMainTitle, MainLastGadget);
  ASSERT_NE(main, nullptr);
  HWND config = OpenConfig(main);
  ASSERT_NE(config, nullptr);
  // A stored value is read back cut to 511 characters, so a longer one is not stored.
  const std::wstring tooLong = L"C:\\" + std::wstring(509, L'x');
  ASSERT_EQ(tooLong.size(), 512u);
  SetGadgetText(config, PathField, tooLong);
  Click(config, OkButton);
  HWND box = WaitForWindow(L"ERROR", BoxButton, 10000, L"#32770");
  ASSERT_NE(box, nullptr) << "the ERROR box shows";
  EXPECT_TRUE(
      BoxSays(box, L"The music folder path is longer than 511 characters and cannot be saved."))
      << "the box holds" << Shown(BoxTexts(box));
  Send(box, WM_COMMAND, IDOK);
  EXPECT_TRUE(WaitUntil([&] { return !::IsWindow(box); }, 5000));
  EXPECT_TRUE(::IsWindow(config) && ::IsWindowVisible(config)) << "the window stays open";
  EXPECT_EQ(GadgetText(config, PathField), tooLong);
  EXPECT_EQ(ReadWholeFile(ini_), settings) << "the file is as it was";
  Click(config, CancelButton);
  EXPECT_TRUE(WaitUntil([&] { return !::IsWindow(config); }, 5000));
  Quit(main);
}

// The Windows folder read-only, as a standard user finds it on Windows; run by
// readonly_windows.sh, which makes the Wine prefix's folder so for this run alone.
class ReadOnlyWindowsFolder : public ProgramRun {
 protected:
  void SetUp() override {
    ProgramRun::SetUp();
    if (FolderCanBeWritten(FolderOf(Settings().windows))) {
      FAIL() << "the Windows folder is writable: run this through readonly_windows.sh";
    }
    ASSERT_FALSE(Exists(Settings().windows)) << "a settings file left in the Windows folder";
  }
};

TEST_F(ReadOnlyWindowsFolder, OkSavesToTheUsersFileAndTheNextStartPlaysFromIt) {
  AddMusic(L"long.mp3", L"first.mp3");
  AddFolderWith(L"C:\\shufflo-e2e\\second", L"long.mp3", L"second.mp3");
  // Where Windows put the settings of an earlier 32-bit build.
  Put(Settings().virtualStore,
      "[Config]\r\nBaseDir=C:\\shufflo-e2e\\music\\\r\nAutoStart=0\r\n[Kept]\r\nx=1\r\n");
  Start();
  HWND main = WaitForWindow(kMainTitle, MainLastGadget);
  ASSERT_NE(main, nullptr);
  ASSERT_EQ(WaitForPlaying(main), L"first.mp3") << "the earlier settings are read";
  HWND config = OpenConfig(main);
  ASSERT_NE(config, nullptr);
  SetGadgetText(config, PathField, L"C:\\shufflo-e2e\\second\\");
  Click(config, OkButton);
  EXPECT_TRUE(WaitUntil([&] { return !::IsWindow(config); }, 5000)) << "Ok closes it";
  EXPECT_EQ(IniValue(L"BaseDir"), L"C:\\shufflo-e2e\\second\\");
  EXPECT_EQ(IniValue(L"x", L"Kept"), L"1") << "the earlier file's other lines are kept";
  EXPECT_FALSE(Exists(Settings().windows));
  Quit(main);

  Start();
  main = WaitForWindow(kMainTitle, MainLastGadget);
  ASSERT_NE(main, nullptr);
  EXPECT_EQ(WaitForPlaying(main), L"second.mp3") << "the next start reads the user's file";
  Quit(main);
}

// ---------------------------------------------------------------- robustness rows

// Files with music names that hold no playable sound, next to the good ones.
class FaultRun : public ProgramRun {
 protected:
  static void AddBadFiles() {
    ASSERT_TRUE(WriteWholeFile(std::wstring(kMusic) + L"\\zero bytes.mp3", ""));
    ASSERT_TRUE(WriteWholeFile(std::wstring(kMusic) + L"\\text.mp3", std::string(1000, 't')));
    // No picture named .ogg here: Wine's MPEGVideo device never returns from opening
    // one (its decoder waits for a sound stream that never comes), and each such pick
    // costs the 10 s an open is given. Opens that never return have rows of their own
    // below; the Linux program's runs have the picture.
    const std::string tone = ReadWholeFile(FixturePath(L"tone.mp3"));
    ASSERT_GT(tone.size(), 300u);
    ASSERT_TRUE(WriteWholeFile(std::wstring(kMusic) + L"\\truncated.mp3", tone.substr(0, 300)));
  }

  // Processor time the program has used, in seconds.
  double CpuSeconds() {
    FILETIME created, exited, kernel, user;
    if (!::GetProcessTimes(process_.hProcess, &created, &exited, &kernel, &user)) return -1;
    auto seconds = [](const FILETIME& t) {
      return static_cast<double>((static_cast<ULONGLONG>(t.dwHighDateTime) << 32) |
                                 t.dwLowDateTime) /
             1e7;
    };
    return seconds(kernel) + seconds(user);
  }
};

TEST_F(FaultRun, BadFilesAmongGoodOnesArePassedOver) {
  AddMusic(L"tone.mp3", L"good.mp3");
  AddBadFiles();
  AddMusic(L"tone.mp3", L"deleted after the scan.mp3");
  WriteSettings(L"C:\\shufflo-e2e\\music\\", L"0");
  Start();
  HWND main = WaitForWindow(kMainTitle, MainLastGadget);
  ASSERT_NE(main, nullptr);
  ASSERT_FALSE(WaitForPlaying(main, 30000).empty()) << "something plays";
  ASSERT_TRUE(::DeleteFileW((std::wstring(kMusic) + L"\\deleted after the scan.mp3").c_str()) ||
              GadgetText(main, TrackText) == L"Playing deleted after the scan.mp3");
  // The good five-second track comes back again and again: each bad pick is passed
  // over. Three plays take about fifteen seconds; the deadline leaves room for a
  // loaded machine, and the time is the clock's, however long each look takes.
  int plays = 0;
  bool wasStarting = false;
  std::string seen;  // the track line and elapsed time as they changed, for the failure message
  std::wstring last;
  const ULONGLONG start = ::GetTickCount64();
  while (plays < 3 && ::GetTickCount64() - start < 120000) {
    const std::wstring line = GadgetText(main, TrackText);
    const std::wstring elapsed = GadgetText(main, ElapsedText);
    if (line + elapsed != last) {
      seen += "\n  " + std::to_string((::GetTickCount64() - start) / 1000) + " s: \"" +
              Narrow(line) + "\" " + Narrow(elapsed);
      last = line + elapsed;
    }
    // A play is the track in its first two seconds, also when it was picked twice in a
    // row and the line never changed.
    const int second = Seconds(elapsed);
    const bool starting = line == L"Playing good.mp3" && second >= 0 && second <= 1;
    if (starting && !wasStarting) ++plays;
    wasStarting = starting;
    ASSERT_EQ(ExitCode(0), static_cast<DWORD>(STILL_ACTIVE)) << "the program ended" << seen;
    ::Sleep(100);
  }
  EXPECT_GE(plays, 3) << "the good track among bad files within 120 s; the program showed:" << seen;
  Click(main, QuitButton);
  EXPECT_EQ(ExitCode(), 0u);
}

TEST_F(FaultRun, WithEveryFileBadItStaysIdleAndAnswers) {
  AddBadFiles();
  WriteSettings(L"C:\\shufflo-e2e\\music\\", L"0");
  for (const bool quit : {true, false}) {
    Start();
    HWND main = WaitForWindow(kMainTitle, MainLastGadget);
    ASSERT_NE(main, nullptr);
    // Past the first rounds of tries, once the waits between them have grown.
    ::Sleep(20000);
    const double before = CpuSeconds();
    ::Sleep(16000);
    const double share = (CpuSeconds() - before) / 16.0;
    // A program that spins holds a core; one that waits between tries uses a few per cent.
    EXPECT_LT(share, 0.05) << (quit ? "Quit" : "close") << " run: " << share * 100
                           << " % of a core";
    const ULONGLONG asked = ::GetTickCount64();
    if (quit) {
      ::PostMessageW(main, WM_COMMAND, MAKEWPARAM(QuitButton, BN_CLICKED),
                     reinterpret_cast<LPARAM>(::GetDlgItem(main, QuitButton)));
    } else {
      ::PostMessageW(main, WM_CLOSE, 0, 0);
    }
    // The program has answered once its window is hidden on the way out. Wine then
    // waits two seconds for a window manager to confirm it (there is none on the test
    // display) before the window is gone and the process ends. The program answers
    // within a tenth of a second or so; the deadline leaves room for a busy machine.
    EXPECT_TRUE(WaitUntil([&] { return !::IsWindowVisible(main); }, 10000))
        << (quit ? "Quit" : "close") << " left the window visible for "
        << ::GetTickCount64() - asked << " ms";
    EXPECT_EQ(ExitCode(10000), 0u)
        << (quit ? "Quit" : "close") << " did not end the program with code 0";
    ForgetProcess();
  }
}

// Whether the window handles `message` within a second.
bool Answers(HWND window, UINT message, WPARAM wParam = 0, LPARAM lParam = 0) {
  DWORD_PTR result = 0;
  return ::SendMessageTimeoutW(window, message, wParam, lParam, SMTO_NORMAL, 1000, &result) != 0;
}

// A file whose open never returns (Wine's decoder waits for good on 10 ms of ALAC) is
// the first pick: while its open runs the window answers, and Quit and the close box
// end the program with exit code 0 without waiting for it.
TEST_F(FaultRun, QuitAndTheCloseBoxEndTheProgramWhileAnOpenNeverReturns) {
  AddMusic(L"never-opens.m4a", L"never opens.m4a");
  WriteSettings(L"C:\\shufflo-e2e\\music\\", L"0");
  for (const bool quit : {true, false}) {
    const char* how = quit ? "Quit" : "close";
    Start();
    HWND main = WaitForWindow(kMainTitle, MainLastGadget);
    ASSERT_NE(main, nullptr) << how;
    // The count shows just before the first pick's open begins, which is given 10 s.
    ASSERT_TRUE(WaitUntil([&] { return GadgetText(main, TrackText) == L"Found 1"; }, 20000))
        << how << ": " << Narrow(GadgetText(main, TrackText));
    const ULONGLONG opening = ::GetTickCount64();
    int looks = 0;
    while (::GetTickCount64() - opening < 3000) {
      wchar_t text[64] = {};
      ASSERT_TRUE(
          Answers(::GetDlgItem(main, TrackText), WM_GETTEXT, 64, reinterpret_cast<LPARAM>(text)))
          << how << ": the track line went unread " << ::GetTickCount64() - opening
          << " ms into the open";
      ASSERT_TRUE(Answers(::GetDlgItem(main, PauseButton), BM_CLICK))
          << how << ": a click on Pause went unanswered " << ::GetTickCount64() - opening
          << " ms into the open";
      ++looks;
      ::Sleep(200);
    }
    EXPECT_GE(looks, 5) << how;
    ASSERT_LT(::GetTickCount64() - opening, 8000u) << how << ": the open may have been given up";
    if (quit) {
      ASSERT_TRUE(Answers(::GetDlgItem(main, QuitButton), BM_CLICK)) << "a click on Quit";
    } else {
      ::PostMessageW(main, WM_CLOSE, 0, 0);
    }
    EXPECT_EQ(ExitCode(10000), 0u) << how << " while the open runs";
    ForgetProcess();
  }
}

// Beside a good track, a file whose open never returns holds the program up for the
// 10 s an open is given and no longer: one line names it, and the next pick plays.
TEST_F(FaultRun, AnOpenThatNeverReturnsIsGivenUpAtItsDeadlineAndTheNextPickPlays) {
  AddMusic(L"never-opens.m4a", L"never opens.m4a");
  AddMusic(L"tone.mp3", L"good.mp3");
  WriteSettings(L"C:\\shufflo-e2e\\music\\", L"0");
  StartDebugged();
  HWND main = WaitForWindow(kMainTitle, MainLastGadget);
  ASSERT_NE(main, nullptr);
  const std::wstring givenUp =
      L"shufflo: " + std::wstring(kMusic) + L"\\never opens.m4a did not open within 10 s";

  // A pick starts when the track before it stops showing, or when one is given up; the
  // first with the count. Picks are random, so the run lasts until a given-up open is
  // followed by the good track.
  ULONGLONG pickStart = ::GetTickCount64();
  std::vector<ULONGLONG> held;  // ms each given-up pick held the program
  std::size_t linesTaken = 0;
  ULONGLONG givenUpAt = 0;  // of the last given-up open, while no track has played since
  ULONGLONG goodAfter = 0;  // ms from a given-up open to the good track's start
  std::string seen;
  std::wstring last;
  const ULONGLONG start = ::GetTickCount64();
  while (goodAfter == 0 && ::GetTickCount64() - start < 120000) {
    const ULONGLONG now = ::GetTickCount64();
    const std::wstring text = GadgetText(main, TrackText);
    if (text != last)
      seen += "\n  " + std::to_string((now - start) / 1000) + " s: \"" + Narrow(text) + "\"";
    const std::vector<DebuggedChild::Line> lines = debugged_->Lines(givenUp);
    for (; linesTaken < lines.size(); ++linesTaken) {
      held.push_back(lines[linesTaken].at - pickStart);
      pickStart = givenUpAt = lines[linesTaken].at;
      seen += "\n  " + std::to_string((givenUpAt - start) / 1000) + " s: given up";
    }
    if (text.rfind(L"Playing ", 0) == 0) {
      if (text == L"Playing good.mp3" && last != text && givenUpAt != 0)
        goodAfter = now - givenUpAt;
      givenUpAt = 0;
      pickStart = now;
    }
    last = text;
    ASSERT_EQ(ExitCode(0), static_cast<DWORD>(STILL_ACTIVE)) << "the program ended" << seen;
    ::Sleep(100);
  }
  ASSERT_NE(goodAfter, 0u) << "no given-up open followed by the good track within 120 s" << seen;
  EXPECT_LE(goodAfter, 3000u) << "ms from giving up to the good track" << seen;
  for (const ULONGLONG ms : held) {
    EXPECT_GE(ms, 9000u) << "a pick given up before its 10 s" << seen;
    EXPECT_LE(ms, 13000u) << "a pick held the program past its 10 s" << seen;
  }
  Quit(main);
}

// A WMA cut short, as a broken download leaves it, among good tracks: once its data
// ends (after about 3 s of its 20) the device reads "stopped", one line says where it
// stopped, and the program moves on at once instead of showing 00:00:00 until the
// length has passed.
TEST_F(FaultRun, ACutWmaIsLeftWhenItsDataEnds) {
  AddMusic(L"cut.wma", L"cut.wma");
  AddMusic(L"tone.mp3", L"good.mp3");
  WriteSettings(L"C:\\shufflo-e2e\\music\\", L"0");
  StartDebugged();
  HWND main = WaitForWindow(kMainTitle, MainLastGadget);
  ASSERT_NE(main, nullptr);
  const std::wstring stopped = L"shufflo: " + std::wstring(kMusic) + L"\\cut.wma stopped at ";
  ULONGLONG cutStart = 0;
  std::vector<DebuggedChild::Line> lines;
  const ULONGLONG start = ::GetTickCount64();
  while (lines.empty() && ::GetTickCount64() - start < 120000) {
    if (cutStart == 0 && GadgetText(main, TrackText) == L"Playing cut.wma")
      cutStart = ::GetTickCount64();
    lines = debugged_->Lines(stopped);
    ::Sleep(100);
  }
  ASSERT_NE(cutStart, 0u) << "cut.wma was not picked within 120 s";
  ASSERT_FALSE(lines.empty()) << "no line says where cut.wma stopped";
  EXPECT_LE(lines[0].at - cutStart, 12000u) << "ms from its start until cut.wma was left";
  const std::wstring where = lines[0].text.substr(stopped.size());
  EXPECT_TRUE(where.rfind(L"00:00:0", 0) == 0 && where.size() == 20 &&
              where.substr(8) == L" of 00:00:20")
      << Narrow(where);
  EXPECT_TRUE(WaitUntil([&] { return GadgetText(main, TrackText) == L"Playing good.mp3"; }, 60000))
      << "the good track plays on";
  Quit(main);
}

// The corpus of broken files the Linux program is run over too (make_broken_corpus.py),
// among its good tracks: each file with the most seconds of it that can be heard.
struct CorpusFile {
  std::wstring name;
  double decodable = 0;
  bool good = false;
};

std::wstring BrokenCorpusPath(const std::wstring& name) {
  const std::string folder = SHUFFLO_BROKEN_CORPUS;
  std::wstring path(folder.begin(), folder.end());
  for (wchar_t& c : path) {
    if (c == L'/') c = L'\\';
  }
  return name.empty() ? path : path + L"\\" + name;
}

// From the list the corpus script writes beside the corpus: "name<TAB>seconds" lines.
std::vector<CorpusFile> BrokenCorpus() {
  std::vector<CorpusFile> files;
  const std::string list = ReadWholeFile(BrokenCorpusPath(L"") + L".list");
  std::size_t at = 0;
  for (std::size_t end; (end = list.find('\n', at)) != std::string::npos; at = end + 1) {
    const std::string line = list.substr(at, end - at);
    const std::size_t tab = line.find('\t');
    if (tab == std::string::npos) continue;
    CorpusFile file;
    file.name = W(U16(line.substr(0, tab)));
    file.decodable = std::stod(line.substr(tab + 1));
    file.good = file.name.rfind(L"good ", 0) == 0;
    files.push_back(file);
  }
  return files;
}

// The program over the corpus, watched from outside through its window and its lines.
// A stay is the time from one thing the program shows (the track line changing, or a
// line of its own) to the next: on a file it plays, at most what can be heard of it
// plus the play loop's 10 s guard; otherwise at most the 10 s an open is given. Each
// limit has a margin for the second before a stopped device is believed, the 3 s a
// close may take, and a busy machine.
class CorpusWatch {
 public:
  static constexpr double kGuardSeconds = 10, kOpenSeconds = 10, kMarginSeconds = 5;
  // The window may stand still while a device that went quiet is waited for (3 s).
  static constexpr UINT kAnswerMilliseconds = 5000;

  CorpusWatch(HWND main, DebuggedChild& program, std::vector<CorpusFile> files)
      : main_(main),
        program_(program),
        files_(std::move(files)),
        since_(::GetTickCount64()),
        start_(since_) {}

  // Looks once; a failure, and false, for a stay past its limit or a window that does
  // not answer within kAnswerMilliseconds.
  bool Look() {
    wchar_t text[1024] = {};
    DWORD_PTR copied = 0;
    if (!::SendMessageTimeoutW(::GetDlgItem(main_, TrackText), WM_GETTEXT, 1024,
                               reinterpret_cast<LPARAM>(text), SMTO_NORMAL, kAnswerMilliseconds,
                               &copied)) {
      ADD_FAILURE() << "the track line went unread for " << kAnswerMilliseconds << " ms" << Seen();
      return false;
    }
    const ULONGLONG now = ::GetTickCount64();
    const std::wstring line = text;
    const std::size_t lines = program_.Lines(L"shufflo: ").size();
    if (line != line_ || lines != lines_) {
      char at[32];
      std::snprintf(at, sizeof at, "%.1f", static_cast<double>(now - start_) / 1000);
      seen_ += "\n  " + std::string(at) + " s: \"" + Narrow(line) + "\"";
      for (std::size_t i = lines_; i < lines; ++i)
        seen_ += "\n      " + Narrow(program_.Lines(L"shufflo: ")[i].text);
      line_ = line;
      lines_ = lines;
      since_ = now;
    }
    const CorpusFile* playing = Playing();
    const double limit = playing ? playing->decodable + kGuardSeconds + kMarginSeconds
                                 : kOpenSeconds + kMarginSeconds;
    const double stay = static_cast<double>(now - since_) / 1000;
    if (stay <= limit) return true;
    ADD_FAILURE() << "stood " << stay << " s on \"" << Narrow(line) << "\", more than " << limit
                  << " s" << Seen();
    return false;
  }

  // The corpus file the track line says is playing, or null.
  const CorpusFile* Playing() const {
    for (const CorpusFile& file : files_) {
      if (line_ == L"Playing " + file.name) return &file;
    }
    return nullptr;
  }

  // Waits for `done`, looking at the program meanwhile; false after `ms`, or at a stay
  // past its limit.
  bool WaitFor(const std::function<bool()>& done, int ms = 5000) {
    const ULONGLONG start = ::GetTickCount64();
    for (;;) {
      if (!Look()) return false;
      if (done()) return true;
      if (::GetTickCount64() - start >= static_cast<ULONGLONG>(ms)) return false;
      ::Sleep(100);
    }
  }

  // The files named by the track line or by a line of the program so far.
  std::vector<std::wstring> Tried() const {
    std::vector<std::wstring> tried;
    const std::vector<DebuggedChild::Line> lines = program_.Lines(L"shufflo: ");
    for (const CorpusFile& file : files_) {
      const std::wstring path = std::wstring(kMusic) + L"\\" + file.name;
      bool named = seen_.find("\"Playing " + Narrow(file.name) + "\"") != std::string::npos;
      for (const DebuggedChild::Line& line : lines)
        named = named || line.text.find(path) != std::wstring::npos;
      if (named) tried.push_back(file.name);
    }
    return tried;
  }

  std::string Seen() const { return "; the program showed:" + seen_; }

 private:
  HWND main_;
  DebuggedChild& program_;
  std::vector<CorpusFile> files_;
  std::wstring line_;
  std::size_t lines_ = 0;
  ULONGLONG since_;  // of the last change
  ULONGLONG start_;
  std::string seen_;
};

// A minute over the corpus: no file holds the program past what can be heard of it and
// the guard, the good tracks play (each is paused, resumed and skipped once it has
// played a second, so that the minute goes to the broken files), the window answers,
// and Quit ends the program with 0; a second run ends by the close box once five files
// were tried. The corpus file whose open never returns under Wine (10 ms of ALAC) holds
// a thread for good, which the end of the program does not wait for.
//
// Under Wine 8 with GStreamer, "random bytes.mp3" and "xing claims 30 min.mp3" open with
// a length of 0, so the play loop takes them for played at its first look: the second
// the latter holds is never heard, and no check here can ask for it. Closing the former
// takes Wine about 4 s, past the 3 s a command is given: its close is given up with a
// line. The M4As with an empty sample table, zeroed counts or cut before their moov
// fail to open within a second or two.
TEST_F(FaultRun, AMinuteOverTheBrokenCorpus) {
  const std::vector<CorpusFile> files = BrokenCorpus();
  ASSERT_GE(files.size(), 15u) << "the list beside " << Narrow(BrokenCorpusPath(L""));
  for (const CorpusFile& file : files) {
    const std::wstring target = std::wstring(kMusic) + L"\\" + file.name;
    ASSERT_TRUE(::CopyFileW(BrokenCorpusPath(file.name).c_str(), target.c_str(), FALSE))
        << Narrow(target);
  }
  WriteSettings(L"C:\\shufflo-e2e\\music\\", L"0");
  for (const bool quit : {true, false}) {
    const char* how = quit ? "Quit" : "close";
    StartDebugged();
    HWND main = WaitForWindow(kMainTitle, MainLastGadget);
    ASSERT_NE(main, nullptr) << how;
    CorpusWatch watch(main, *debugged_, files);
    int goodPlays = 0;
    bool paused = false;
    // The Quit run lasts the minute; the close run until five files were tried.
    const auto going = [&, start = ::GetTickCount64()] {
      const ULONGLONG gone = ::GetTickCount64() - start;
      return quit ? gone < 60000 : gone < 120000 && watch.Tried().size() < 5;
    };
    while (going()) {
      ASSERT_TRUE(watch.Look()) << how;
      ASSERT_EQ(ExitCode(0), static_cast<DWORD>(STILL_ACTIVE))
          << "the program ended" << watch.Seen();
      const CorpusFile* playing = watch.Playing();
      if (!playing || !playing->good) {
        ::Sleep(100);
        continue;
      }
      // A good track plays once its elapsed time moves; one that stands still is left
      // by the guard, which the stays would show.
      ASSERT_TRUE(watch.WaitFor([&] { return Seconds(GadgetText(main, ElapsedText)) >= 1; },
                                static_cast<int>((CorpusWatch::kGuardSeconds + 5) * 1000)))
          << Narrow(playing->name) << " did not play" << watch.Seen();
      ++goodPlays;
      if (quit && !paused) {
        Click(main, PauseButton);
        EXPECT_TRUE(watch.WaitFor([&] { return GadgetText(main, PauseButton) == L"Resume"; }))
            << "Pause" << watch.Seen();
        Click(main, PauseButton);
        EXPECT_TRUE(watch.WaitFor([&] { return GadgetText(main, PauseButton) == L"Pause"; }))
            << "Resume" << watch.Seen();
        paused = true;
      }
      const std::wstring line = GadgetText(main, TrackText);
      const int elapsed = Seconds(GadgetText(main, ElapsedText));
      Click(main, SkipButton);
      // The same track may be picked again: then it starts from its beginning.
      EXPECT_TRUE(watch.WaitFor([&] {
        return GadgetText(main, TrackText) != line ||
               Seconds(GadgetText(main, ElapsedText)) < elapsed;
      })) << "Skip"
          << watch.Seen();
    }
    const std::vector<std::wstring> tried = watch.Tried();
    std::string names;
    for (const std::wstring& name : tried) names += " \"" + Narrow(name) + "\"";
    if (quit) {
      EXPECT_GE(goodPlays, 2) << "good tracks played in 60 s" << watch.Seen();
      EXPECT_TRUE(paused) << watch.Seen();
      EXPECT_GE(tried.size(), 8u) << "files tried in 60 s:" << names << watch.Seen();
      std::printf("%zu files tried in 60 s, %d good tracks played and skipped:%s\n", tried.size(),
                  goodPlays, names.c_str());
      ASSERT_TRUE(Answers(::GetDlgItem(main, QuitButton), BM_CLICK)) << "a click on Quit";
    } else {
      ASSERT_GE(tried.size(), 5u) << "files tried in 120 s:" << names << watch.Seen();
      ::PostMessageW(main, WM_CLOSE, 0, 0);
    }
    EXPECT_EQ(ExitCode(10000), 0u) << how << " did not end the program with 0" << watch.Seen();
    ForgetProcess();
  }
}

TEST_F(FaultRun, AMusicFolderThatIsMissingShowsTheErrorAndKeepsItsSetting) {
  // A drive or share that is not there yet at logon: the next start may find it.
  WriteSettings(L"C:\\shufflo-e2e\\no such folder\\", L"1");
  Start();
  HWND box = WaitForWindow(L"ERROR", BoxButton, 20000, L"#32770");
  ASSERT_NE(box, nullptr) << "the ERROR box shows";
  Send(box, WM_COMMAND, IDOK);
  EXPECT_EQ(ExitCode(), 0u);
  EXPECT_EQ(IniValue(L"BaseDir"), L"C:\\shufflo-e2e\\no such folder\\");
  EXPECT_EQ(IniValue(L"AutoStart"), L"1");
}

TEST_F(FaultRun, SettingsFilesOfGarbageOrReplacedWhileRunningKeepWorking) {
  AddMusic(L"long.mp3", L"long.mp3");
  struct Row {
    const char* what;
    std::string content;
  };
  std::string garbage(64 * 1024, '\0');
  unsigned state = 12345;
  for (char& c : garbage) c = static_cast<char>((state = state * 1103515245u + 12345u) >> 24);
  const std::string settings = "[Config]\r\nBaseDir=C:\\shufflo-e2e\\music\\\r\nAutoStart=0\r\n";
  std::string big;
  while (big.size() < 10 * 1024 * 1024)
    big += "[Group" + std::to_string(big.size()) + "]\r\nkey=" + std::string(200, 'v') + "\r\n";
  const Row rows[] = {
      {"binary garbage around the group", garbage + "\r\n" + settings + garbage.substr(0, 4000)},
      {"a 10 MB file with the group at its end", big + settings},
      {"replaced while the program runs", settings},
  };
  for (const Row& row : rows) {
    Put(ini_, row.content);
    Start();
    HWND main = WaitForWindow(kMainTitle, MainLastGadget);
    ASSERT_NE(main, nullptr) << row.what;
    ASSERT_EQ(WaitForPlaying(main, 30000), L"long.mp3")
        << row.what << ": the stored folder is read";
    const bool replace = std::string(row.what).rfind("replaced", 0) == 0;
    if (replace) {
      const std::wstring fresh = ini_ + L".new";
      ASSERT_TRUE(WriteWholeFile(fresh, "[Mine]\r\nkeep=1\r\n" + settings));
      ASSERT_TRUE(::MoveFileExW(fresh.c_str(), ini_.c_str(), MOVEFILE_REPLACE_EXISTING));
    }
    Click(main, ConfigButton);
    HWND config = WaitForWindow(kConfigTitle, ConfigLastGadget, 10000);
    ASSERT_NE(config, nullptr) << row.what;
    Click(config, AutostartBox);
    Click(config, OkButton);
    EXPECT_TRUE(WaitUntil([&] { return !::IsWindow(config); }, 10000))
        << row.what << ": Ok closes the window";
    EXPECT_EQ(IniValue(L"AutoStart"), L"1") << row.what;
    EXPECT_EQ(IniValue(L"BaseDir"), L"C:\\shufflo-e2e\\music\\") << row.what;
    if (replace) {
      EXPECT_EQ(IniValue(L"keep", L"Mine"), L"1") << "the replacement's own lines are kept";
    }
    EXPECT_EQ(ExitCode(0), static_cast<DWORD>(STILL_ACTIVE)) << row.what << ": the program ended";
    Click(main, QuitButton);
    EXPECT_EQ(ExitCode(), 0u) << row.what;
    ForgetProcess();
    DeleteRunValue();
  }
}

}  // namespace
