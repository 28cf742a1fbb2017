// The folder walk with its listings on worker threads, against a plain sequential walk
// written here: on generated trees served from memory (folder links, loops, folders that
// cannot be listed or whose listing breaks off, odd names, listings finishing in any
// order) and on a real tree on disk; and the bound on listings held ahead of the walk.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "../common/test_text.h"
#include "common/program_state.h"
#include "common/path_list.h"
#include "library/scan.h"
#include "platform/files.h"
#include "platform/posix/native_text.h"
#include "scripted/scripted_platform.h"

namespace {

using platform::FolderEntry;

// ---------------------------------------------------------------- a file system in memory

// Paths are absolute, '/'-separated; a folder's identity is its path with every link
// followed, which is what a real system's device and inode pair amounts to.
class FakeFileSystem {
 public:
  struct Node {
    bool folder = false;
    std::u16string link;  // the target's path, for a link
    std::vector<std::u16string> children;
    bool unlistable = false;
    int breaksAfter = -1;  // entries handed out before the listing breaks off
  };

  FakeFileSystem() { nodes_[u"/"].folder = true; }

  void Folder(const std::u16string& path) { Add(path).folder = true; }
  void File(const std::u16string& path) { Add(path); }
  void Link(const std::u16string& path, const std::u16string& target) { Add(path).link = target; }
  void Unlistable(const std::u16string& path) { nodes_.at(path).unlistable = true; }
  void BreaksAfter(const std::u16string& path, int entries) {
    nodes_.at(path).breaksAfter = entries;
  }
  // Each listing takes a while, from nothing to `most`, picked by the folder and the
  // seed, so that listings end in ever other orders.
  void Delays(unsigned seed, std::chrono::microseconds most) {
    delaySeed_ = seed;
    mostDelay_ = most;
  }

  // The folder's path with every link followed, or nothing for a path that leads nowhere.
  std::optional<std::u16string> Resolve(const std::u16string& path, int links = 0) const {
    if (links > 40) return std::nullopt;  // a link loop, as ELOOP
    std::u16string at = u"/";
    std::size_t start = 0;
    while (start <= path.size()) {
      std::size_t end = path.find(u'/', start);
      if (end == std::u16string::npos) end = path.size();
      const std::u16string part = path.substr(start, end - start);
      start = end + 1;
      if (part.empty() || part == u".") continue;
      if (part == u"..") {
        if (at != u"/") at = at.substr(0, std::max<std::size_t>(1, at.rfind(u'/')));
        continue;
      }
      const std::u16string next = at == u"/" ? u"/" + part : at + u"/" + part;
      const auto found = nodes_.find(next);
      if (found == nodes_.end()) return std::nullopt;
      if (!found->second.link.empty()) {
        std::optional<std::u16string> target = Resolve(found->second.link, links + 1);
        if (!target) return std::nullopt;
        at = *target;
      } else {
        at = next;
      }
    }
    return at;
  }

  bool IsFolder(const std::u16string& path) const {
    const std::optional<std::u16string> resolved = Resolve(path);
    return resolved && nodes_.at(*resolved).folder;
  }

  bool List(const std::u16string& folder, std::vector<FolderEntry>& entries) const {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      ++listings_[folder];
    }
    if (mostDelay_.count() > 0) {
      const std::size_t hash = std::hash<std::u16string>()(folder) ^ delaySeed_;
      std::this_thread::sleep_for(std::chrono::microseconds(hash % (mostDelay_.count() + 1)));
    }
    const std::optional<std::u16string> resolved = Resolve(folder);
    if (!resolved) return false;
    const Node& node = nodes_.at(*resolved);
    if (!node.folder || node.unlistable) return false;
    std::vector<FolderEntry> all{{u".", true, false}, {u"..", true, false}};
    for (const std::u16string& name : node.children) {
      const std::u16string path = (*resolved == u"/" ? u"" : *resolved) + u"/" + name;
      const bool folderHere = IsFolder(path);
      all.push_back({name, folderHere, folderHere && !nodes_.at(path).link.empty()});
    }
    if (node.breaksAfter >= 0 && static_cast<std::size_t>(node.breaksAfter) < all.size()) {
      entries.insert(entries.end(), all.begin(), all.begin() + node.breaksAfter);
      return false;
    }
    entries.insert(entries.end(), all.begin(), all.end());
    return true;
  }

