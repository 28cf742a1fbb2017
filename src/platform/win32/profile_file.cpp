// The settings file's places and its conversion to UTF-16LE (profile_file.h).
#include "profile_file.h"

#include <windows.h>
#include <knownfolders.h>
#include <shlobj.h>

#include <cstring>
#include <string>

#include "platform/shell.h"
#include "report_failure.h"
#include "wide_text.h"

namespace platform::win32_backend {
namespace {

constexpr char16_t kFolderName[] = u"Shufflo";
constexpr char kUtf16Mark[] = "\xFF\xFE";
constexpr char kUtf8Mark[] = "\xEF\xBB\xBF";

// Every place a bare name can be, as full paths; "" where the system gives no such folder.
struct ProfilePlaces {
  std::u16string beside;        // beside the program file, for portable use
  std::u16string perUser;       // %APPDATA%\Shufflo\<name>
  std::u16string virtualStore;  // %LOCALAPPDATA%\VirtualStore\<Windows folder>\<name>
  std::u16string windows;       // <Windows folder>\<name>
};

std::u16string KnownFolder(REFKNOWNFOLDERID folder, const char16_t* name) {
  // Not verified: a folder that does not exist yet still has its path.
  PWSTR path = nullptr;
  const HRESULT result = ::SHGetKnownFolderPath(folder, KF_FLAG_DONT_VERIFY, nullptr, &path);
  std::u16string found;
  if (SUCCEEDED(result) && path) {
    found = FromWide(path);
  } else {
    ReportFailure(u"SHGetKnownFolderPath(" + std::u16string(name) + u")",
                  static_cast<DWORD>(result));
  }
  ::CoTaskMemFree(path);
  return found;
}

std::u16string WindowsFolder() {
  wchar_t folder[MAX_PATH + 1] = {};
  const UINT length = ::GetWindowsDirectoryW(folder, MAX_PATH + 1);
  if (length == 0 || length > MAX_PATH) {
    ReportFailure(u"GetWindowsDirectoryW()", ::GetLastError());
    return {};
  }
  return FromWide(folder, length);
}

std::u16string Joined(const std::u16string& folder, const std::u16string& name) {
  if (folder.empty()) return {};
  return folder.back() == u'\\' ? folder + name : folder + u'\\' + name;
}

bool IsFile(const std::u16string& path) {
  if (path.empty()) return false;
  const DWORD attributes = ::GetFileAttributesW(Wide(path));
  return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

// The read-only attribute refuses every writer on Windows, administrators included
// (FILE_ATTRIBUTE_READONLY in "File Attribute Constants"); Wine lets root write anyway,
// so it is looked at on its own. An access check in the file's security is what opening
// it for writing finds; a file another program holds open is still writable.
bool IsWritableFile(const std::u16string& path) {
  if (path.empty()) return false;
  const DWORD attributes = ::GetFileAttributesW(Wide(path));
  if (attributes == INVALID_FILE_ATTRIBUTES ||
      (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_READONLY)))
    return false;
  const HANDLE file = ::CreateFileW(Wide(path), GENERIC_WRITE,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    const DWORD error = ::GetLastError();
    return error == ERROR_SHARING_VIOLATION || error == ERROR_LOCK_VIOLATION;
  }
  ::CloseHandle(file);
  return true;
}

// The whole file, or false with the failure reported.
bool ReadBytes(const std::u16string& path, std::string& bytes) {
  const HANDLE file = ::CreateFileW(Wide(path), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                    nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    ReportFailure(u"CreateFileW(" + Quoted(path) + u")", ::GetLastError());
    return false;
  }
  bytes.clear();
  char chunk[65536];
  DWORD got = 0;
  bool ok = true;
  while ((ok = ::ReadFile(file, chunk, sizeof chunk, &got, nullptr) != FALSE) && got > 0)
    bytes.append(chunk, got);
  if (!ok) ReportFailure(u"ReadFile(" + Quoted(path) + u")", ::GetLastError());
  ::CloseHandle(file);
  return ok;
}

bool StartsWithUtf16Mark(const std::u16string& path) {
  const HANDLE file = ::CreateFileW(Wide(path), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                    nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  char mark[2] = {};
  DWORD got = 0;
  const bool read = ::ReadFile(file, mark, 2, &got, nullptr) && got == 2;
  ::CloseHandle(file);
  return read && mark[0] == kUtf16Mark[0] && mark[1] == kUtf16Mark[1];
}

std::u16string Decoded(UINT codePage, const char* bytes, std::size_t size) {
  if (size == 0) return {};
  const int length = ::MultiByteToWideChar(codePage, 0, bytes, static_cast<int>(size), nullptr, 0);
  std::u16string text(static_cast<std::size_t>(length > 0 ? length : 0), u'\0');
  if (length > 0)
    ::MultiByteToWideChar(codePage, 0, bytes, static_cast<int>(size), Wide(&text[0]), length);
  return text;
}

// Writes `text` as UTF-16LE with its mark beside `path`, then moves it over `path`
// (or into its place only when there is none, if `replace` is false). True when the
// file at `path` is a UTF-16LE file afterwards: one another process created meanwhile
// counts, since it was made the same way.
bool WriteUnicodeFile(const std::u16string& path, const std::u16string& text, bool replace) {
  const std::u16string beside =
      path + u"." + FromWide(std::to_wstring(::GetCurrentProcessId()).c_str()) + u".new";
  const HANDLE file = ::CreateFileW(Wide(beside), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    ReportFailure(u"CreateFileW(" + Quoted(beside) + u")", ::GetLastError());
    return false;
  }
  std::string bytes(kUtf16Mark, 2);
  bytes.append(reinterpret_cast<const char*>(text.data()), text.size() * sizeof(char16_t));
  DWORD written = 0;
  bool ok = ::WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) &&
            written == bytes.size();
  if (!ok) {
    ReportFailure(u"WriteFile(" + Quoted(beside) + u")", ::GetLastError());
  } else if (!::FlushFileBuffers(file)) {
    ReportFailure(u"FlushFileBuffers(" + Quoted(beside) + u")", ::GetLastError());
    ok = false;
  }
  ::CloseHandle(file);
  if (ok) {
    const DWORD flags = MOVEFILE_WRITE_THROUGH | (replace ? MOVEFILE_REPLACE_EXISTING : 0);
    if (!::MoveFileExW(Wide(beside), Wide(path), flags)) {
      const DWORD error = ::GetLastError();
      ok = !replace && (error == ERROR_ALREADY_EXISTS || error == ERROR_FILE_EXISTS) &&
           StartsWithUtf16Mark(path);
      if (!ok) ReportFailure(u"MoveFileExW(" + Quoted(beside) + u", " + Quoted(path) + u")", error);
    }
  }
  if (!ok) ::DeleteFileW(Wide(beside));
  return ok;
}

// The folder and any missing folder above it (a new profile's %APPDATA% may not exist yet).
bool MakeFolders(const std::u16string& folder) {
  if (::CreateDirectoryW(Wide(folder), nullptr)) return true;
  DWORD error = ::GetLastError();
  if (error == ERROR_ALREADY_EXISTS) return true;
  const std::size_t slash = folder.find_last_of(u'\\');
  if (error == ERROR_PATH_NOT_FOUND && slash != std::u16string::npos && slash > 2 &&
      MakeFolders(folder.substr(0, slash))) {
    if (::CreateDirectoryW(Wide(folder), nullptr)) return true;
    error = ::GetLastError();
    if (error == ERROR_ALREADY_EXISTS) return true;
  }
  ReportFailure(u"CreateDirectoryW(" + Quoted(folder) + u")", error);
  return false;
}

// A name without any folder: the profile functions would look for it in the Windows folder.
bool IsBareName(const std::u16string& file) {
  return !file.empty() && file.find_first_of(u"\\/:") == std::u16string::npos;
}

ProfilePlaces PlacesOf(const std::u16string& name) {
  ProfilePlaces places;
  const std::u16string program = ProgramFileName();
  const std::size_t slash = program.find_last_of(u'\\');
  if (slash != std::u16string::npos) places.beside = program.substr(0, slash + 1) + name;
  places.perUser = Joined(
      Joined(KnownFolder(FOLDERID_RoamingAppData, u"FOLDERID_RoamingAppData"), kFolderName), name);
  const std::u16string windows = WindowsFolder();
  places.windows = Joined(windows, name);
  // VirtualStore repeats the redirected folder's path without its drive: C:\Windows
  // becomes %LOCALAPPDATA%\VirtualStore\Windows.
  const std::u16string local = KnownFolder(FOLDERID_LocalAppData, u"FOLDERID_LocalAppData");
  if (!local.empty() && windows.size() > 3 && windows[1] == u':' && windows[2] == u'\\')
    places.virtualStore = Joined(Joined(local, u"VirtualStore") + windows.substr(2), name);
  return places;
}

// The text a profile file's bytes hold: UTF-16LE or UTF-8 after their byte-order mark,
// else text in the ANSI code page, as the profile functions read it.
std::u16string ProfileText(const std::string& bytes) {
  if (bytes.compare(0, 2, kUtf16Mark, 2) == 0) {
    // An odd last byte is half a character: dropped.
    std::u16string text((bytes.size() - 2) / 2, u'\0');
    if (!text.empty()) std::memcpy(&text[0], bytes.data() + 2, text.size() * sizeof(char16_t));
    return text;
  }
  if (bytes.compare(0, 3, kUtf8Mark, 3) == 0)
    return Decoded(CP_UTF8, bytes.data() + 3, bytes.size() - 3);
  return Decoded(CP_ACP, bytes.data(), bytes.size());
}

std::u16string TargetIn(const ProfilePlaces& places) {
  if (IsWritableFile(places.beside)) return places.beside;
  return places.perUser.empty() ? places.windows : places.perUser;
}

std::u16string SourceIn(const ProfilePlaces& places) {
  const std::u16string target = TargetIn(places);
  if (target != places.perUser || IsFile(target)) return target;
  for (const std::u16string* earlier : {&places.virtualStore, &places.windows}) {
    if (IsFile(*earlier)) return *earlier;
  }
  return target;
}

}  // namespace

std::u16string ProfileTarget(const std::u16string& file) {
  return IsBareName(file) ? TargetIn(PlacesOf(file)) : file;
}

std::u16string ProfileSource(const std::u16string& file) {
  return IsBareName(file) ? SourceIn(PlacesOf(file)) : file;
}

std::u16string PrepareProfileForWrite(const std::u16string& file) {
  if (!IsBareName(file)) return file;
  const ProfilePlaces places = PlacesOf(file);
  const std::u16string target = TargetIn(places);
  // A file the user made read-only is refused to every writer on Windows, administrators
  // included, with access denied; Wine lets root write and replace it. The refusal is
  // made here, with the line Windows' own would leave, so the file is never replaced.
  const DWORD attributes = ::GetFileAttributesW(Wide(target));
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY)) {
    ReportFailure(u"WritePrivateProfileStringW(" + Quoted(target) + u")", ERROR_ACCESS_DENIED);
    return {};
  }
  if (!IsFile(target)) {
    // The first write of this user: the new file starts as a copy of the one reads
    // took their values from, so every line an earlier version or the user kept there
    // lives on. One that cannot be read is reported, and the new file starts empty.
    const std::u16string source = SourceIn(places);
    std::string bytes;
    if (source != target && !ReadBytes(source, bytes)) bytes.clear();
    const std::size_t slash = target.find_last_of(u'\\');
    if (slash != std::u16string::npos && slash > 2 && !MakeFolders(target.substr(0, slash)))
      return {};
    if (!WriteUnicodeFile(target, ProfileText(bytes), false)) return {};
    return target;
  }
  if (StartsWithUtf16Mark(target)) return target;
  // A file written in ANSI by an earlier version, or by hand in any editor.
  std::string bytes;
  if (!ReadBytes(target, bytes) || !WriteUnicodeFile(target, ProfileText(bytes), true)) return {};
  return target;
}

}  // namespace platform::win32_backend
