// files.h over opendir/readdir, shared with the scripted platform the core tests run
// on (the listing itself as native::ListFolder, see listing.h). The entry type comes from the
// directory entry itself; lstat/stat are asked only when the file system leaves it unknown or the
// entry is a link, so an ordinary folder costs one readdir pass. Each call has its own DIR stream
// and nothing else is shared, so the scan's workers list folders side by side.
#include <dirent.h>
#include <sys/stat.h>

#include <cerrno>
#include <string>
#include <vector>

#include "platform/files.h"
#include "platform/posix/listing.h"
#include "platform/posix/native_text.h"
#include "platform/posix/report_failure.h"

namespace platform {

char16_t PathSeparator() { return u'/'; }

bool native::ListFolder(const std::u16string& folder, std::vector<FolderEntry>& entries) {
  std::string path = native::ToNative(folder);
  if (path.empty() || path.back() != '/') path.push_back('/');
  DIR* dir = opendir(path.c_str());
  if (dir == nullptr) {
    posix::ReportErrno("opendir(" + posix::Quoted(path) + ")", errno);
    return false;
  }
  bool complete = true;
  std::string full;
  for (;;) {
    errno = 0;  // readdir leaves it alone at the end of the listing
    const dirent* entry = readdir(dir);
    if (entry == nullptr) {
      if (errno != 0) {
        posix::ReportErrno("readdir(" + posix::Quoted(path) + ")", errno);
        complete = false;
      }
      break;
    }
    unsigned char type = entry->d_type;
    if (type == DT_UNKNOWN || type == DT_LNK) full = path + entry->d_name;
    if (type == DT_UNKNOWN) {
      struct stat info {};
      if (lstat(full.c_str(), &info) == 0) {
        type = S_ISDIR(info.st_mode) ? DT_DIR : S_ISLNK(info.st_mode) ? DT_LNK : DT_REG;
      }
    }
    FolderEntry& added = entries.emplace_back();
    added.name = native::FromNative(entry->d_name);
    if (type == DT_LNK) {
      struct stat target {};
      added.isFolderLink = stat(full.c_str(), &target) == 0 && S_ISDIR(target.st_mode);
      added.isFolder = added.isFolderLink;
    } else {
      added.isFolder = type == DT_DIR;
    }
  }
  closedir(dir);
  return complete;
}

std::string FolderIdentity(const std::u16string& folder) {
  std::string path = native::ToNative(folder);
  if (path.empty()) path = "/";
  struct stat info {};
  if (stat(path.c_str(), &info) != 0) {
    posix::ReportErrno("stat(" + posix::Quoted(path) + ")", errno);
    return std::string();
  }
  if (!S_ISDIR(info.st_mode)) return std::string();
  return std::to_string(info.st_dev) + ":" + std::to_string(info.st_ino);
}

}  // namespace platform