  std::string Identity(const std::u16string& folder) const {
    const std::optional<std::u16string> resolved = Resolve(folder);
    return resolved && nodes_.at(*resolved).folder ? Narrow(*resolved) : std::string();
  }

  FolderSource Source() const {
    return FolderSource{[this](const std::u16string& folder, std::vector<FolderEntry>& entries) {
                          return List(folder, entries);
                        },
                        [this](const std::u16string& folder) { return Identity(folder); }, u'/'};
  }

  std::map<std::u16string, int> Listings() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return listings_;
  }
  void ForgetListings() {
    std::lock_guard<std::mutex> lock(mutex_);
    listings_.clear();
  }

 private:
  Node& Add(const std::u16string& path) {
    const std::size_t slash = path.rfind(u'/');
    const std::u16string parent = slash == 0 ? u"/" : path.substr(0, slash);
    nodes_.at(parent).children.push_back(path.substr(slash + 1));
    return nodes_[path];
  }

  std::map<std::u16string, Node> nodes_;
  unsigned delaySeed_ = 0;
  std::chrono::microseconds mostDelay_{0};
  mutable std::mutex mutex_;
  mutable std::map<std::u16string, int> listings_;
};

// ---------------------------------------------------------------- the plain walk

// The names the generators below make are judged alike by this and by the walk's rule.
bool PlainlyMusic(const std::u16string& name) {
  std::u16string lower = name;
  for (char16_t& c : lower) {
    if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c - u'A' + u'a');
  }
  auto endsWith = [&](const std::u16string& end) {
    return lower.size() > end.size() &&
           lower.compare(lower.size() - end.size(), end.size(), end) == 0;
  };
  return endsWith(u".mp3") || endsWith(u".ogg");
}

// True when the link's target is the folder it is in or a folder whose path is a
// beginning of that folder's path, the root included.
bool IntoOwnPath(const FolderSource& source, const std::u16string& folder,
                 const std::string& target) {
  std::vector<std::u16string> beginnings{std::u16string(1, source.separator), folder};
  for (std::size_t at = folder.find(source.separator, 1); at != std::u16string::npos;
       at = folder.find(source.separator, at + 1))
    beginnings.push_back(folder.substr(0, at));
  for (const std::u16string& path : beginnings) {
    if (source.identity(path) == target) return true;
  }
  return false;
}

// One folder after another, recursively; a link into its own path is not followed.
void PlainWalk(const FolderSource& source, const std::u16string& folder,
               std::vector<std::u16string>& found) {
  std::vector<FolderEntry> entries;
  source.list(folder, entries);
  for (const FolderEntry& entry : entries) {
    const std::u16string path = folder + source.separator + entry.name;
    if (!entry.isFolder) {
      if (PlainlyMusic(entry.name)) found.push_back(path);
    } else if (entry.name != u"." && entry.name != u".." &&
               !(entry.isFolderLink && IntoOwnPath(source, folder, source.identity(path)))) {
      PlainWalk(source, path, found);
    }
  }
}

std::vector<std::u16string> Walked(const std::u16string& folder, const FolderSource& source,
                                   WalkLimits limits) {
  PathList tracks;
  WalkFolder(folder, source, limits, u"M4A:MP3:OGG:WMA", tracks);
  return std::vector<std::u16string>(tracks.begin(), tracks.end());
}

// One path a line, each spelled by the shared Shown, so that a name with a line break
// in it (the odd names below have one) keeps to its line.
std::string Shown(const std::vector<std::u16string>& paths) {
  std::string text;
  for (const std::u16string& path : paths) text += "  " + ::Shown(path) + "\n";
  return text;
}

// ---------------------------------------------------------------- generated trees

