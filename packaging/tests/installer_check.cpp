// Installs Shufflo with its installer as a user would, silently, checks what the
// installer leaves (files, Start-menu shortcut, Uninstall key), plays a track with the
// installed program and turns its autostart on, then uninstalls it the way Apps &
// features does (the key's QuietUninstallString) and checks that only the user's
// settings are left. Run under Wine by scripts/package-test, in a prefix of its own:
//
//   installer_check --installer SETUP.EXE --shipped FOLDER --music FOLDER\ --version X.Y.Z
//
// FOLDER (--shipped) holds the files the ZIP ships, which the installer must ship
// unchanged; the music folder holds one track, "Test Tone.mp3". Prints one line per
// check; exits 1 after the first group with a failed check.
#include <windows.h>
#include <knownfolders.h>
#include <objbase.h>
#include <shlobj.h>
#include <shobjidl.h>

#include <cstdio>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "test_support.h"

namespace {

// The per-user Uninstall key the installer must create and the uninstaller must remove. The same
// path is also opened under the local machine root to check that nothing was written for all
// users.
constexpr wchar_t kUninstallKey[] =
    L"Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Shufflo";
// The Run value the program writes when autostart is turned on. After uninstalling, RegistryValue
// must report it as "missing".
constexpr wchar_t kRunKey[] = L"Software\\Microsoft\\Windows\\CurrentVersion\\Run";
constexpr wchar_t kRunValue[] = L"Shufflo";
// Window titles the waits look for, each paired with the started program's process id in
// FindProgramWindow.
constexpr wchar_t kMainTitle[] = L"Tunemixer by Korvath";
constexpr wchar_t kConfigTitle[] = L"Shufflo Configuration";
// The single track in the music folder. The play group waits until the track line reads "Playing "
// followed by this name.
constexpr wchar_t kTrack[] = L"Test Tone.mp3";
// The program's control identifiers, and the one each window makes last.
constexpr int TrackText = 1, QuitButton = 3, ConfigButton = 0, MainLastGadget = 9;
// AutostartBox is clicked once, so it has to start unchecked; the settings written before the
// program starts set AutoStart to 0 for that reason.
constexpr int AutostartBox = 24, OkButton = 26, ConfigLastGadget = 27;
// What the installer ships beside its uninstaller.
const std::vector<std::wstring> kShipped = {L"LICENSE.txt", L"README.txt", L"shufflo.exe"};

// Converts to UTF-8 for printf in two calls: the first measures the size, the second fills the
// string. Empty text returns at once, because a zero input length makes the measuring call fail.
std::string Narrow(const std::wstring& text) {
  if (text.empty()) return {};
  const int size = ::WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()),
                                         nullptr, 0, nullptr, nullptr);
  std::string narrow(static_cast<size_t>(size), '\0');
  ::WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), &narrow[0], size,
                        nullptr, nullptr);
  return narrow;
}

// The checks of one group: each prints a line; the group fails if any failed.
class Group {
 public:
  // The prefix is padded to six columns so the descriptions line up. Each line is flushed at once,
  // so output so far is visible even if the run is cut short. failed_ only ever goes from false to
  // true, so a later pass never clears an earlier failure.
  void Check(bool passed, const std::wstring& what) {
    std::printf("%s%s\n", passed ? "ok    " : "FAIL  ", Narrow(what).c_str());
    std::fflush(stdout);
    failed_ = failed_ || !passed;
  }
  bool Failed() const { return failed_; }

 private:
  bool failed_ = false;
};

// Returns an empty string when the folder cannot be resolved. Callers then build relative paths
// such as "\\Programs\\Shufflo", and the existence checks run against those paths.
std::wstring KnownFolder(REFKNOWNFOLDERID id) {
  PWSTR path = nullptr;
  std::wstring folder;
  if (SUCCEEDED(::SHGetKnownFolderPath(id, 0, nullptr, &path))) folder = path;
  ::CoTaskMemFree(path);
  return folder;
}

