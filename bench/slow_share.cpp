// A read-only FUSE filesystem that shows a real folder as a network share would:
// every metadata call (attributes, opening and listing a folder, opening a file,
// following a link) waits a fixed round trip before it answers, file contents come
// at disk speed. The kernel keeps its own attribute and entry cache for libfuse's
// default second, as a share's client would; the benchmark mounts it afresh for
// every measured run so that each run starts with nothing cached.
//
//   bench_slow_share SOURCE MOUNTPOINT DELAY_MICROSECONDS [FUSE OPTIONS...]
//
// It runs in the foreground until unmounted (fusermount3 -u MOUNTPOINT), with many
// threads, so that a walker keeping many calls in flight is answered in parallel.
#define FUSE_USE_VERSION 312
#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <fuse.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

int source_fd = -1;
long delay_us = 0;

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
  int fd = openat(source_fd, Relative(path), O_RDONLY);
  if (fd < 0) return -errno;
  fi->fh = static_cast<uint64_t>(fd);
  return 0;
}

int Read(const char*, char* buffer, size_t size, off_t offset, fuse_file_info* fi) {
  ssize_t n = pread(static_cast<int>(fi->fh), buffer, size, offset);
  return n < 0 ? -errno : static_cast<int>(n);
}

int Release(const char*, fuse_file_info* fi) {
  close(static_cast<int>(fi->fh));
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
    std::fprintf(stderr, "usage: %s SOURCE MOUNTPOINT DELAY_MICROSECONDS [FUSE OPTIONS...]\n",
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
  for (int i = 4; i < argc; ++i) args.push_back(argv[i]);
  fuse_args fuseArgs = FUSE_ARGS_INIT(static_cast<int>(args.size()), args.data());
  fuse* filesystem = fuse_new(&fuseArgs, &operations, sizeof operations, nullptr);
  if (filesystem == nullptr) return 1;
  if (fuse_mount(filesystem, argv[2]) != 0) {
    fuse_destroy(filesystem);
    return 1;
  }
  fuse_session* session = fuse_get_session(filesystem);
  fuse_set_signal_handlers(session);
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