const std::u16string kOddNames[] = {
    u"\u00FCn\u00EFc\u00F6d\u00E9.mp3",  // accented
    u"\u65E5\u672C\u8A9E.ogg",           // CJK
    u"new\nline.mp3",
    u"  spaced  .mp3",
    u"a.b.MP3",
    u"emoji \U0001F3B5.ogg",
    u"lone \xD800 surrogate.mp3",
    u"x.mp3 ",  // a blank after the extension: none
    u"song.",
    u"...",
    u"noextension",
    u"cover.jpg",
    u"notes.txt",
};

struct Generated {
  FakeFileSystem files;
  std::u16string top = u"/home/listener/Music";
};

// A tree of about `folders` folders below the music folder, every kind of entry mixed in.
void Generate(Generated& tree, unsigned seed, int folders) {
  std::mt19937 random(seed);
  auto chance = [&](int percent) { return static_cast<int>(random() % 100) < percent; };
  tree.files.Folder(u"/home");
  tree.files.Folder(u"/home/listener");
  tree.files.Folder(tree.top);
  tree.files.File(u"/home/listener/outside.mp3");
  std::vector<std::u16string> all{tree.top};
  std::vector<std::u16string> queue{tree.top};
  int made = 0;
  int links = 0;
  for (std::size_t next = 0; next < queue.size(); ++next) {
    const std::u16string folder = queue[next];
    const int entries = (next == 0 ? 6 : 2) + static_cast<int>(random() % 8);
    for (int i = 0; i < entries; ++i) {
      const std::u16string stem = folder + u"/e" + U16(std::to_string(i));
      const int kind = static_cast<int>(random() % 100);
      if (kind < 35) {
        tree.files.File(stem + u" track.mp3");
      } else if (kind < 50) {
        tree.files.File(stem + u" " + kOddNames[random() % std::size(kOddNames)]);
      } else if (kind < 85 && made < folders) {
        const std::u16string sub = stem + (chance(20) ? u" Album.mp3" : u" album");
        tree.files.Folder(sub);
        ++made;
        all.push_back(sub);
        queue.push_back(sub);
      } else if (kind < 93 && links < 6) {
        ++links;
        // Into its own path (a loop), elsewhere in the tree, above the music folder,
        // onto another link, or nowhere.
        const std::u16string targets[] = {
            folder,   all[random() % all.size()], u"/home/listener", u"/",
            tree.top, folder + u"/missing"};
        tree.files.Link(stem + u" link", targets[random() % std::size(targets)]);
      } else {
        tree.files.File(stem + u" cover.jpg");
      }
    }
  }
  // Some folders refuse to be listed and some listings break off part of the way.
  for (std::size_t i = 1; i < all.size(); ++i) {
    if (chance(8))
      tree.files.Unlistable(all[i]);
    else if (chance(8))
      tree.files.BreaksAfter(all[i], static_cast<int>(random() % 6));
  }
}

class ScanWalkTest : public ::testing::Test {
 protected:
  void SetUp() override {
    scripted::Reset();
    ExtensionList = u"M4A:MP3:OGG:WMA";
  }
};

// Every generated tree gives the plain walk's result, whatever the number of workers and
// the bound, with every folder listed exactly as often as the plain walk lists it.
TEST_F(ScanWalkTest, GeneratedTreesGiveThePlainWalksResult) {
  const WalkLimits limits[] = {kScanLimits, {0, 0}, {1, 1}, {4, 2}, {16, 64}};
  std::size_t tracks = 0;
  for (unsigned seed = 1; seed <= 24; ++seed) {
    Generated tree;
    Generate(tree, seed, 60);
    const FolderSource source = tree.files.Source();
    std::vector<std::u16string> expected;
    PlainWalk(source, tree.top, expected);
    const std::map<std::u16string, int> plainListings = tree.files.Listings();
    tracks += expected.size();

    for (const WalkLimits& limit : limits) {
      tree.files.ForgetListings();
      tree.files.Delays(seed * 7919u + static_cast<unsigned>(limit.workers),
                        std::chrono::microseconds(limit.workers == 0 ? 0 : 300));
      const std::vector<std::u16string> found = Walked(tree.top, source, limit);
      EXPECT_EQ(found, expected) << "seed " << seed << ", " << limit.workers << " workers, "
                                 << limit.listingsAhead << " ahead\nfound:\n"
                                 << Shown(found) << "expected:\n"
                                 << Shown(expected);
      EXPECT_EQ(tree.files.Listings(), plainListings)
          << "seed " << seed << ", " << limit.workers << " workers: folders listed differently";
    }
  }
  EXPECT_GT(tracks, 24u * 20u) << "the generated trees are too small to show anything";
}

