// A read-only FUSE filesystem that shows a real folder as a network share would:
// every metadata call (attributes, opening and listing a folder, opening a file,
// following a link) waits a fixed round trip before it answers, file contents come
// at disk speed. The kernel keeps its own attribute and entry cache for libfuse's
// default second, as a share's client would; the benchmark mounts it afresh for
// every measured run so that each run starts with nothing cached.
//
//   bench_slow_share SOURCE MOUNTPOINT DELAY_MICROSECONDS [--commands] [FUSE OPTIONS...]
//
// It runs in the foreground until unmounted (fusermount3 -u MOUNTPOINT), with many
// threads, so that a walker keeping many calls in flight is answered in parallel.
//
// With --commands it is also a share that stops answering, as one does when its server
// or the network goes away: it reads commands from standard input, one a line, and
// holds the calls they name until told to let go, writing a line on standard output
// as each call starts to wait, so that a test knows what is held without guessing how
// long it takes to get there:
//
//   hold-open PATTERN         opens of matching files wait
//   hold-read OFFSET PATTERN  files opened from now on that match answer reads up to
//                             OFFSET; a read reaching OFFSET or beyond waits
//   clear                     files opened from now on open and read as usual; calls
//                             already waiting and files already opened stay as they are
//   let-go                    every waiting call is answered, and nothing waits again
//                             until told anew (so does the end of standard input)
//
//   held open PATH / held read PATH OFFSET          a call started to wait
//   interrupted open PATH / interrupted read ...    its caller was killed meanwhile
//
// PATTERN is an fnmatch pattern over the path below the mount point, "*" for all. A
// waiting call whose caller is killed is answered with EINTR, as a share's client lets
// a killed process go (NFS and SMB wait for their server killably): the kernel's FUSE
// client waits out a request its daemon has taken until the daemon answers, so without
// this a process holding such a call could never end.
#define FUSE_USE_VERSION 312
#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <fnmatch.h>
#include <fuse.h>
#include <fuse_lowlevel.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <time.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

int source_fd = -1;
long delay_us = 0;
fuse* filesystem = nullptr;

// The hold rules of --commands, and what waits on them.
struct Holds {
  std::mutex mutex;
  std::condition_variable changed;
  std::string openPattern;  // "" holds no open
  std::string readPattern;  // "" holds no read
  long long readFrom = 0;
  unsigned long long round = 0;  // let-go starts a new round; what waits in an older one answers
};
Holds holds;

// A file opened through the share, and where its reads start to wait (-1: never).
struct OpenFile {
  int fd;
  std::string path;
  long long holdFrom;
  unsigned long long round;
};

void Report(const std::string& line) {
  static std::mutex out;
  std::lock_guard<std::mutex> lock(out);
  std::fputs((line + "\n").c_str(), stdout);
  std::fflush(stdout);
}

bool Matches(const std::string& pattern, const char* path) {
  return !pattern.empty() && fnmatch(pattern.c_str(), path + 1, 0) == 0;
}

// Waits while the round of the call is the current one. 0 once let go, -EINTR when the
// caller was killed meanwhile (or the share is being unmounted). The call looks again
// every few milliseconds: libfuse marks a request interrupted without waking anyone.
int Wait(unsigned long long round, const std::string& what) {
  std::unique_lock<std::mutex> lock(holds.mutex);
  if (holds.round != round) return 0;
  lock.unlock();
  Report("held " + what);
  lock.lock();
  while (holds.round == round) {
    if (fuse_interrupted() != 0 || fuse_session_exited(fuse_get_session(filesystem)) != 0) {
      lock.unlock();
      Report("interrupted " + what);
      return -EINTR;
    }
    holds.changed.wait_for(lock, std::chrono::milliseconds(20));
  }
  return 0;
}

