// The XDG configuration folder and folder creation of config_paths.h.
#include "platform/linux/config_paths.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "platform/posix/report_failure.h"

namespace platform::linux_backend {

namespace {

// $HOME counts only when it is an absolute path; otherwise the passwd entry's folder is used, and
// "/" is the last resort.
std::string HomeFolder() {
  const char* home = std::getenv("HOME");
  if (home != nullptr && home[0] == '/') return home;
  // A session without HOME (started by a service manager, say) still has a passwd entry.
  if (const passwd* entry = getpwuid(getuid()); entry != nullptr && entry->pw_dir != nullptr) {
    return entry->pw_dir;
  }
  return "/";
}

std::string WithoutTrailingSlashes(std::string path) {
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  return path;
}

}  // namespace

// With XDG_CONFIG_HOME unset and HOME "/home/u/", the slash is trimmed and the result is
// "/home/u/.config". A home of "/" gives "/.config" rather than "//.config".
std::string ConfigHome() {
  const char* configured = std::getenv("XDG_CONFIG_HOME");
  if (configured != nullptr && configured[0] == '/') return WithoutTrailingSlashes(configured);
  std::string home = WithoutTrailingSlashes(HomeFolder());
  return (home == "/" ? std::string() : home) + "/.config";
}

// Parents are created first, by recursion on the part before the last '/'. The recursion stops at
// the root ("/a" has its slash at 0) and at a relative name with no slash.
bool MakeFolders(const std::string& folder) {
  struct stat info {};
  if (folder.empty()) return false;
  if (stat(folder.c_str(), &info) == 0) {
    if (S_ISDIR(info.st_mode)) return true;
    posix::ReportErrno("mkdir(" + posix::Quoted(folder) + ")", EEXIST);  // what mkdir would answer
    return false;
  }
  const std::size_t slash = folder.find_last_of('/');
  if (slash != std::string::npos && slash > 0 && !MakeFolders(folder.substr(0, slash)))
    return false;
  // Folders are made 0700, so only their owner can open them. An EEXIST from mkdir counts as
  // success, as when the folder appeared after the stat above.
  if (mkdir(folder.c_str(), 0700) == 0 || errno == EEXIST) return true;
  posix::ReportErrno("mkdir(" + posix::Quoted(folder) + ")", errno);
  return false;
}

}  // namespace platform::linux_backend
