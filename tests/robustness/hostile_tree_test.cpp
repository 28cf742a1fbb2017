// The music folder walk on trees nobody curated, one table row per kind of trouble:
// it always ends, finds each file the rules accept exactly once, hands out paths
// that open those very files, and leaves no listing open.
#include <dirent.h>
#include <fcntl.h>
#include <grp.h>
#include <limits.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "../common/test_text.h"
#include "common/program_state.h"
#include "library/scan.h"
#include "platform/posix/native_text.h"
#include "scripted/scripted_platform.h"

namespace {

// Removes name below the folder fd with everything in it, by descriptor, so that
// paths longer than the system takes go too.
void RemoveAt(int fd, const std::string& name) {
  struct stat info {};
  if (fstatat(fd, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) return;
  if (S_ISDIR(info.st_mode)) {
    // A folder the test shut is opened up again first; one that cannot be is left.
    if (fchmodat(fd, name.c_str(), 0700, 0) != 0) return;
    const int child = openat(fd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW);
    if (child >= 0) {
      DIR* dir = fdopendir(dup(child));
      std::vector<std::string> names;
      while (dirent* entry = readdir(dir)) {
        if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0) {
          names.push_back(entry->d_name);
        }
      }
      closedir(dir);
      for (const std::string& inner : names) RemoveAt(child, inner);
      close(child);
    }
    unlinkat(fd, name.c_str(), AT_REMOVEDIR);
  } else {
    unlinkat(fd, name.c_str(), 0);
  }
}

// A tree below /tmp that anyone may read, built by relative path.
class Tree {
 public:
  Tree() {
    char pattern[] = "/tmp/shufflo-hostile-XXXXXX";
    root_ = mkdtemp(pattern);
    chmod(root_.c_str(), 0755);
  }
  ~Tree() {
    const std::size_t slash = root_.rfind('/');
    const int parent = open(root_.substr(0, slash).c_str(), O_RDONLY | O_DIRECTORY);
    RemoveAt(parent, root_.substr(slash + 1));
    close(parent);
  }
  const std::string& Root() const { return root_; }
  std::string Path(const std::string& relative) const { return root_ + "/" + relative; }

  void Folder(const std::string& relative) const {
    std::string path;
    std::size_t begin = 0;
    while (begin <= relative.size()) {
      std::size_t slash = relative.find('/', begin);
      if (slash == std::string::npos) slash = relative.size();
      path = Path(relative.substr(0, slash));
      mkdir(path.c_str(), 0755);
      begin = slash + 1;
    }
  }
  void File(const std::string& relative) const {
    const std::size_t slash = relative.rfind('/');
    if (slash != std::string::npos) Folder(relative.substr(0, slash));
    const int fd = open(Path(relative).c_str(), O_CREAT | O_WRONLY | O_TRUNC, 0644);
    ASSERT_GE(fd, 0) << relative << ": " << std::strerror(errno);
    ASSERT_EQ(write(fd, "x", 1), 1);
    close(fd);
  }
  void Link(const std::string& relative, const std::string& target) const {
    ASSERT_EQ(symlink(target.c_str(), Path(relative).c_str()), 0)
        << relative << ": " << std::strerror(errno);
  }