// Any attribute result counts, so a folder and a file both exist.
bool Exists(const std::wstring& path) {
  return ::GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

// Case-insensitive ordinal comparison. It is used where registry text and shortcut targets may
// differ from the built paths only in letter case.
bool SameText(const std::wstring& a, const std::wstring& b) {
  return ::CompareStringOrdinal(a.c_str(), -1, b.c_str(), -1, TRUE) == CSTR_EQUAL;
}

// The names and sizes of the files directly in `folder`; subfolders are named with a
// trailing backslash.
std::map<std::wstring, ULONGLONG> FolderEntries(const std::wstring& folder) {
  std::map<std::wstring, ULONGLONG> entries;
  WIN32_FIND_DATAW data;
  // A missing or unreadable folder gives an empty map, which Names shows as "nothing".
  HANDLE search = ::FindFirstFileW((folder + L"\\*").c_str(), &data);
  if (search == INVALID_HANDLE_VALUE) return entries;
  do {
    const std::wstring name = data.cFileName;
    if (name == L"." || name == L"..") continue;
    if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
      entries[name + L"\\"] = 0;
    } else {
      // Joins the two 32-bit halves, e.g. high 1 and low 5 give 4294967301 bytes.
      entries[name] = (static_cast<ULONGLONG>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
    }
  } while (::FindNextFileW(search, &data));
  ::FindClose(search);
  return entries;
}

std::wstring Names(const std::map<std::wstring, ULONGLONG>& entries) {
  std::wstring names;
  // Names come out in the map's sorted order, separated by commas.
  for (const auto& entry : entries) names += (names.empty() ? L"" : L", ") + entry.first;
  return names.empty() ? L"nothing" : names;
}

bool KeyExists(HKEY root, const wchar_t* path) {
  HKEY key = nullptr;
  if (::RegOpenKeyExW(root, path, 0, KEY_READ, &key) != ERROR_SUCCESS) return false;
  ::RegCloseKey(key);
  return true;
}

// A value of the current user's key as text ("REG_SZ:...", "REG_DWORD:..."), or
// "missing".
std::wstring RegistryValue(const wchar_t* path, const wchar_t* name) {
  // The first call asks only for the size. The buffer gets one extra wchar_t, zero-filled by the
  // vector, so a string stored without its own terminator still ends.
  DWORD type = 0, size = 0;
  if (::RegGetValueW(HKEY_CURRENT_USER, path, name, RRF_RT_ANY | RRF_NOEXPAND, &type, nullptr,
                     &size) != ERROR_SUCCESS)
    return L"missing";
  std::vector<BYTE> data(size + sizeof(wchar_t));
  if (::RegGetValueW(HKEY_CURRENT_USER, path, name, RRF_RT_ANY | RRF_NOEXPAND, &type, data.data(),
                     &size) != ERROR_SUCCESS)
    return L"missing";
  if (type == REG_SZ) return L"REG_SZ:" + std::wstring(reinterpret_cast<wchar_t*>(data.data()));
  if (type == REG_DWORD) {
    return L"REG_DWORD:" + std::to_wstring(*reinterpret_cast<DWORD*>(data.data()));
  }
  // Any other type shows as "type" followed by its number. That text never equals an expected
  // "REG_SZ:" or "REG_DWORD:" value.
  return L"type " + std::to_wstring(type);
}

// The target of a shell link, or "" when it cannot be read as one.
std::wstring ShortcutTarget(const std::wstring& path) {
  // Needs COM initialised on this thread, which main does before Run.
  IShellLinkW* link = nullptr;
  if (FAILED(::CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW,
                                reinterpret_cast<void**>(&link))))
    return {};
  std::wstring target;
  IPersistFile* file = nullptr;
  if (SUCCEEDED(link->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&file)))) {
    wchar_t buffer[MAX_PATH] = {};
    // If either loading the link or reading its path fails, target stays empty. The empty target
    // then fails the comparison with the exe path and is printed as "nothing".
    if (SUCCEEDED(file->Load(path.c_str(), STGM_READ)) &&
        SUCCEEDED(link->GetPath(buffer, MAX_PATH, nullptr, 0)))
      target = buffer;
    file->Release();
  }
  link->Release();
  return target;
}

