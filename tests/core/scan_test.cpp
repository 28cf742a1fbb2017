// The music folder walk on real temporary trees.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/program_state.h"
#include "library/scan.h"
#include "platform/files.h"
#include "platform/posix/native_text.h"
#include "scripted/scripted_platform.h"

namespace fs = std::filesystem;

namespace {

// Conversions between native narrow paths and the UTF-16 text the scan works in.
std::u16string U(const std::string& text) { return platform::native::FromNative(text); }
std::string N(const std::u16string& text) { return platform::native::ToNative(text); }

// A folder tree below /tmp, removed again with everything in it.
class TempTree {
 public:
  TempTree() {
    // mkdtemp replaces the X's in this buffer in place, so the pattern must be a writable array.
    char pattern[] = "/tmp/shufflo-scan-XXXXXX";
    root_ = mkdtemp(pattern);
  }
  ~TempTree() {
    // The error_code overload keeps the destructor from throwing when removal fails.
    std::error_code ignored;
    fs::remove_all(root_, ignored);
  }
  const std::string& Root() const { return root_; }
  std::string Path(const std::string& relative) const { return root_ + "/" + relative; }
  // Parent folders are made first, and each file gets one byte, so none is empty.
  void File(const std::string& relative) const {
    fs::create_directories(fs::path(Path(relative)).parent_path());
    std::ofstream(Path(relative)) << "x";
  }
  void Folder(const std::string& relative) const { fs::create_directories(Path(relative)); }
  // The target is an absolute path. An empty target gives root_ + "/", which is the tree root
  // itself.
  void Link(const std::string& relative, const std::string& targetRelative) const {
    fs::create_directory_symlink(Path(targetRelative), Path(relative));
  }