// A folder that cannot be listed gives nothing, one whose listing breaks off gives what
// came before the break, and the walk goes on with the next entry of the folder above.
TEST_F(ScanWalkTest, ListingsThatFailOrBreakOff) {
  struct Row {
    const char* what;
    std::function<void(FakeFileSystem&)> fault;
    std::vector<std::u16string> expected;  // below /m
  };
  const Row rows[] = {
      {"every listing whole",
       [](FakeFileSystem&) {},
       {u"a.mp3", u"mid/1.mp3", u"mid/sub/s.mp3", u"mid/2.mp3", u"mid/3.mp3", u"z.mp3"}},
      {"the middle folder cannot be listed",
       [](FakeFileSystem& files) { files.Unlistable(u"/m/mid"); },
       {u"a.mp3", u"z.mp3"}},
      {"its listing breaks off before its first entry",
       [](FakeFileSystem& files) { files.BreaksAfter(u"/m/mid", 0); },
       {u"a.mp3", u"z.mp3"}},
      {"its listing breaks off after the subfolder",
       [](FakeFileSystem& files) { files.BreaksAfter(u"/m/mid", 4); },
       {u"a.mp3", u"mid/1.mp3", u"mid/sub/s.mp3", u"z.mp3"}},
      {"its listing breaks off at its last entry",
       [](FakeFileSystem& files) { files.BreaksAfter(u"/m/mid", 5); },
       {u"a.mp3", u"mid/1.mp3", u"mid/sub/s.mp3", u"mid/2.mp3", u"z.mp3"}},
      {"the subfolder's listing breaks off and so does the music folder's",
       [](FakeFileSystem& files) {
         files.BreaksAfter(u"/m/mid/sub", 2);
         files.BreaksAfter(u"/m", 4);
       },
       {u"a.mp3", u"mid/1.mp3", u"mid/2.mp3", u"mid/3.mp3"}},
      {"the music folder cannot be listed",
       [](FakeFileSystem& files) { files.Unlistable(u"/m"); },
       {}},
  };
  for (const Row& row : rows) {
    for (const WalkLimits& limit : {kScanLimits, WalkLimits{0, 0}}) {
      FakeFileSystem files;
      files.Folder(u"/m");
      files.File(u"/m/a.mp3");
      files.Folder(u"/m/mid");
      files.File(u"/m/mid/1.mp3");  // entries: . .. 1.mp3 sub 2.mp3 3.mp3
      files.Folder(u"/m/mid/sub");
      files.File(u"/m/mid/sub/s.mp3");
      files.File(u"/m/mid/2.mp3");
      files.File(u"/m/mid/3.mp3");
      files.File(u"/m/z.mp3");
      row.fault(files);
      std::vector<std::u16string> expected;
      for (const std::u16string& path : row.expected) expected.push_back(u"/m/" + path);
      const std::vector<std::u16string> found = Walked(u"/m", files.Source(), limit);
      EXPECT_EQ(found, expected) << row.what << ", " << limit.workers << " workers\nfound:\n"
                                 << Shown(found);
    }
  }
}

// A source that holds the listing of one folder back until the test lets it go, and
// counts what is listed meanwhile.
class HeldSource {
 public:
  HeldSource(const FakeFileSystem& files, std::u16string held)
      : files_(files), held_(std::move(held)) {}

  FolderSource Source() {
    return FolderSource{[this](const std::u16string& folder, std::vector<FolderEntry>& entries) {
                          Begin(folder);
                          const bool listed = files_.List(folder, entries);
                          End();
                          return listed;
                        },
                        [this](const std::u16string& folder) { return files_.Identity(folder); },
                        u'/'};
  }

