// The music folder walk: depth-first, pre-order, files judged by name alone.
#include "library/scan.h"

#include <cstddef>
#include <string>
#include <vector>

#include "app/ascii_case.h"
#include "app/program_state.h"
#include "platform/files.h"

namespace {

// One folder on the path from the music folder down to the one being listed. Its
// identity is asked of the system only when a folder link has to be checked
// against it, so a tree without links never pays for it.
struct WalkLevel {
  const std::u16string* path;
  const WalkLevel* parent;
  mutable std::string identity;
  mutable bool identityKnown;
};

const std::string& IdentityOf(const WalkLevel& level) {
  if (!level.identityKnown) {
    level.identity = platform::FolderIdentity(*level.path);
    level.identityKnown = true;
  }
  return level.identity;
}

// The folders that hold the music folder, from its parent up to the root, found by
// asking for ".." again and again until the answer stops changing (the root is its
// own parent). Asked for only once a folder link turns up.
struct EnclosingFolders {
  bool known = false;
  std::vector<std::string> identities;
};

constexpr int kMostEnclosingFolders = 4096;  // far beyond any real path's depth

const std::vector<std::string>& IdentitiesAbove(const WalkLevel& top, EnclosingFolders& enclosing) {
  if (enclosing.known) return enclosing.identities;
  enclosing.known = true;
  const std::u16string up = std::u16string(1, platform::PathSeparator()) + u"..";
  std::u16string path = *top.path;
  std::string last = IdentityOf(top);
  for (int i = 0; i < kMostEnclosingFolders && !last.empty(); ++i) {
    path += up;
    std::string identity = platform::FolderIdentity(path);
    if (identity.empty() || identity == last) break;
    enclosing.identities.push_back(identity);
    last = identity;
  }
  return enclosing.identities;
}

// A link into a folder that encloses it (or is it), whether within the music folder
// or above it, would be walked again and again under ever longer paths; every other
// link is walked like a folder.
bool LeadsIntoCurrentPath(const std::string& target, const WalkLevel& level,
                          EnclosingFolders& enclosing) {
  if (target.empty()) return false;
  const WalkLevel* top = &level;
  for (const WalkLevel* up = &level; up != nullptr; up = up->parent) {
    if (IdentityOf(*up) == target) return true;
    top = up;
  }
  for (const std::string& identity : IdentitiesAbove(*top, enclosing)) {
    if (identity == target) return true;
  }
  return false;
}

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
bool IsAccepted(const std::u16string& name) {
  std::u16string extension = ExtensionOf(name);
  return !extension.empty() && ExtensionList.find(UpperAscii(extension)) != std::u16string::npos;
}

void ScanLevel(const WalkLevel& level, int listing, EnclosingFolders& enclosing) {
  const std::u16string& folder = *level.path;
  const char16_t separator = platform::PathSeparator();
  // A folder that cannot be listed simply yields no entries.
  platform::OpenListing(listing, folder, std::u16string());
  while (platform::NextEntry(listing)) {
    std::u16string name = platform::EntryName(listing);
    if (platform::EntryIsFolder(listing)) {
      if (name == u"." || name == u"..") continue;
      std::u16string path = folder + separator + name;
      WalkLevel child{&path, &level, std::string(), false};
      if (platform::EntryIsFolderLink(listing)) {
        child.identity = platform::FolderIdentity(path);
        child.identityKnown = true;
        if (LeadsIntoCurrentPath(child.identity, level, enclosing)) continue;
      }
      ScanLevel(child, listing + 1, enclosing);
    } else if (IsAccepted(name)) {
      TrackList.push_back(folder + separator + name);
    }
  }
  platform::CloseListing(listing);
}

}  // namespace

int ScanFolder(const std::u16string& folder, int listing) {
  std::u16string path = folder;
  // Only one separator goes: "D:\Music\\" keeps its second one.
  if (!path.empty() && path.back() == platform::PathSeparator()) path.pop_back();
  WalkLevel top{&path, nullptr, std::string(), false};
  EnclosingFolders enclosing{false, {}};
  ScanLevel(top, listing, enclosing);
  return 0;
}