 private:
  std::string root_;
};

// TrackList is cleared first because ScanFolder adds to it. ScanFolder is expected to return 0
// even for a folder that does not exist.
std::vector<std::string> Scan(const std::string& folder) {
  TrackList.clear();
  EXPECT_EQ(ScanFolder(U(folder), 10), 0);
  std::vector<std::string> found;
  for (const std::u16string& path : TrackList) found.push_back(N(path));
  return found;
}

// The names of one folder in the order the system lists them.
std::vector<std::string> ListingOrder(const std::string& folder) {
  std::vector<std::string> names;
  for (const fs::directory_entry& entry : fs::directory_iterator(folder)) {
    names.push_back(entry.path().filename().string());
  }
  return names;
}

std::string Joined(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += "  " + line + "\n";
  return text;
}

// The directory iterator holds a descriptor of its own while counting, but it does so in both
// counts, so the comparison still holds.
int OpenDescriptorCount() {
  int count = 0;
  for (auto it = fs::directory_iterator("/proc/self/fd"); it != fs::directory_iterator(); ++it)
    ++count;
  return count;
}

class ScanTest : public ::testing::Test {
 protected:
  // Upper-case extensions joined by colons, which the match rules below search as one string.
  void SetUp() override {
    scripted::Reset();
    ExtensionList = u"M4A:MP3:OGG:WMA";
  }
};

TEST_F(ScanTest, WalksDepthFirstInListingOrder) {
  TempTree tree;
  for (const char* name : {"a.mp3", "b.ogg", "c.txt", "d.wma"}) tree.File(name);
  tree.File("sub/s1.mp3");
  tree.File("sub/s2.m4a");
  tree.File("sub/deeper/x.mp3");
  tree.File("zz/last.mp3");

  // Each accepted file where its entry stands in its folder's listing, each
  // subfolder's files where the subfolder's entry stands.
  std::vector<std::string> expected;
  const std::set<std::string> accepted = {"a.mp3",  "b.ogg", "d.wma",   "s1.mp3",
                                          "s2.m4a", "x.mp3", "last.mp3"};
  // std::function lets the lambda call itself. The expected order comes from the system's own
  // listing, so the test does not assume any file system order.
  std::function<void(const std::string&)> walk = [&](const std::string& folder) {
    for (const std::string& name : ListingOrder(folder)) {
      if (fs::is_directory(folder + "/" + name)) {
        walk(folder + "/" + name);
      } else if (accepted.count(name) != 0) {
        expected.push_back(folder + "/" + name);
      }
    }
  };
  walk(tree.Root());

  std::vector<std::string> found = Scan(tree.Root());
  EXPECT_EQ(found, expected) << "found:\n" << Joined(found) << "expected:\n" << Joined(expected);
  // The count guards against the reference walk itself producing too few paths.
  EXPECT_EQ(found.size(), 7u);
}

TEST_F(ScanTest, TrailingSeparatorsOnTheFolder) {
  TempTree tree;
  tree.File("a.mp3");
  tree.File("sub/b.mp3");
  std::vector<std::string> plain = Scan(tree.Root());
  std::sort(plain.begin(), plain.end());
  ASSERT_EQ(plain, (std::vector<std::string>{tree.Root() + "/a.mp3", tree.Root() + "/sub/b.mp3"}));

  std::vector<std::string> one = Scan(tree.Root() + "/");
  std::sort(one.begin(), one.end());
  EXPECT_EQ(one, plain) << "one trailing separator is dropped";

  // Only one separator goes, so the second stays in every path.
  std::vector<std::string> two = Scan(tree.Root() + "//");
  std::sort(two.begin(), two.end());
  EXPECT_EQ(two, (std::vector<std::string>{tree.Root() + "//a.mp3", tree.Root() + "//sub/b.mp3"}));
}

TEST_F(ScanTest, ExtensionAndMatchRules) {
  struct Row {
    const char* name;
    bool accepted;
  };
  // Judging by the rows, the text after the last dot, ASCII-upper-cased, is searched as a
  // substring of the list. "a.p3" gives "P3", found inside "MP3", and "a.3:O" gives "3:O", which
  // spans "MP3:OGG". A leading dot, an empty extension or a trailing space gives no match.
  const Row rows[] = {
      {"a.MP3", true},
      {"a.mp3", true},
      {"a.Ogg", true},
      {"a.m4a", true},
      {"a.wma", true},
      {"a.b.mp3", true},
      {"Artist - Title.ogg", true},
      {".hidden.mp3", true},
      // Any piece of the list matches, colons included.
      {"a.p3", true},
      {"a.a", true},
      {"a.mp", true},
      {"a.3", true},
      {"a.3:O", true},
      {"a.A:M", true},
      {"a.mp4", false},
      {"a.wav", false},
      {"a.mp3x", false},
      {"a.flac", false},
      {"a.m3u", false},
      {"a.jpg", false},
      {"Track 01", false},
      {".mp3", false},
      {"Live.Set 2", false},
      {"song.", false},
      {"a.mp3 ", false},
      {"noextension", false},
      {"a.MP3:X", false},
      // A dot right after a backslash starts no extension; one after it does.
      {"x\\.mp3", false},
      {"x\\y.mp3", true},
      {"a.mp\\3", false},
      // Only ASCII letters can be upper-cased into the list.
      {"a.\xC3\xA4", false},
      {"a.\xEF\xBD\x8D\xEF\xBD\x90\xEF\xBC\x93", false},
  };
  // All names sit in one folder and are checked against a single scan.
  TempTree tree;
  for (const Row& row : rows) tree.File(row.name);
  std::vector<std::string> found = Scan(tree.Root());
  for (const Row& row : rows) {
    // Requiring exactly one occurrence also catches a file reported twice.
    bool got = std::count(found.begin(), found.end(), tree.Path(row.name)) == 1;
    EXPECT_EQ(got, row.accepted) << "name \"" << row.name << "\": expected "
                                 << (row.accepted ? "accepted" : "rejected") << ", got "
                                 << (got ? "accepted" : "rejected");
  }
  EXPECT_EQ(found.size(),
            static_cast<std::size_t>(std::count_if(std::begin(rows), std::end(rows),
                                                   [](const Row& r) { return r.accepted; })))
      << Joined(found);
}

// Folder names are never checked against the extensions or for a leading dot, and an empty folder
// adds nothing.
TEST_F(ScanTest, FoldersAreWalkedWhateverTheirName) {
  TempTree tree;
  tree.File("Album.mp3/inside.mp3");
  tree.File(".hidden/h.ogg");
  tree.File("only/nested/last.mp3");  // a subfolder as its parent's only (last) entry
  tree.Folder("empty");
  tree.File("notes.txt");
  std::vector<std::string> found = Scan(tree.Root());
  std::sort(found.begin(), found.end());
  EXPECT_EQ(found,
            (std::vector<std::string>{tree.Path(".hidden/h.ogg"), tree.Path("Album.mp3/inside.mp3"),
                                      tree.Path("only/nested/last.mp3")}))
      << Joined(found);
}

TEST_F(ScanTest, NothingToFind) {
  TempTree tree;
  EXPECT_TRUE(Scan(tree.Root()).empty()) << "empty folder";
  tree.File("cover.jpg");
  tree.File("list.m3u");
  EXPECT_TRUE(Scan(tree.Root()).empty()) << "only non-music files";
  EXPECT_TRUE(Scan(tree.Path("missing")).empty()) << "a folder that does not exist";
}

// Removes a chain of folders too deep to be reached by path, from the bottom up.
void RemoveChain(int fd, const std::string& name, int depth) {
  if (depth > 0) {
    int child = openat(fd, name.c_str(), O_RDONLY | O_DIRECTORY);
    if (child >= 0) {
      DIR* dir = fdopendir(dup(child));
      std::vector<std::string> names;
      while (dirent* entry = readdir(dir)) names.push_back(entry->d_name);
      closedir(dir);
      for (const std::string& inner : names) {
        if (inner == "." || inner == "..") continue;
        struct stat info {};
        fstatat(child, inner.c_str(), &info, AT_SYMLINK_NOFOLLOW);
        if (S_ISDIR(info.st_mode)) {
          RemoveChain(child, inner, depth - 1);
        } else {
          unlinkat(child, inner.c_str(), 0);
        }
      }
      close(child);
    }
  }
  // Runs at every depth, so each folder is removed through its parent once its contents are gone.
  unlinkat(fd, name.c_str(), AT_REMOVEDIR);
}

// A folder that cannot be listed, even by root: its path is longer than the
// system takes. It contributes nothing and its parent's walk goes on.
TEST_F(ScanTest, UnlistableFolderContributesNothing) {
  TempTree tree;
  for (const char* name : {"a1.mp3", "a2.mp3", "a3.mp3"}) tree.File(name);
  // One 250-character name is reused at every level of the chain.
  const std::string step(250, 'd');
  constexpr int kDepth = 20;  // about 5000 characters, past PATH_MAX
  int fd = open(tree.Root().c_str(), O_RDONLY | O_DIRECTORY);
  ASSERT_GE(fd, 0);
  // A duplicate is walked down so that fd stays open on the root for RemoveChain afterwards.
  int level = dup(fd);
  for (int i = 0; i < kDepth; ++i) {
    ASSERT_EQ(mkdirat(level, step.c_str(), 0755), 0);
    int next = openat(level, step.c_str(), O_RDONLY | O_DIRECTORY);
    ASSERT_GE(next, 0);
    close(level);
    level = next;
    // A track sits in the first and the deepest level. Only the first-level one is expected, since
    // the deepest lies past the reachable length.
    if (i == 0 || i == kDepth - 1) close(openat(level, "in.mp3", O_CREAT | O_WRONLY, 0644));
  }
  close(level);
  for (const char* name : {"b1.mp3", "b2.mp3", "b3.mp3"}) tree.File(name);

  std::vector<std::string> listing = ListingOrder(tree.Root());
  auto deep = std::find(listing.begin(), listing.end(), step);
  ASSERT_NE(deep, listing.end());
  // An entry after the deep folder shows that the walk goes on once the deep folder fails.
  ASSERT_NE(deep + 1, listing.end()) << "the fixture needs an entry after the deep folder";

  std::vector<std::string> found = Scan(tree.Root());
  std::set<std::string> names;
  for (const std::string& path : found) names.insert(path.substr(tree.Root().size() + 1));
  EXPECT_EQ(names, (std::set<std::string>{"a1.mp3", "a2.mp3", "a3.mp3", "b1.mp3", "b2.mp3",
                                          "b3.mp3", step + "/in.mp3"}))
      << Joined(found);
  EXPECT_EQ(found.size(), 7u);
  // The chain is removed by descriptor before TempTree's destructor runs remove_all on the tree.
  RemoveChain(fd, step, kDepth);
  close(fd);
}

TEST_F(ScanTest, FolderLinks) {
  TempTree tree;
  tree.File("a/a.mp3");
  tree.File("b/b.mp3");
  tree.File("b/inner/i.mp3");
  tree.File("c/c.mp3");
  // Links into the folder itself, into an ancestor or into the music folder are skipped. The link
  // to the sibling c is walked, so c.mp3 appears under two paths.
  tree.Link("a/self", "a");      // into its own folder
  tree.Link("b/inner/up", "b");  // into an ancestor
  tree.Link("b/inner/top", "");  // into the music folder itself
  tree.Link("a/sibling", "c");   // elsewhere: walked like a folder
  std::vector<std::string> found = Scan(tree.Root());
  std::sort(found.begin(), found.end());
  EXPECT_EQ(found, (std::vector<std::string>{tree.Path("a/a.mp3"), tree.Path("a/sibling/c.mp3"),
                                             tree.Path("b/b.mp3"), tree.Path("b/inner/i.mp3"),
                                             tree.Path("c/c.mp3")}))
      << Joined(found);
}

TEST_F(ScanTest, FolderLinksToFoldersThatHoldTheMusicFolderAreNotWalked) {
  TempTree tree;
  tree.File("top/music/m.mp3");
  tree.File("top/beside/b.mp3");
  tree.Link("top/music/up", "top");       // its parent
  tree.Link("top/music/further up", "");  // its parent's parent
  // Links above the music folder are skipped too, so beside/b.mp3 is never reached.
  std::vector<std::string> found = Scan(tree.Path("top/music"));
  EXPECT_EQ(found, (std::vector<std::string>{tree.Path("top/music/m.mp3")})) << Joined(found);
}

TEST_F(ScanTest, MusicFolderGivenAsALink) {
  TempTree tree;
  tree.File("real/r.mp3");
  tree.Link("real/again", "real");
  tree.Link("music", "real");
  // Paths keep the link's name, and the link "again" back into the real folder is not walked.
  std::vector<std::string> found = Scan(tree.Path("music"));
  EXPECT_EQ(found, (std::vector<std::string>{tree.Path("music/r.mp3")})) << Joined(found);
}

// Every folder the walk lists is closed again, however many are listed side by side.
TEST_F(ScanTest, ListingsAreClosed) {
  TempTree tree;
  tree.File("one/two/x.mp3");
  tree.File("one/y.mp3");
  tree.File("side/z.mp3");
  tree.File("held/h.txt");
  // Forty tracks here plus x, y and z make the 43 expected. h.txt is rejected.
  for (int i = 0; i < 40; ++i) tree.File("many/" + std::to_string(i) + "/t.mp3");

  int before = OpenDescriptorCount();
  EXPECT_EQ(Scan(tree.Root()).size(), 43u);
  // A second scan doubles any leak, making a left-open listing more likely to show in the count.
  EXPECT_EQ(Scan(tree.Root()).size(), 43u);
  EXPECT_EQ(OpenDescriptorCount(), before) << "a listing was left open";
}

}  // namespace