void ReadCommands() {
  std::string line;
  while (std::getline(std::cin, line)) {
    std::lock_guard<std::mutex> lock(holds.mutex);
    if (line.rfind("hold-open ", 0) == 0) {
      holds.openPattern = line.substr(10);
    } else if (line.rfind("hold-read ", 0) == 0) {
      char* end = nullptr;
      holds.readFrom = std::strtoll(line.c_str() + 10, &end, 10);
      holds.readPattern = *end == ' ' ? std::string(end + 1) : std::string();
    } else if (line == "clear") {
      holds.openPattern.clear();
      holds.readPattern.clear();
    } else if (line == "let-go") {
      holds.openPattern.clear();
      holds.readPattern.clear();
      ++holds.round;
      holds.changed.notify_all();
    } else {
      std::fprintf(stderr, "bench_slow_share: unknown command: %s\n", line.c_str());
    }
  }
  std::lock_guard<std::mutex> lock(holds.mutex);
  holds.openPattern.clear();
  holds.readPattern.clear();
  ++holds.round;
  holds.changed.notify_all();
}

void RoundTrip() {
  timespec wait{delay_us / 1000000, (delay_us % 1000000) * 1000};
  while (nanosleep(&wait, &wait) != 0 && errno == EINTR) {
  }
}

// FUSE paths start with '/'; the source folder's descriptor resolves the rest.
const char* Relative(const char* path) { return path[1] == '\0' ? "." : path + 1; }

int GetAttr(const char* path, struct stat* st, fuse_file_info*) {
  RoundTrip();
  return fstatat(source_fd, Relative(path), st, AT_SYMLINK_NOFOLLOW) == 0 ? 0 : -errno;
}

int Access(const char* path, int mask) {
  RoundTrip();
  if (mask & W_OK) return -EROFS;
  return faccessat(source_fd, Relative(path), mask, 0) == 0 ? 0 : -errno;
}

int ReadLink(const char* path, char* buffer, size_t size) {
  RoundTrip();
  ssize_t n = readlinkat(source_fd, Relative(path), buffer, size - 1);
  if (n < 0) return -errno;
  buffer[n] = '\0';
  return 0;
}

int OpenDir(const char* path, fuse_file_info* fi) {
  RoundTrip();
  int fd = openat(source_fd, Relative(path), O_RDONLY | O_DIRECTORY);
  if (fd < 0) return -errno;
  DIR* dir = fdopendir(fd);
  if (dir == nullptr) {
    int error = errno;
    close(fd);
    return -error;
  }
  fi->fh = reinterpret_cast<uint64_t>(dir);
  return 0;
}

