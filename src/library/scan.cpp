// The music folder walk: depth-first, pre-order, files judged by name alone.
//
// On a network share or a cold disk nearly all of the walk's time is spent waiting for
// listings, so a small pool of threads lists folders ahead of the walk while the calling
// thread puts the results together in the order of a plain recursive walk, appending to
// the list as soon as the next folder in that order is listed. The pool always takes the
// known, unlisted folder that comes first in walk order, so it works just ahead of the
// walk; and the walk lists a folder it reaches itself when no worker has taken it, so it
// never waits on a listing that nobody makes. The pool starts only once one of the
// walk's own listings is slow: from the page cache the walk alone is faster than any
// pool, which would only take turns with it on the processor.
//
// Memory: besides the list itself, only listings are held: those of the folders on the
// walk's current path (their entries not yet handled) and at most listingsAhead more,
// in flight or done but not yet reached, each kept as its accepted names back to back
// and its subfolders. That bound is the pool's, not the tree's: a million-file library
// is never held a second time, whatever its shape. (Measured on a million 50-character
// paths in folders of 1,000: about 8 MB above the sequential walk's 108 bytes a path,
// most of it the allocator's pools for the worker threads.)
#include "library/scan.h"

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "common/ascii_case.h"
#include "common/program_state.h"
#include "platform/files.h"

// From the page cache a folder of a few hundred entries lists in under 0.2 ms; one that
// has to be read from a disk or asked of a share over the network takes a millisecond
// or more.
const WalkLimits kScanLimits{16, 48, std::chrono::microseconds(500)};

namespace {

struct Folder;

// One listed entry the walk keeps: an accepted file, whose name ends at nameEnd in its
// folder's names and starts where the item before it ends, or a subfolder to walk.
struct Item {
  std::size_t nameEnd;
  std::unique_ptr<Folder> folder;
};

// What the walk keeps of a folder's listing, in listing order. The accepted names lie
// back to back in one text, so that a listing held ahead of the walk costs little more
// than its characters.
struct Contents {
  std::u16string names;
  std::vector<Item> items;
};

// A folder known to the walk. Its place in the tree (parent, depth, index among the
// parent's items) never changes, which is what orders folders in walk order. Its identity
// is asked of the system only when a folder link has to be checked against it, so a tree
// without links never pays for it; workers below it may ask at the same time.
struct Folder {
  Folder(std::u16string folderPath, const Folder* parentFolder, std::size_t place)
      : path(std::move(folderPath)),
        parent(parentFolder),
        depth(parentFolder == nullptr ? 0 : parentFolder->depth + 1),
        index(place) {}

  const std::u16string path;
  const Folder* const parent;
  const std::size_t depth;
  const std::size_t index;

  mutable std::once_flag identityOnce;
  mutable std::string identity;

  // Under the walk's lock until `listed`; from then on the walk's alone.
  bool taken = false;
  bool listed = false;
  Contents contents;
};

// Walk order: a folder before its subfolders, siblings in listing order.
struct WalkOrder {
  bool operator()(const Folder* a, const Folder* b) const {
    const Folder* x = a;
    const Folder* y = b;
    while (x->depth > y->depth) x = x->parent;
    while (y->depth > x->depth) y = y->parent;
    if (x == y) return a->depth < b->depth;  // one holds the other
    while (x->parent != y->parent) {
      x = x->parent;
      y = y->parent;
    }
    return x->index < y->index;
  }
};

// The text after the last dot of the name, or "" when it has none: a space or a
// path separator after the last dot, or a dot at the start of the name or right
// after a separator, means no extension.
std::u16string ExtensionOf(const std::u16string& name) {
  for (std::size_t i = name.size(); i-- > 0;) {
    char16_t c = name[i];
    if (c == u'.') {
      if (i == 0 || name[i - 1] == u'/' || name[i - 1] == u'\\') return std::u16string();
      return name.substr(i + 1);
    }
    if (c == u' ' || c == u'/' || c == u'\\') return std::u16string();
  }
  return std::u16string();
}

// Any piece of the list is accepted, not only a whole colon-separated field: "P3"
// and "MP" match as well as "MP3". ASCII upper-casing is enough: the extension is
// only ever looked for in "M4A:MP3:OGG:WMA", and no other character's Unicode upper
// case is one of its characters (the only non-ASCII letters that upper-case into
// ASCII give I and S), so full Unicode upper-casing would accept exactly the same names.
bool IsAccepted(const std::u16string& name, const std::u16string& extensions) {
  std::u16string extension = ExtensionOf(name);
  return !extension.empty() && extensions.find(UpperAscii(extension)) != std::u16string::npos;
}

constexpr int kMostEnclosingFolders = 4096;  // far beyond any real path's depth

class Walk {
 public:
  Walk(const FolderSource& source, WalkLimits limits, const std::u16string& extensions,
       PathList& tracks)
      : source_(source), limits_(limits), extensions_(extensions), tracks_(tracks) {}