 private:
  std::string root_;
};

std::string Joined(const std::vector<std::string>& names) {
  std::string text;
  for (const std::string& name : names) text += "    \"" + Shown(name) + "\"\n";
  return text.empty() ? "    (nothing)\n" : text;
}

int OpenDescriptors() {
  int count = 0;
  DIR* dir = opendir("/proc/self/fd");
  while (readdir(dir) != nullptr) ++count;
  closedir(dir);
  return count;
}

// The walk's paths, as bytes. With `unprivileged` the walk runs in a child process
// as the user nobody, since for root no permission bit ever refuses a listing.
std::vector<std::string> Walk(const std::string& folder, bool unprivileged) {
  auto walk = [&] {
    TrackList.clear();
    ExtensionList = u"M4A:MP3:OGG:WMA";
    ScanFolder(platform::native::FromNative(folder + "/"), 10);
    std::vector<std::string> found;
    for (const std::u16string& path : TrackList) found.push_back(platform::native::ToNative(path));
    return found;
  };
  if (!unprivileged || geteuid() != 0) return walk();

  int pipeEnds[2];
  if (pipe(pipeEnds) != 0) return {"(no pipe)"};
  const pid_t child = fork();
  if (child == 0) {
    close(pipeEnds[0]);
    if (setgroups(0, nullptr) != 0 || setgid(65534) != 0 || setuid(65534) != 0) _exit(3);
    std::string out;
    for (const std::string& path : walk()) out += path + '\0';
    for (std::size_t done = 0; done < out.size();) {
      const ssize_t n = write(pipeEnds[1], out.data() + done, out.size() - done);
      if (n <= 0) _exit(4);
      done += static_cast<std::size_t>(n);
    }
    _exit(0);
  }
  close(pipeEnds[1]);
  std::string bytes;
  char chunk[65536];
  ssize_t n;
  while ((n = read(pipeEnds[0], chunk, sizeof chunk)) > 0)
    bytes.append(chunk, static_cast<std::size_t>(n));
  close(pipeEnds[0]);
  int status = 0;
  waitpid(child, &status, 0);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return {"(the unprivileged walk failed)"};
  std::vector<std::string> found;
  for (std::size_t begin = 0; begin < bytes.size();) {
    const std::size_t end = bytes.find('\0', begin);
    found.push_back(bytes.substr(begin, end - begin));
    begin = end + 1;
  }
  return found;
}

// Makes a chain of folders below the tree until a folder's path is `length` bytes
// long, and returns that folder's path relative to the tree.
std::string FolderOfPathLength(const Tree& tree, const std::string& start, std::size_t length) {
  std::string relative = start;
  tree.Folder(relative);
  while (tree.Path(relative).size() < length) {
    const std::size_t left = length - tree.Path(relative).size() - 1;  // less the '/'
    relative += "/" + std::string(std::min<std::size_t>(left, 200), 'd');
    // mkdir takes the path only while it fits: go down by descriptor.
    const int top = open(tree.Root().c_str(), O_RDONLY | O_DIRECTORY);
    int fd = dup(top);
    std::size_t begin = 0;
    while (begin < relative.size()) {
      std::size_t slash = relative.find('/', begin);
      if (slash == std::string::npos) slash = relative.size();
      const std::string step = relative.substr(begin, slash - begin);
      mkdirat(fd, step.c_str(), 0755);
      const int next = openat(fd, step.c_str(), O_RDONLY | O_DIRECTORY);
      close(fd);
      fd = next;
      begin = slash + 1;
    }
    close(fd);
    close(top);
  }
  return relative;
}

// Creates a file by descriptor below a folder that may be too deep for its path.
void FileDeepBelow(const Tree& tree, const std::string& folder, const std::string& name) {
  int fd = open(tree.Root().c_str(), O_RDONLY | O_DIRECTORY);
  std::size_t begin = 0;
  while (begin < folder.size()) {
    std::size_t slash = folder.find('/', begin);
    if (slash == std::string::npos) slash = folder.size();
    const int next =
        openat(fd, folder.substr(begin, slash - begin).c_str(), O_RDONLY | O_DIRECTORY);
    close(fd);
    fd = next;
    begin = slash + 1;
  }
  close(openat(fd, name.c_str(), O_CREAT | O_WRONLY, 0644));
  close(fd);
}

struct Row {
  const char* what;
  // Builds the tree; may add to the expected paths what only the build knows.
  std::function<void(const Tree&, std::vector<std::string>&)> build;
  std::vector<std::string> expected;  // relative to the tree, in any order
  bool unprivileged = false;
};

std::vector<Row> Rows() {
  std::vector<Row> rows;
  rows.push_back(
      {"folder links that loop",
       [](const Tree& t, std::vector<std::string>&) {
         t.File("a/a.mp3");
         t.File("b/b.mp3");
         t.Link("a/to_b", "../b");  // a and b lead into each other
         t.Link("b/to_a", t.Path("a"));
         t.Link("a/self", ".");  // into its own folder
         t.Folder("c/deeper");
         t.Link("c/deeper/top", "../..");   // into the music folder itself
         t.Link("ring1.mp3", "ring2.mp3");  // a link loop that never resolves is a name only
         t.Link("ring2.mp3", "ring1.mp3");
       },
       {"a/a.mp3", "a/to_b/b.mp3", "b/b.mp3", "b/to_a/a.mp3", "ring1.mp3", "ring2.mp3"}});
  rows.push_back({"an unreadable subfolder and file",
                  [](const Tree& t, std::vector<std::string>&) {
                    t.File("before.mp3");
                    t.File("locked/inside.mp3");
                    t.File("after/after.mp3");
                    t.File("sealed.mp3");
                    chmod(t.Path("locked").c_str(), 0);
                    chmod(t.Path("sealed.mp3").c_str(), 0);  // the walk opens no file
                  },
                  {"before.mp3", "after/after.mp3", "sealed.mp3"},
                  true});
  rows.push_back(
      {"paths at the system's length limit",
       [](const Tree& t, std::vector<std::string>& more) {
         // The longest path a file can have: PATH_MAX less its terminator.
         const std::string name = "edge.mp3";
         const std::string near = FolderOfPathLength(t, "near", PATH_MAX - 1 - name.size() - 1);
         FileDeepBelow(t, near, name);
         ASSERT_EQ(t.Path(near + "/" + name).size(), static_cast<std::size_t>(PATH_MAX - 1));
         more.push_back(near + "/" + name);
         // A folder whose own path is that long cannot be listed: what is in it
         // is out of reach, and the walk goes on.
         const std::string far = FolderOfPathLength(t, "far", PATH_MAX - 1);
         FileDeepBelow(t, far, "past.mp3");
         t.File(std::string(NAME_MAX - 4, 'n') + ".mp3");
         t.File("zz.mp3");
       },
       {"zz.mp3", std::string(NAME_MAX - 4, 'n') + ".mp3"}});
  rows.push_back(
      {"names with quotes, commas, line breaks, leading dots, other scripts and bad UTF-8",
       [](const Tree& t, std::vector<std::string>&) {
         for (const char* name :
              {"say \"hi\".mp3", "it's.mp3", "a,b,c.mp3", "line\nbreak.mp3", "cr\rreturn.ogg",
               "tab\there.mp3", "..two dots.mp3", "-starts with a dash.mp3", "back\\slash.mp3",
               "star*?[x].mp3", "$HOME %20 ~.mp3",
               "\xC3\x9C"
               "ber \xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E \xD0\x9C\xD1\x83\xD0\xB7.m4a",
               "note \xF0\x9F\x8E\xB5.wma", "bad \xFF\xFE utf8.mp3", "cut \xE6\x97.ogg",
               "dir\xC0\xAF"
               "escape.mp3",
               "not music.\xE9mp3", "trailing space.mp3 "}) {
           t.File(name);
         }
       },
       {"say \"hi\".mp3", "it's.mp3", "a,b,c.mp3", "line\nbreak.mp3", "cr\rreturn.ogg",
        "tab\there.mp3", "..two dots.mp3", "-starts with a dash.mp3", "back\\slash.mp3",
        "star*?[x].mp3", "$HOME %20 ~.mp3",
        "\xC3\x9C"
        "ber \xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E \xD0\x9C\xD1\x83\xD0\xB7.m4a",
        "note \xF0\x9F\x8E\xB5.wma", "bad \xFF\xFE utf8.mp3", "cut \xE6\x97.ogg",
        "dir\xC0\xAF"
        "escape.mp3"}});
  rows.push_back({"hidden files and folders",
                  [](const Tree& t, std::vector<std::string>&) {
                    t.File(".hidden.mp3");
                    t.File(".mp3");  // a leading dot starts no extension
                    t.File(".config/in.ogg");
                    t.File(".../three dots.wma");
                  },
                  {".hidden.mp3", ".config/in.ogg", ".../three dots.wma"}});
  rows.push_back({"folders named like music files",
                  [](const Tree& t, std::vector<std::string>&) {
                    t.File("Album.mp3/track.mp3");
                    t.Folder("empty.ogg");
                    t.Link("link.wma", t.Path("Album.mp3"));
                  },
                  {"Album.mp3/track.mp3", "link.wma/track.mp3"}});
  rows.push_back({"special files named like music",
                  [](const Tree& t, std::vector<std::string>&) {
                    // Judged by name: the walk must not open (and block on) the pipe.
                    mkfifo(t.Path("pipe.mp3").c_str(), 0644);
                    const int s = socket(AF_UNIX, SOCK_STREAM, 0);
                    sockaddr_un address{};
                    address.sun_family = AF_UNIX;
                    const std::string socketPath = t.Path("socket.ogg");
                    if (socketPath.size() < sizeof address.sun_path) {
                      std::memcpy(address.sun_path, socketPath.c_str(), socketPath.size() + 1);
                      bind(s, reinterpret_cast<sockaddr*>(&address), sizeof address);
                    }
                    close(s);
                    t.Link("gone.mp3", t.Path("nowhere.mp3"));
                    t.Link("null.mp3", "/dev/null");
                  },
                  {"pipe.mp3", "socket.ogg", "gone.mp3", "null.mp3"}});
  rows.push_back({"100,000 files in one folder",
                  [](const Tree& t, std::vector<std::string>& more) {
                    t.Folder("big");
                    const int fd = open(t.Path("big").c_str(), O_RDONLY | O_DIRECTORY);
                    char name[32];
                    for (int i = 0; i < 100000; ++i) {
                      std::snprintf(name, sizeof name, "t%06d.%s", i, i % 10 == 9 ? "txt" : "mp3");
                      close(openat(fd, name, O_CREAT | O_WRONLY, 0644));
                    }
                    close(fd);
                    for (int i = 0; i < 100000; ++i) {
                      if (i % 10 == 9) continue;
                      std::snprintf(name, sizeof name, "big/t%06d.mp3", i);
                      more.push_back(name);
                    }
                  },
                  {}});
  return rows;
}

TEST(HostileTreeTest, EveryWalkEndsAndFindsEachAcceptedFileOnce) {
  for (Row& row : Rows()) {
    scripted::Reset();
    Tree tree;
    row.build(tree, row.expected);
    if (::testing::Test::HasFatalFailure()) return;

    const int descriptors = OpenDescriptors();
    std::vector<std::string> found = Walk(tree.Root(), row.unprivileged);
    EXPECT_EQ(OpenDescriptors(), descriptors) << row.what << ": a listing was left open";

    std::vector<std::string> relative;
    for (const std::string& path : found) {
      const std::string prefix = tree.Root() + "/";
      relative.push_back(path.compare(0, prefix.size(), prefix) == 0 ? path.substr(prefix.size())
                                                                     : "(elsewhere) " + path);
    }
    std::sort(relative.begin(), relative.end());
    std::vector<std::string> expected = row.expected;
    std::sort(expected.begin(), expected.end());
    if (relative != expected) {
      std::vector<std::string> missing, extra;
      std::set_difference(expected.begin(), expected.end(), relative.begin(), relative.end(),
                          std::back_inserter(missing));
      std::set_difference(relative.begin(), relative.end(), expected.begin(), expected.end(),
                          std::back_inserter(extra));
      ADD_FAILURE() << row.what << ": " << found.size() << " found, " << expected.size()
                    << " expected\n  missing:\n"
                    << Joined(missing) << "  not expected:\n"
                    << Joined(extra);
      continue;
    }
    // The system takes every path handed out, the longest included.
    for (const std::string& path : found) {
      struct stat byPath {};
      if (lstat(path.c_str(), &byPath) != 0) {
        ADD_FAILURE() << row.what << ": \"" << Shown(path)
                      << "\" does not lead to a file: " << std::strerror(errno);
        break;
      }
    }
  }
}

}  // namespace