// Runs `command` and everything it starts in a job, and waits until all of them have
// ended or `ms` have passed. An uninstaller starts a copy of itself from the temporary
// folder and returns at once; the copy does the work. The exit code is the first
// process's, or STILL_ACTIVE when something still runs.
DWORD RunToTheEnd(std::wstring command, int ms) {
  HANDLE job = ::CreateJobObjectW(nullptr, nullptr);
  STARTUPINFOW startup = {};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process = {};
  // The process is created suspended and joins the job before its thread resumes. Without that, a
  // child started at once could run outside the job and would not be waited for.
  if (!job || !::CreateProcessW(nullptr, &command[0], nullptr, nullptr, FALSE, CREATE_SUSPENDED,
                                nullptr, nullptr, &startup, &process)) {
    std::printf("FAIL  cannot start %s: error %lu\n", Narrow(command).c_str(), ::GetLastError());
    if (job) ::CloseHandle(job);
    return STILL_ACTIVE;
  }
  if (!::AssignProcessToJobObject(job, process.hProcess)) {
    std::printf("FAIL  cannot put %s in a job: error %lu\n", Narrow(command).c_str(),
                ::GetLastError());
    ::TerminateProcess(process.hProcess, 1);
    ::CloseHandle(process.hProcess);
    ::CloseHandle(process.hThread);
    ::CloseHandle(job);
    return STILL_ACTIVE;
  }
  ::ResumeThread(process.hThread);
  // The job counts every process started from the command, including the uninstaller's copy. The
  // wait therefore ends only when the last of them has exited.
  const bool ended = WaitUntil(
      [&] {
        JOBOBJECT_BASIC_ACCOUNTING_INFORMATION accounting = {};
        return ::QueryInformationJobObject(job, JobObjectBasicAccountingInformation, &accounting,
                                           sizeof accounting, nullptr) &&
               accounting.ActiveProcesses == 0;
      },
      ms);
  // On timeout STILL_ACTIVE is returned and the handles are closed; nothing here ends the
  // processes still running.
  DWORD code = STILL_ACTIVE;
  // Only the first process's exit code is reported, not that of a copy it started.
  if (ended) ::GetExitCodeProcess(process.hProcess, &code);
  ::CloseHandle(process.hProcess);
  ::CloseHandle(process.hThread);
  ::CloseHandle(job);
  return code;
}

// The window once it shows with its last gadget, or null after `ms`.
HWND WaitForWindow(DWORD process, const wchar_t* title, int lastGadget, int ms) {
  HWND window = nullptr;
  // The window must exist, have its last control created and be visible before it counts. This
  // keeps clicks from reaching a half-built window. The condition is tested again afterwards
  // because WaitUntil's result is not kept.
  WaitUntil(
      [&] {
        window = FindProgramWindow(process, title);
        return window && ::GetDlgItem(window, lastGadget) && ::IsWindowVisible(window);
      },
      ms);
  return window && ::GetDlgItem(window, lastGadget) && ::IsWindowVisible(window) ? window : nullptr;
}

std::wstring GadgetText(HWND window, int gadget) {
  wchar_t text[1024] = {};
  // WM_GETTEXT's count includes the terminator, so longer text is cut to 1023 characters.
  Send(::GetDlgItem(window, gadget), WM_GETTEXT, 1024, reinterpret_cast<LPARAM>(text));
  return text;
}

// BM_CLICK presses the button the way a mouse click would, sending its notification to the window.
void Click(HWND window, int gadget) { Send(::GetDlgItem(window, gadget), BM_CLICK); }