// A folder's entries come with their attributes when the kernel asks for them
// (readdirplus), as a share's listing brings them: NFS's READDIRPLUS, SMB's directory
// queries. The kernel then knows each subfolder without a lookup of its own, which
// matters beyond the round trip it saves: the kernel's FUSE client sends the lookups
// of one folder's entries one at a time (twelve threads opening twelve sibling folders
// wait twelve round trips; twelve folders in different parents, one), where a share's
// client has them all in flight at once. Each answer is one round trip, the one that
// finds the listing at its end as well, as a share's client must ask until it hears so.
int ReadDir(const char*, void* buffer, fuse_fill_dir_t fill, off_t offset, fuse_file_info* fi,
            fuse_readdir_flags flags) {
  RoundTrip();
  DIR* dir = reinterpret_cast<DIR*>(fi->fh);
  if (offset == 0) {
    rewinddir(dir);
  } else {
    seekdir(dir, offset);
  }
  const bool plus = (flags & FUSE_READDIR_PLUS) != 0;
  while (dirent* entry = readdir(dir)) {
    struct stat st {};
    st.st_ino = entry->d_ino;
    st.st_mode = static_cast<mode_t>(entry->d_type) << 12;
    const bool attributes =
        plus && fstatat(dirfd(dir), entry->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0;
    const auto filled = attributes ? FUSE_FILL_DIR_PLUS : static_cast<fuse_fill_dir_flags>(0);
    if (fill(buffer, entry->d_name, &st, telldir(dir), filled) != 0) break;
  }
  return 0;
}

int ReleaseDir(const char*, fuse_file_info* fi) {
  closedir(reinterpret_cast<DIR*>(fi->fh));
  return 0;
}

int Open(const char* path, fuse_file_info* fi) {
  RoundTrip();
  if ((fi->flags & O_ACCMODE) != O_RDONLY) return -EROFS;
  std::unique_lock<std::mutex> lock(holds.mutex);
  const unsigned long long round = holds.round;
  const bool held = Matches(holds.openPattern, path);
  const long long holdFrom = Matches(holds.readPattern, path) ? holds.readFrom : -1;
  lock.unlock();
  if (held) {
    if (const int error = Wait(round, std::string("open ") + path); error != 0) return error;
  }
  int fd = openat(source_fd, Relative(path), O_RDONLY);
  if (fd < 0) return -errno;
  fi->fh = reinterpret_cast<uint64_t>(new OpenFile{fd, path, holdFrom, round});
  // A held read must be a call its caller waits in, as on a share. Through the page
  // cache it would be the kernel's read-ahead, holding the file's pages locked, and the
  // next open of the file would wait for them where not even a kill ends the wait.
  if (holdFrom >= 0) fi->direct_io = 1;
  return 0;
}

int Read(const char*, char* buffer, size_t size, off_t offset, fuse_file_info* fi) {
  const auto* file = reinterpret_cast<const OpenFile*>(fi->fh);
  if (file->holdFrom >= 0 && offset + static_cast<long long>(size) > file->holdFrom) {
    const std::string what = "read " + file->path + " " + std::to_string(offset);
    if (const int error = Wait(file->round, what); error != 0) return error;
  }
  ssize_t n = pread(file->fd, buffer, size, offset);
  return n < 0 ? -errno : static_cast<int>(n);
}

int Release(const char*, fuse_file_info* fi) {
  const auto* file = reinterpret_cast<const OpenFile*>(fi->fh);
  close(file->fd);
  delete file;
  return 0;
}

int StatFs(const char*, struct statvfs* st) {
  RoundTrip();
  return fstatvfs(source_fd, st) == 0 ? 0 : -errno;
}

void* Init(fuse_conn_info*, fuse_config* config) {
  // Inode numbers of the source, so that a walker's loop guard sees real identities.
  config->use_ino = 1;
  return nullptr;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) {
    std::fprintf(stderr,
                 "usage: %s SOURCE MOUNTPOINT DELAY_MICROSECONDS [--commands] [FUSE OPTIONS...]\n",
                 argv[0]);
    return 2;
  }
  source_fd = open(argv[1], O_RDONLY | O_DIRECTORY);
  if (source_fd < 0) {
    std::perror(argv[1]);
    return 1;
  }
  delay_us = std::strtol(argv[3], nullptr, 10);

  fuse_operations operations{};
  operations.getattr = GetAttr;
  operations.access = Access;
  operations.readlink = ReadLink;
  operations.opendir = OpenDir;
  operations.readdir = ReadDir;
  operations.releasedir = ReleaseDir;
  operations.open = Open;
  operations.read = Read;
  operations.release = Release;
  operations.statfs = StatFs;
  operations.init = Init;

  // Up to 32 calls answered at once, as a server answers many clients: more than any
  // walker measured here keeps in flight. (fuse_main would stay at libfuse's default of
  // 10 threads whatever max_threads says.)
  std::vector<char*> args{argv[0], const_cast<char*>("-o"),
                          const_cast<char*>("ro,fsname=slowshare")};
  bool commands = false;
  for (int i = 4; i < argc; ++i) {
    if (std::strcmp(argv[i], "--commands") == 0) {
      commands = true;
    } else {
      args.push_back(argv[i]);
    }
  }
  fuse_args fuseArgs = FUSE_ARGS_INIT(static_cast<int>(args.size()), args.data());
  filesystem = fuse_new(&fuseArgs, &operations, sizeof operations, nullptr);
  if (filesystem == nullptr) return 1;
  if (fuse_mount(filesystem, argv[2]) != 0) {
    fuse_destroy(filesystem);
    return 1;
  }
  fuse_session* session = fuse_get_session(filesystem);
  fuse_set_signal_handlers(session);
  // Left running at the end: it only ever waits for the next line.
  if (commands) std::thread(ReadCommands).detach();
  fuse_loop_config* loop = fuse_loop_cfg_create();
  fuse_loop_cfg_set_max_threads(loop, 32);
  fuse_loop_cfg_set_idle_threads(loop, 32);
  int result = fuse_loop_mt(filesystem, loop);
  fuse_loop_cfg_destroy(loop);
  fuse_remove_signal_handlers(session);
  fuse_unmount(filesystem);
  fuse_destroy(filesystem);
  fuse_opt_free_args(&fuseArgs);
  return result == 0 ? 0 : 1;
}
