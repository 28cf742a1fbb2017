// files.h over FindFirstFileExW / FindNextFileW. One call lists one whole folder with a
// search handle of its own, so the scan's workers list folders side by side. The basic
// information level leaves out the short 8.3 names, and large fetches ask the file
// system for many entries per round trip, which is what a folder on a network share
// costs; a folder link is a directory with a reparse point, a junction included. A path
// of MAX_PATH characters or more goes to the system in its \\?\ form (long_path.h).
#include "platform/files.h"

#include <windows.h>

#include <cstdio>
#include <vector>

#include "long_path.h"
#include "report_failure.h"
#include "wide_text.h"

namespace platform {
namespace {

FolderEntry EntryOf(const WIN32_FIND_DATAW& found) {
  FolderEntry entry;
  entry.name = win32_backend::FromWide(found.cFileName);
  const DWORD attributes = found.dwFileAttributes;
  entry.isFolder = (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
  entry.isFolderLink = entry.isFolder && (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
  return entry;
}

}  // namespace

char16_t PathSeparator() { return u'\\'; }

bool ListFolder(const std::u16string& folder, std::vector<FolderEntry>& entries) {
  std::u16string search = folder;
  if (!search.empty() && search.back() != u'\\' && search.back() != u'/') search += u'\\';
  search += u"*";
  // The limit holds for the search text, "\\*" included.
  search = win32_backend::LongPathForm(search);

  WIN32_FIND_DATAW found = {};
  HANDLE handle = ::FindFirstFileExW(win32_backend::Wide(search), FindExInfoBasic, &found,
                                     FindExSearchNameMatch, nullptr, FIND_FIRST_EX_LARGE_FETCH);
  DWORD error = handle == INVALID_HANDLE_VALUE ? ::GetLastError() : ERROR_SUCCESS;
  if (error == ERROR_INVALID_PARAMETER) {
    // Windows Vista knows neither the basic level nor large fetches.
    handle = ::FindFirstFileExW(win32_backend::Wide(search), FindExInfoStandard, &found,
                                FindExSearchNameMatch, nullptr, 0);
    error = handle == INVALID_HANDLE_VALUE ? ::GetLastError() : ERROR_SUCCESS;
  }
  if (handle == INVALID_HANDLE_VALUE) {
    // The folder is there and nothing in it matches (an empty drive root).
    if (error == ERROR_FILE_NOT_FOUND) return true;
    win32_backend::ReportFailure(u"FindFirstFileExW(" + win32_backend::Quoted(search) + u")",
                                 error);
    return false;
  }
  bool complete = true;
  do {
    entries.push_back(EntryOf(found));
  } while (::FindNextFileW(handle, &found));
  error = ::GetLastError();
  if (error != ERROR_NO_MORE_FILES) {
    win32_backend::ReportFailure(u"FindNextFileW(" + win32_backend::Quoted(search) + u")", error);
    complete = false;
  }
  ::FindClose(handle);
  return complete;
}

std::u16string ShortPathName(const std::u16string& path) {
  const std::u16string query = win32_backend::LongPathForm(path);
  std::vector<wchar_t> buffer(MAX_PATH);
  DWORD length = 0;
  for (;;) {
    const DWORD size = static_cast<DWORD>(buffer.size());
    length = ::GetShortPathNameW(win32_backend::Wide(query), buffer.data(), size);
    if (length < size) break;
    buffer.resize(length);
  }
  if (length == 0) {
    win32_backend::ReportFailure(u"GetShortPathNameW(" + win32_backend::Quoted(query) + u")",
                                 ::GetLastError());
    return {};
  }
  // A volume that keeps no 8.3 names answers with the long name itself.
  const std::u16string shortName =
      win32_backend::WithoutExtendedPrefix(win32_backend::FromWide(buffer.data(), length));
  if (shortName == path || shortName.size() >= MAX_PATH) return {};
  return shortName;
}

std::string FolderIdentity(const std::u16string& folder) {
  // Backup semantics let CreateFileW open a folder; links are followed to their target.
  const std::u16string path = win32_backend::LongPathForm(folder);
  const HANDLE handle = ::CreateFileW(win32_backend::Wide(path), 0,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                      nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    win32_backend::ReportFailure(u"CreateFileW(" + win32_backend::Quoted(path) + u")",
                                 ::GetLastError());
    return {};
  }
  BY_HANDLE_FILE_INFORMATION information = {};
  const bool known = ::GetFileInformationByHandle(handle, &information) != FALSE;
  if (!known) {
    win32_backend::ReportFailure(
        u"GetFileInformationByHandle(" + win32_backend::Quoted(path) + u")", ::GetLastError());
  }
  ::CloseHandle(handle);
  if (!known || !(information.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) return {};
  char text[32];
  std::snprintf(text, sizeof text, "%08lx:%08lx%08lx",
                static_cast<unsigned long>(information.dwVolumeSerialNumber),
                static_cast<unsigned long>(information.nFileIndexHigh),
                static_cast<unsigned long>(information.nFileIndexLow));
  return text;
}

}  // namespace platform