  ~Walk() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      finished_ = true;
    }
    workAvailable_.notify_all();
    for (std::thread& worker : workers_) worker.join();
  }

  void Run(const std::u16string& folderPath) {
    top_ = std::make_unique<Folder>(folderPath, nullptr, 0);
    Folder* top = top_.get();
    {
      std::lock_guard<std::mutex> lock(mutex_);
      pending_.insert(top);
    }
    struct Step {
      Folder* folder;
      std::size_t next;  // the index of the item handled next
    };
    std::vector<Step> path{{top, 0}};
    Reach(*top);
    std::u16string track;
    while (!path.empty()) {
      Step& step = path.back();
      Folder& folder = *step.folder;
      const std::vector<Item>& items = folder.contents.items;
      if (step.next == items.size()) {
        const std::size_t done = folder.index;
        path.pop_back();
        // The subtree is walked: its memory goes now, not at the end.
        if (!path.empty()) path.back().folder->contents.items[done].folder.reset();
        continue;
      }
      const std::size_t at = step.next++;
      const Item& item = items[at];
      if (item.folder != nullptr) {
        Folder* child = item.folder.get();
        Reach(*child);
        path.push_back(Step{child, 0});
      } else {
        const std::size_t start = at == 0 ? 0 : items[at - 1].nameEnd;
        track.assign(folder.path).push_back(source_.separator);
        track.append(folder.contents.names, start, item.nameEnd - start);
        tracks_.push_back(track);
      }
    }
  }

 private:
  // Waits until the folder is listed, listing it here when no worker has taken it.
  void Reach(Folder& folder) {
    std::unique_lock<std::mutex> lock(mutex_);
    if (!folder.taken) {
      Take(folder);
      lock.unlock();
      const auto start = std::chrono::steady_clock::now();
      Contents contents = List(folder);
      if (std::chrono::steady_clock::now() - start >= limits_.slowListing) slow_ = true;
      lock.lock();
      Complete(folder, std::move(contents));
    }
    listed_.wait(lock, [&] { return folder.listed; });
    --ahead_;  // reached: its slot goes to the next listing ahead
    const std::size_t waiting = pending_.size();
    lock.unlock();
    workAvailable_.notify_one();
    StartWorkers(waiting);
  }

  // Workers are started once listings are slow, as folders turn up for them, so a small
  // tree costs no threads.
  void StartWorkers(std::size_t waiting) {
    while (slow_ && canStartWorkers_ &&
           workers_.size() < static_cast<std::size_t>(limits_.workers) &&
           workers_.size() < waiting) {
      try {
        workers_.emplace_back([this] { Work(); });
      } catch (const std::system_error&) {
        canStartWorkers_ = false;  // fewer threads, or none: the walk lists the rest
      }
    }
  }

  void Work() {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
      workAvailable_.wait(
          lock, [&] { return finished_ || (!pending_.empty() && ahead_ < limits_.listingsAhead); });
      if (finished_) return;
      Folder& folder = **pending_.begin();
      Take(folder);
      lock.unlock();
      Contents contents = List(folder);
      lock.lock();
      Complete(folder, std::move(contents));
    }
  }

  // Under the lock.
  void Take(Folder& folder) {
    pending_.erase(&folder);
    folder.taken = true;
    ++ahead_;
  }

  // Under the lock.
  void Complete(Folder& folder, Contents contents) {
    folder.contents = std::move(contents);
    bool subfolders = false;
    for (Item& item : folder.contents.items) {
      if (item.folder != nullptr) {
        pending_.insert(item.folder.get());
        subfolders = true;
      }
    }
    folder.listed = true;
    listed_.notify_all();
    if (subfolders) workAvailable_.notify_all();
  }

  // Lists the folder and keeps what the walk needs of it: every subfolder but "."
  // and ".." and the links that lead back into the folder's own path, and every
  // accepted file. A folder that cannot be listed simply yields no entries; one whose
  // listing breaks off yields the entries before the break.
  Contents List(const Folder& folder) {
    std::vector<platform::FolderEntry> entries;
    source_.list(folder.path, entries);
    Contents contents;
    std::vector<Item>& items = contents.items;
    for (platform::FolderEntry& entry : entries) {
      if (entry.isFolder) {
        if (entry.name == u"." || entry.name == u"..") continue;
        auto child = std::make_unique<Folder>(folder.path + source_.separator + entry.name, &folder,
                                              items.size());
        if (entry.isFolderLink) {
          std::string identity = source_.identity(child->path);
          std::call_once(child->identityOnce, [&] { child->identity = std::move(identity); });
          if (LeadsIntoCurrentPath(child->identity, folder)) continue;
        }
        items.push_back(Item{contents.names.size(), std::move(child)});
      } else if (IsAccepted(entry.name, extensions_)) {
        contents.names += entry.name;
        items.push_back(Item{contents.names.size(), nullptr});
      }
    }
    contents.names.shrink_to_fit();
    items.shrink_to_fit();
    return contents;
  }

  const std::string& IdentityOf(const Folder& folder) {
    std::call_once(folder.identityOnce, [&] { folder.identity = source_.identity(folder.path); });
    return folder.identity;
  }

  // The folders that hold the music folder, from its parent up to the root, found by
  // asking for ".." again and again until the answer stops changing (the root is its
  // own parent). Asked for only once a folder link turns up.
  const std::vector<std::string>& IdentitiesAbove(const Folder& top) {
    std::call_once(enclosingOnce_, [&] {
      const std::u16string up = std::u16string(1, source_.separator) + u"..";
      std::u16string path = top.path;
      std::string last = IdentityOf(top);
      for (int i = 0; i < kMostEnclosingFolders && !last.empty(); ++i) {
        path += up;
        std::string identity = source_.identity(path);
        if (identity.empty() || identity == last) break;
        enclosing_.push_back(identity);
        last = identity;
      }
    });
    return enclosing_;
  }

  // A link into a folder that encloses it (or is it), whether within the music folder
  // or above it, would be walked again and again under ever longer paths; every other
  // link is walked like a folder.
  bool LeadsIntoCurrentPath(const std::string& target, const Folder& folder) {
    if (target.empty()) return false;
    const Folder* top = &folder;
    for (const Folder* up = &folder; up != nullptr; up = up->parent) {
      if (IdentityOf(*up) == target) return true;
      top = up;
    }
    for (const std::string& identity : IdentitiesAbove(*top)) {
      if (identity == target) return true;
    }
    return false;
  }

  const FolderSource& source_;
  const WalkLimits limits_;
  const std::u16string& extensions_;
  PathList& tracks_;
  // The tree hangs from here, so that it outlives the workers even when the walk
  // ends by an exception.
  std::unique_ptr<Folder> top_;

  std::mutex mutex_;
  std::condition_variable workAvailable_;
  std::condition_variable listed_;
  std::set<Folder*, WalkOrder> pending_;  // known, not yet taken by anyone
  int ahead_ = 0;                         // taken and not yet reached by the walk
  bool finished_ = false;
  std::vector<std::thread> workers_;  // the walk's thread alone starts and joins them
  bool canStartWorkers_ = true;
  bool slow_ = false;  // the walk's thread's alone: one of its own listings was slow

  std::once_flag enclosingOnce_;
  std::vector<std::string> enclosing_;
};

}  // namespace

void WalkFolder(const std::u16string& folder, const FolderSource& source, WalkLimits limits,
                const std::u16string& extensions, PathList& tracks) {
  Walk(source, limits, extensions, tracks).Run(folder);
}

int ScanFolder(const std::u16string& folder, int listing) {
  (void)listing;
  std::u16string path = folder;
  // Only one separator goes: "D:\Music\\" keeps its second one.
  if (!path.empty() && path.back() == platform::PathSeparator()) path.pop_back();
  const FolderSource source{platform::ListFolder, platform::FolderIdentity,
                            platform::PathSeparator()};
  WalkFolder(path, source, kScanLimits, ExtensionList, TrackList);
  return 0;
}
