// files.h over FindFirstFileW / FindNextFileW. Listings are kept by number, one per
// folder level that the scan has open. The pattern goes to the system as given (the
// Linux backend lists every entry, the only thing the program asks for); a folder
// link is a directory with a reparse point, a junction included.
#include "platform/files.h"

#include <windows.h>

#include <cstdio>
#include <map>

#include "report_failure.h"
#include "wide_text.h"

namespace platform {
namespace {

struct Listing {
  HANDLE search = INVALID_HANDLE_VALUE;  // none for a listing that is open but empty
  WIN32_FIND_DATAW entry = {};
  bool firstPending = false;  // the entry found by FindFirstFileW is not handed out yet
  bool ended = false;
};

std::map<int, Listing>& Listings() {
  static std::map<int, Listing> listings;
  return listings;
}

Listing* Find(int number) {
  auto found = Listings().find(number);
  return found == Listings().end() ? nullptr : &found->second;
}

}  // namespace

char16_t PathSeparator() { return u'\\'; }

bool OpenListing(int number, const std::u16string& folder, const std::u16string& pattern) {
  CloseListing(number);
  std::u16string search = folder;
  if (!search.empty() && search.back() != u'\\' && search.back() != u'/') search += u'\\';
  search += pattern.empty() ? u"*.*" : pattern;

  Listing listing;
  listing.search = ::FindFirstFileW(win32_backend::Wide(search), &listing.entry);
  if (listing.search == INVALID_HANDLE_VALUE) {
    const DWORD error = ::GetLastError();
    if (error != ERROR_FILE_NOT_FOUND) {
      win32_backend::ReportFailure(u"FindFirstFileW(" + win32_backend::Quoted(search) + u")",
                                   error);
      return false;
    }
    listing.ended = true;  // the folder is there, nothing in it matches
  } else {
    listing.firstPending = true;
  }
  Listings()[number] = listing;
  return true;
}

bool NextEntry(int number) {
  Listing* listing = Find(number);
  if (!listing || listing->ended) return false;
  if (listing->firstPending) {
    listing->firstPending = false;
    return true;
  }
  if (::FindNextFileW(listing->search, &listing->entry)) return true;
  const DWORD error = ::GetLastError();
  if (error != ERROR_NO_MORE_FILES) win32_backend::ReportFailure(u"FindNextFileW()", error);
  listing->ended = true;
  return false;
}

std::u16string EntryName(int number) {
  const Listing* listing = Find(number);
  if (!listing || listing->ended) return {};
  return win32_backend::FromWide(listing->entry.cFileName);
}

bool EntryIsFolder(int number) {
  const Listing* listing = Find(number);
  return listing && !listing->ended &&
         (listing->entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

bool EntryIsFolderLink(int number) {
  const Listing* listing = Find(number);
  if (!listing || listing->ended) return false;
  const DWORD attributes = listing->entry.dwFileAttributes;
  return (attributes & FILE_ATTRIBUTE_DIRECTORY) && (attributes & FILE_ATTRIBUTE_REPARSE_POINT);
}

void CloseListing(int number) {
  auto found = Listings().find(number);
  if (found == Listings().end()) return;
  if (found->second.search != INVALID_HANDLE_VALUE) ::FindClose(found->second.search);
  Listings().erase(found);
}

std::string FolderIdentity(const std::u16string& folder) {
  // Backup semantics let CreateFileW open a folder; links are followed to their target.
  const HANDLE handle = ::CreateFileW(win32_backend::Wide(folder), 0,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                      nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    win32_backend::ReportFailure(u"CreateFileW(" + win32_backend::Quoted(folder) + u")",
                                 ::GetLastError());
    return {};
  }
  BY_HANDLE_FILE_INFORMATION information = {};
  const bool known = ::GetFileInformationByHandle(handle, &information) != FALSE;
  if (!known) {
    win32_backend::ReportFailure(
        u"GetFileInformationByHandle(" + win32_backend::Quoted(folder) + u")", ::GetLastError());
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
