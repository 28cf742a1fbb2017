// Whole-file reads and atomic replacement (atomic_file.h) over POSIX calls.
#include "platform/linux/atomic_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <vector>

#include "platform/posix/report_failure.h"

namespace platform::linux_backend {

namespace {

// The call text of a failure report: "name(\"path\")".
std::string Call(const char* name, const std::string& path) {
  return std::string(name) + "(" + posix::Quoted(path) + ")";
}

bool WriteAll(int fd, const std::string& bytes, const std::string& path) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      posix::ReportErrno(Call("write", path), errno);
      return false;
    }
    if (n == 0) {
      posix::ReportErrno(Call("write", path), ENOSPC);  // what a write that takes nothing means
      return false;
    }
    done += static_cast<std::size_t>(n);
  }
  return true;
}

// The file a write to path really lands in: the end of a chain of symbolic links.
std::string ResolvedTarget(const std::string& path) {
  std::string current = path;
  for (int hops = 0; hops < 40; ++hops) {
    std::vector<char> buffer(PATH_MAX + 1);
    const ssize_t n = readlink(current.c_str(), buffer.data(), buffer.size() - 1);
    if (n < 0) return current;  // not a link (or missing): write here
    std::string target(buffer.data(), static_cast<std::size_t>(n));
    if (target.empty() || target[0] != '/') {
      const std::size_t slash = current.find_last_of('/');
      target = (slash == std::string::npos ? std::string() : current.substr(0, slash + 1)) + target;
    }
    current = target;
  }
  return current;
}

// A write goes to "." + name + "." + six characters mkostemp picks, in the same folder.
std::string TemporaryPrefix(const std::string& name) { return "." + name + "."; }
constexpr std::size_t kTemporaryUniqueLength = 6;

// A write in progress keeps its temporary file for milliseconds; one that is older
// than this was left by a write that was killed before it could rename or remove it.
constexpr time_t kStaleTemporarySeconds = 600;

// Removes the temporary files that killed writes to `name` left in `folder`: names
// of that form, regular files of this user, untouched for kStaleTemporarySeconds.
void RemoveStaleTemporaries(const std::string& folder, const std::string& name) {
  DIR* listing = opendir(folder.c_str());
  if (listing == nullptr) return;
  const std::string prefix = TemporaryPrefix(name);
  const time_t now = time(nullptr);
  while (const dirent* entry = readdir(listing)) {
    const std::size_t length = std::strlen(entry->d_name);
    if (length != prefix.size() + kTemporaryUniqueLength ||
        std::strncmp(entry->d_name, prefix.c_str(), prefix.size()) != 0)
      continue;
    struct stat info {};
    if (fstatat(dirfd(listing), entry->d_name, &info, AT_SYMLINK_NOFOLLOW) != 0) continue;
    if (!S_ISREG(info.st_mode) || info.st_uid != geteuid() ||
        now - info.st_mtime < kStaleTemporarySeconds)
      continue;
    unlinkat(dirfd(listing), entry->d_name, 0);
  }
  closedir(listing);
}

mode_t ModeForNewFile() {
  const mode_t mask = umask(0);
  umask(mask);
  return 0666 & ~mask;
}

}  // namespace

std::optional<std::string> ReadWholeFile(const std::string& path) {
  // Not blocking: a named pipe would otherwise wait here for a writer that never comes.
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) {
    // A missing file is what a first run finds: no failure.
    if (errno != ENOENT) posix::ReportErrno(Call("open", path), errno);
    return std::nullopt;
  }
  // Only a regular file has an end: a pipe or a device such as /dev/zero is no file
  // to read whole.
  struct stat info {};
  if (fstat(fd, &info) != 0) {
    posix::ReportErrno(Call("fstat", path), errno);
    close(fd);
    return std::nullopt;
  }
  if (!S_ISREG(info.st_mode)) {
    // What read would answer for a folder; the others are no files at all.
    if (S_ISDIR(info.st_mode)) {
      posix::ReportErrno(Call("read", path), EISDIR);
    } else {
      posix::ReportFailure(Call("read", path), "not a regular file");
    }
    close(fd);
    return std::nullopt;
  }
  std::string bytes;
  char chunk[16384];
  for (;;) {
    const ssize_t n = read(fd, chunk, sizeof chunk);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      posix::ReportErrno(Call("read", path), errno);
      close(fd);
      return std::nullopt;
    }
    if (n == 0) break;
    bytes.append(chunk, static_cast<std::size_t>(n));
  }
  close(fd);
  return bytes;
}

bool ReplaceFileAtomically(const std::string& path, const std::string& bytes) {
  const std::string target = ResolvedTarget(path);
  const std::size_t slash = target.find_last_of('/');
  const std::string folder =
      slash == std::string::npos ? "." : target.substr(0, slash == 0 ? 1 : slash);
  const std::string name = slash == std::string::npos ? target : target.substr(slash + 1);

  // The rename below needs only the folder's permission: it would replace a file its
  // user may not write (read-only, immutable) as if it were writable.
  const int existingFd = open(target.c_str(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (existingFd >= 0) {
    close(existingFd);
  } else if (errno == EACCES || errno == EPERM || errno == EROFS) {
    posix::ReportErrno(Call("open", target), errno);
    return false;
  }

  std::string temporary = folder + (folder == "/" ? "" : "/") + TemporaryPrefix(name) +
                          std::string(kTemporaryUniqueLength, 'X');
  std::vector<char> pattern(temporary.begin(), temporary.end());
  pattern.push_back('\0');
  const int fd = mkostemp(pattern.data(), O_CLOEXEC);
  if (fd < 0) {
    posix::ReportErrno(Call("mkostemp", temporary), errno);
    return false;
  }
  temporary = pattern.data();

  struct stat existing {};
  const mode_t mode =
      stat(target.c_str(), &existing) == 0 ? (existing.st_mode & 07777) : ModeForNewFile();
  bool ok = true;
  if (fchmod(fd, mode) != 0) {
    posix::ReportErrno(Call("fchmod", temporary), errno);
    ok = false;
  }
  ok = ok && WriteAll(fd, bytes, temporary);
  if (ok && fsync(fd) != 0) {
    posix::ReportErrno(Call("fsync", temporary), errno);
    ok = false;
  }
  if (close(fd) != 0 && ok) {
    posix::ReportErrno(Call("close", temporary), errno);
    ok = false;
  }
  if (ok && rename(temporary.c_str(), target.c_str()) != 0) {
    posix::ReportErrno("rename(" + posix::Quoted(temporary) + ", " + posix::Quoted(target) + ")",
                       errno);
    ok = false;
  }
  if (!ok) {
    unlink(temporary.c_str());
    return false;
  }
  // The rename itself is durable only once the folder is on the disk too.
  const int folderFd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (folderFd >= 0) {
    fsync(folderFd);
    close(folderFd);
  }
  RemoveStaleTemporaries(folder, name);
  return true;
}

}  // namespace platform::linux_backend