  // Waits until `started` listings have begun and only the held one is unfinished.
  bool AwaitStartedAndSettled(int started) {
    std::unique_lock<std::mutex> lock(mutex_);
    return changed_.wait_for(lock, std::chrono::seconds(10),
                             [&] { return started_ >= started && inFlight_ == 1 && holding_; });
  }
  void Release() {
    std::lock_guard<std::mutex> lock(mutex_);
    holding_ = false;
    changed_.notify_all();
  }
  int StartedWhileHeld() {
    std::lock_guard<std::mutex> lock(mutex_);
    return startedWhileHeld_;
  }
  int MostInFlight() {
    std::lock_guard<std::mutex> lock(mutex_);
    return mostInFlight_;
  }

 private:
  void Begin(const std::u16string& folder) {
    std::unique_lock<std::mutex> lock(mutex_);
    ++started_;
    if (holding_) ++startedWhileHeld_;
    mostInFlight_ = std::max(mostInFlight_, ++inFlight_);
    changed_.notify_all();
    if (folder == held_) changed_.wait(lock, [&] { return !holding_; });
  }
  void End() {
    std::lock_guard<std::mutex> lock(mutex_);
    --inFlight_;
    changed_.notify_all();
  }

  const FakeFileSystem& files_;
  const std::u16string held_;
  std::mutex mutex_;
  std::condition_variable changed_;
  bool holding_ = true;
  int started_ = 0;
  int startedWhileHeld_ = 0;
  int inFlight_ = 0;
  int mostInFlight_ = 0;
};

// While the walk waits for one slow folder, the workers list ahead only as far as the
// bound lets them: what is held is the pool's, not the rest of the tree.
TEST_F(ScanWalkTest, ListingsAheadOfTheWalkAreBounded) {
  FakeFileSystem files;
  files.Folder(u"/m");
  files.Folder(u"/m/slow");
  files.File(u"/m/slow/s.mp3");
  std::vector<std::u16string> expected{u"/m/slow/s.mp3"};
  for (int i = 0; i < 200; ++i) {
    const std::u16string folder = u"/m/f" + U16(std::to_string(1000 + i));
    files.Folder(folder);
    files.File(folder + u"/t.mp3");
    expected.push_back(folder + u"/t.mp3");
  }
  const WalkLimits limits{6, 10};
  HeldSource held(files, u"/m/slow");
  const FolderSource source = held.Source();
  std::vector<std::u16string> found;
  std::thread walk([&] { found = Walked(u"/m", source, limits); });
  // The music folder, the held folder and the 9 listings the bound leaves.
  const bool settled = held.AwaitStartedAndSettled(11);
  const int startedWhileHeld = held.StartedWhileHeld();
  held.Release();
  walk.join();
  EXPECT_TRUE(settled) << "the workers did not list up to the bound while the walk waited";
  EXPECT_EQ(startedWhileHeld, 11) << "listings begun while one folder held the walk up";
  EXPECT_LE(held.MostInFlight(), limits.workers + 1) << "the workers and the walk itself";
  EXPECT_EQ(found, expected) << Shown(found);
}

