// files.h over opendir/readdir, shared with the scripted platform the core tests run
// on. The entry type comes from the directory entry itself; lstat/stat are asked only
// when the file system leaves it unknown or the entry is a link, so an ordinary folder
// costs one readdir pass. No pattern is applied: the program only ever asks for every
// entry (the Windows backend hands the pattern to the system).
#include <dirent.h>
#include <sys/stat.h>

#include <cerrno>
#include <map>
#include <string>

#include "platform/files.h"
#include "platform/linux/native_text.h"
#include "platform/linux/report_failure.h"

namespace platform {

namespace {

struct Listing {
  DIR* dir = nullptr;
  std::string folder;  // with its trailing '/'
  std::string name;
  bool isFolder = false;
  bool isLink = false;
};

std::map<int, Listing>& Listings() {
  static std::map<int, Listing> listings;
  return listings;
}

}  // namespace

char16_t PathSeparator() { return u'/'; }

bool OpenListing(int number, const std::u16string& folder, const std::u16string& pattern) {
  CloseListing(number);
  (void)pattern;  // only "" (every entry) is ever asked for
  std::string path = native::ToNative(folder);
  if (path.empty() || path.back() != '/') path.push_back('/');
  DIR* dir = opendir(path.c_str());
  if (dir == nullptr) {
    linux_backend::ReportErrno("opendir(" + linux_backend::Quoted(path) + ")", errno);
    return false;
  }
  Listing& listing = Listings()[number];
  listing.dir = dir;
  listing.folder = path;
  return true;
}

bool NextEntry(int number) {
  auto found = Listings().find(number);
  if (found == Listings().end()) return false;
  Listing& listing = found->second;
  errno = 0;  // readdir leaves it alone at the end of the listing
  dirent* entry = readdir(listing.dir);
  if (entry == nullptr) {
    if (errno != 0) {
      linux_backend::ReportErrno("readdir(" + linux_backend::Quoted(listing.folder) + ")", errno);
    }
    return false;
  }
  listing.name = entry->d_name;
  unsigned char type = entry->d_type;
  listing.isLink = false;
  if (type == DT_UNKNOWN) {
    struct stat info {};
    if (lstat((listing.folder + listing.name).c_str(), &info) == 0) {
      type = S_ISDIR(info.st_mode) ? DT_DIR : S_ISLNK(info.st_mode) ? DT_LNK : DT_REG;
    }
  }
  if (type == DT_LNK) {
    struct stat target {};
    listing.isLink =
        stat((listing.folder + listing.name).c_str(), &target) == 0 && S_ISDIR(target.st_mode);
    listing.isFolder = listing.isLink;
  } else {
    listing.isFolder = type == DT_DIR;
  }
  return true;
}

std::u16string EntryName(int number) {
  auto found = Listings().find(number);
  return found == Listings().end() ? std::u16string() : native::FromNative(found->second.name);
}

bool EntryIsFolder(int number) {
  auto found = Listings().find(number);
  return found != Listings().end() && found->second.isFolder;
}

bool EntryIsFolderLink(int number) {
  auto found = Listings().find(number);
  return found != Listings().end() && found->second.isLink;
}

void CloseListing(int number) {
  auto found = Listings().find(number);
  if (found == Listings().end()) return;
  closedir(found->second.dir);
  Listings().erase(found);
}

std::string FolderIdentity(const std::u16string& folder) {
  std::string path = native::ToNative(folder);
  if (path.empty()) path = "/";
  struct stat info {};
  if (stat(path.c_str(), &info) != 0) {
    linux_backend::ReportErrno("stat(" + linux_backend::Quoted(path) + ")", errno);
    return std::string();
  }
  if (!S_ISDIR(info.st_mode)) return std::string();
  return std::to_string(info.st_dev) + ":" + std::to_string(info.st_ino);
}

}  // namespace platform