struct Places {
  std::wstring folder, exe, shortcut, allUsersShortcut, settings;
};

// Runs the groups in order; each needs what the previous one left, so the first failed group
// returns 1. main has checked that all four options are present, so each at() finds its entry.
int Run(const std::map<std::wstring, std::wstring>& options) {
  const std::wstring installer = options.at(L"--installer");
  const std::wstring shipped = options.at(L"--shipped");
  const std::wstring music = options.at(L"--music");
  const std::wstring version = options.at(L"--version");
  Places places;
  // The per-user places the installer is expected to use; the shortcut under the all-users
  // Programs folder must not exist.
  places.folder = KnownFolder(FOLDERID_LocalAppData) + L"\\Programs\\Shufflo";
  places.exe = places.folder + L"\\shufflo.exe";
  places.shortcut = KnownFolder(FOLDERID_Programs) + L"\\Shufflo.lnk";
  places.allUsersShortcut = KnownFolder(FOLDERID_CommonPrograms) + L"\\Shufflo.lnk";
  places.settings = KnownFolder(FOLDERID_RoamingAppData) + L"\\Shufflo\\Shufflo.ini";
  const std::wstring uninstaller = places.folder + L"\\uninstall.exe";
  // Used only in the message text.
  const std::wstring machineKey = L"HKLM\\" + std::wstring(kUninstallKey);

  {
    Group before;
    // The prefix must be fresh: no install folder, no Uninstall key and no settings file from an
    // earlier run.
    before.Check(!Exists(places.folder) && !KeyExists(HKEY_CURRENT_USER, kUninstallKey) &&
                     !Exists(places.settings),
                 L"before: no " + places.folder + L", no Uninstall key, no settings file");
    if (before.Failed()) return 1;
  }

  {
    Group install;
    // /S asks for a silent install; the installer and anything it starts get 120 s.
    const DWORD code = RunToTheEnd(L"\"" + installer + L"\" /S", 120000);
    install.Check(code == 0,
                  L"\"" + installer + L"\" /S ended with exit code " +
                      (code == STILL_ACTIVE ? L"none within 120 s" : std::to_wstring(code)));
    if (install.Failed()) return 1;
  }

  // The sum of the sizes of the files directly in the install folder, later compared with
  // EstimatedSize.
  ULONGLONG installedBytes = 0;
  {
    Group files;
    const auto entries = FolderEntries(places.folder);
    std::map<std::wstring, ULONGLONG> expected;
    for (const std::wstring& name : kShipped) expected[name] = 0;
    expected[L"uninstall.exe"] = 0;
    // The names must match exactly: the same count, and each installed name expected. A subfolder
    // is listed with a trailing backslash, so any subfolder fails this.
    bool sameNames = entries.size() == expected.size();
    for (const auto& entry : entries) sameNames = sameNames && expected.count(entry.first) == 1;
    for (const auto& entry : entries) installedBytes += entry.second;
    files.Check(sameNames, places.folder + L" holds " + Names(entries) + L" (expected " +
                               Names(expected) + L")");
    for (const std::wstring& name : kShipped) {
      const std::string installed = ReadWholeFile(places.folder + L"\\" + name);
      // An empty read fails the check even when the shipped file reads as empty too.
      files.Check(!installed.empty() && installed == ReadWholeFile(shipped + L"\\" + name),
                  name + L" is the ZIP's, byte for byte (" + std::to_wstring(installed.size()) +
                      L" bytes)");
    }
    const std::wstring target = ShortcutTarget(places.shortcut);
    files.Check(SameText(target, places.exe), L"the Start-menu shortcut " + places.shortcut +
                                                  L" starts " +
                                                  (target.empty() ? L"nothing" : target));
    files.Check(
        !Exists(places.allUsersShortcut) && !KeyExists(HKEY_LOCAL_MACHINE, kUninstallKey),
        L"nothing written for all users (" + places.allUsersShortcut + L", " + machineKey + L")");
    if (files.Failed()) return 1;
  }

  {
    Group key;
    // In KB, as Apps & features reads it: the installer's count, rounded either way.
    const ULONGLONG low = installedBytes / 1024, high = (installedBytes + 1023) / 1024;
    const std::wstring estimated = RegistryValue(kUninstallKey, L"EstimatedSize");
    key.Check(estimated == L"REG_DWORD:" + std::to_wstring(low) ||
                  estimated == L"REG_DWORD:" + std::to_wstring(high),
              L"EstimatedSize = " + estimated + L" (the folder holds " +
                  std::to_wstring(installedBytes) + L" bytes)");
    // Each value is compared with SameText, type prefix included, so letter case in paths does not
    // matter.
    const std::vector<std::pair<const wchar_t*, std::wstring>> values = {
        {L"DisplayName", L"REG_SZ:Shufflo"},
        {L"DisplayVersion", L"REG_SZ:" + version},
        {L"Publisher", L"REG_SZ:the Shufflo authors"},
        {L"DisplayIcon", L"REG_SZ:" + places.exe},
        {L"UninstallString", L"REG_SZ:\"" + uninstaller + L"\""},
        {L"QuietUninstallString", L"REG_SZ:\"" + uninstaller + L"\" /S"},
        {L"InstallLocation", L"REG_SZ:" + places.folder},
        {L"NoModify", L"REG_DWORD:1"},
        {L"NoRepair", L"REG_DWORD:1"},
    };
    for (const auto& value : values) {
      const std::wstring found = RegistryValue(kUninstallKey, value.first);
      key.Check(SameText(found, value.second),
                std::wstring(value.first) + L" = " + found +
                    (SameText(found, value.second) ? L"" : L" (expected " + value.second + L")"));
    }
    if (key.Failed()) return 1;
  }

  {
    Group play;
    // Settings as a user who picked the music folder has them.
    ::CreateDirectoryW((KnownFolder(FOLDERID_RoamingAppData) + L"\\Shufflo").c_str(), nullptr);
    // BaseDir names the music folder, and AutoStart 0 leaves the box unchecked for the click
    // below.
    play.Check(
        ::WritePrivateProfileStringW(L"Config", L"BaseDir", music.c_str(),
                                     places.settings.c_str()) &&
            ::WritePrivateProfileStringW(L"Config", L"AutoStart", L"0", places.settings.c_str()),
        L"settings written to " + places.settings);
    std::wstring command = L"\"" + places.exe + L"\"";
    STARTUPINFOW startup = {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process = {};
    const bool started = ::CreateProcessW(nullptr, &command[0], nullptr, nullptr, FALSE, 0, nullptr,
                                          L"C:\\", &startup, &process);
    play.Check(started, L"started " + command);
    if (!started) return 1;
    HWND main = WaitForWindow(process.dwProcessId, kMainTitle, MainLastGadget, 20000);
    play.Check(main != nullptr, L"its window opens within 20 s");
    std::wstring track;
    if (main) {
      // Polls the track line for up to 15 s; track keeps the last text read, which goes into the
      // message.
      WaitUntil(
          [&] {
            track = GadgetText(main, TrackText);
            return track == L"Playing " + std::wstring(kTrack);
          },
          15000);
    }
    play.Check(track == L"Playing " + std::wstring(kTrack),
               L"within 15 s the track line says \"" + track + L"\"");

    // Autostart on, through the configuration window: the Run value the uninstaller
    // must take away is the one the program itself writes.
    HWND config = nullptr;
    if (main) {
      // The configuration window opens from the main window, so without a main window it is never
      // looked for.
      Click(main, ConfigButton);
      config = WaitForWindow(process.dwProcessId, kConfigTitle, ConfigLastGadget, 10000);
    }
    play.Check(config != nullptr, L"the configuration window opens within 10 s");
    if (config) {
      Click(config, AutostartBox);
      Click(config, OkButton);
      play.Check(WaitUntil([&] { return !::IsWindow(config); }, 5000), L"Ok closes it within 5 s");
    }
    // The value must be exactly the quoted exe path, with the letter case of each part free.
    const std::wstring run = RegistryValue(kRunKey, kRunValue);
    play.Check(SameText(run, L"REG_SZ:\"" + places.exe + L"\""),
               L"autostart on: the Run value " + std::wstring(kRunValue) + L" = " + run);

    if (main) Click(main, QuitButton);
    DWORD code = STILL_ACTIVE;
    // On timeout the process is ended and code stays STILL_ACTIVE, which is reported as none
    // within 15 s.
    if (::WaitForSingleObject(process.hProcess, 15000) == WAIT_OBJECT_0) {
      ::GetExitCodeProcess(process.hProcess, &code);
    } else {
      ::TerminateProcess(process.hProcess, 1);
    }
    play.Check(code == 0, L"Quit ends it with exit code " +
                              (code == STILL_ACTIVE ? L"none within 15 s" : std::to_wstring(code)));
    ::CloseHandle(process.hProcess);
    ::CloseHandle(process.hThread);
    if (play.Failed()) return 1;
  }

  {
    Group uninstall;
    // substr(7) drops the "REG_SZ:" prefix to leave the command line. A missing value gives
    // "missing", whose first 7 characters are all there is, so the command is empty and cannot be
    // started.
    const std::wstring quiet = RegistryValue(kUninstallKey, L"QuietUninstallString").substr(7);
    const DWORD code = RunToTheEnd(quiet, 120000);
    uninstall.Check(code == 0,
                    quiet + L", with what it started, ended with exit code " +
                        (code == STILL_ACTIVE ? L"none within 120 s" : std::to_wstring(code)));
    if (uninstall.Failed()) return 1;
    // Names what is still in the folder, or "nothing" when it cannot be listed.
    uninstall.Check(!Exists(places.folder), places.folder + L" is gone (it held " +
                                                Names(FolderEntries(places.folder)) + L")");
    uninstall.Check(!Exists(places.shortcut), places.shortcut + L" is gone");
    uninstall.Check(!KeyExists(HKEY_CURRENT_USER, kUninstallKey), L"the Uninstall key is gone");
    uninstall.Check(RegistryValue(kRunKey, kRunValue) == L"missing",
                    L"the Run value " + std::wstring(kRunValue) + L" is gone");
    wchar_t folder[1024] = {};
    ::GetPrivateProfileStringW(L"Config", L"BaseDir", L"", folder, 1024, places.settings.c_str());
    // The settings file has to survive uninstalling and still name the music folder given as
    // --music.
    uninstall.Check(folder == music, L"the settings are kept: " + places.settings +
                                         L" names the music folder \"" + folder + L"\"");
    if (uninstall.Failed()) return 1;
  }
  return 0;
}

}  // namespace

int main() {
  int argc = 0;
  // Options are read in pairs from argv[1]; a trailing unpaired argument is ignored, and a
  // repeated name keeps its last value.
  wchar_t** argv = ::CommandLineToArgvW(::GetCommandLineW(), &argc);
  std::map<std::wstring, std::wstring> options;
  for (int i = 1; argv && i + 1 < argc; i += 2) options[argv[i]] = argv[i + 1];
  ::LocalFree(argv);
  for (const wchar_t* name : {L"--installer", L"--shipped", L"--music", L"--version"}) {
    if (options.count(name) == 0) {
      std::fprintf(stderr,
                   "usage: installer_check --installer SETUP.EXE --shipped FOLDER --music FOLDER\\ "
                   "--version X.Y.Z\n");
      // Exit code 2 marks bad usage, apart from 1 for a failed group.
      return 2;
    }
  }
  ::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  // COM is initialised first because ShortcutTarget creates a shell link object.
  const int status = Run(options);
  ::CoUninitialize();
  return status;
}