// Folders that list fast are walked by the calling thread alone: a pool only takes turns
// with it on the processor. The first listing that takes its time starts the pool.
TEST_F(ScanWalkTest, ThePoolStartsOnlyOnceAListingIsSlow) {
  using std::chrono::microseconds;
  using std::chrono::milliseconds;
  FakeFileSystem files;
  files.Folder(u"/m");
  std::vector<std::u16string> expected;
  for (int i = 0; i < 40; ++i) {
    const std::u16string folder = u"/m/f" + U16(std::to_string(100 + i));
    files.Folder(folder);
    files.File(folder + u"/t.mp3");
    expected.push_back(folder + u"/t.mp3");
  }
  struct Row {
    const char* what;
    milliseconds firstListing;  // what listing the music folder takes
    WalkLimits limits;
    bool pool;
  };
  const Row rows[] = {
      {"fast listings", milliseconds(0), {16, 48, std::chrono::seconds(10)}, false},
      {"a slow first listing", milliseconds(5), {16, 48, milliseconds(1)}, true},
  };
  const std::thread::id walkThread = std::this_thread::get_id();  // the walk runs on the caller's
  for (const Row& row : rows) {
    std::mutex mutex;
    std::condition_variable listed;
    std::set<std::thread::id> threads;
    bool gaveUp = false;
    const FolderSource source{
        [&](const std::u16string& folder, std::vector<FolderEntry>& entries) {
          if (folder == u"/m") std::this_thread::sleep_for(row.firstListing);
          std::unique_lock<std::mutex> lock(mutex);
          threads.insert(std::this_thread::get_id());
          listed.notify_all();
          // With a pool expected, the walk's own listings wait (up to ten seconds, once)
          // for a worker's, so that the workers are sure to list something.
          if (row.pool && !gaveUp && std::this_thread::get_id() == walkThread && folder != u"/m")
            gaveUp = !listed.wait_for(lock, std::chrono::seconds(10),
                                      [&] { return threads.size() > 1; });
          lock.unlock();
          return files.List(folder, entries);
        },
        [&](const std::u16string& folder) { return files.Identity(folder); }, u'/'};
    const std::vector<std::u16string> found = Walked(u"/m", source, row.limits);
    EXPECT_EQ(found, expected) << row.what << "\n" << Shown(found);
    EXPECT_EQ(threads.size() > 1, row.pool)
        << row.what << ": " << threads.size() << " threads listed";
  }
}

// ---------------------------------------------------------------- a real tree on disk

std::u16string U(const std::string& text) { return platform::native::FromNative(text); }

// The real listing and ScanFolder against the plain walk over the same listing: links
// with loops among them, and names that are no valid text.
TEST_F(ScanWalkTest, RealTreeGivesThePlainWalksResult) {
  namespace fs = std::filesystem;
  char pattern[] = "/tmp/shufflo-walk-XXXXXX";
  ASSERT_NE(mkdtemp(pattern), nullptr);
  const std::string root = pattern;
  auto file = [&](const std::string& relative) {
    fs::create_directories(fs::path(root + "/" + relative).parent_path());
    std::ofstream(root + "/" + relative) << "x";
  };
  std::mt19937 random(7);
  for (int artist = 0; artist < 12; ++artist) {
    for (int album = 0; album < 1 + static_cast<int>(random() % 4); ++album) {
      const std::string folder =
          "music/artist " + std::to_string(artist) + "/album " + std::to_string(album);
      for (int track = 0; track < static_cast<int>(random() % 6); ++track)
        file(folder + "/" + std::to_string(track) + " track.mp3");
      file(folder + "/cover.jpg");
    }
  }
  file("music/odd/\xFF\xFE raw bytes.mp3");
  file("music/odd/new\nline.ogg");
  file("music/odd/\xE2\x99\xAB notes.mp3");
  file("elsewhere/e.mp3");
  fs::create_directory_symlink(root + "/music", root + "/music/artist 1/loop");
  fs::create_directory_symlink(root + "/music/artist 2", root + "/music/artist 3/again");
  fs::create_directory_symlink(root + "/elsewhere", root + "/music/odd/out");
  fs::create_directory_symlink(root, root + "/music/odd/above");
  fs::create_directory_symlink(root + "/nowhere", root + "/music/odd/dangling");
  const FolderSource source{platform::ListFolder, platform::FolderIdentity, u'/'};
  std::vector<std::u16string> expected;
  PlainWalk(source, U(root + "/music"), expected);
  TrackList.clear();
  EXPECT_EQ(ScanFolder(U(root + "/music/"), 10), 0);
  const std::vector<std::u16string> found(TrackList.begin(), TrackList.end());
  EXPECT_EQ(found, expected) << "found:\n" << Shown(found) << "expected:\n" << Shown(expected);
  EXPECT_GT(found.size(), 40u);

  std::error_code ignored;
  fs::remove_all(root, ignored);
}

}  // namespace
