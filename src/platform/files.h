// Directory listings: one call lists one whole folder, from any thread.
#pragma once

#include <string>
#include <vector>

namespace platform {

// The separator this system puts between a folder and a name ('\\' or '/').
char16_t PathSeparator();

// One entry of a folder as the system lists it.
struct FolderEntry {
  std::u16string name;        // the long name
  bool isFolder = false;      // a folder, a link to a folder included
  bool isFolderLink = false;  // a folder link (symbolic link or junction)
};

// Appends every entry of `folder` to `entries` in the order the system lists them,
// "." and ".." wherever the system reports them. The search is on folder, a separator
// unless folder is empty or ends in one, then every name; an empty folder on a system
// whose paths start at "/" means the root. True when the folder was listed to its end
// (an empty one included). False when it cannot be listed (missing, access denied, too
// long: nothing is appended) or when the listing broke off, with the entries before the
// break appended. Safe to call from several threads at once.
bool ListFolder(const std::u16string& folder, std::vector<FolderEntry>& entries);

// Another name of the file at `path` that opens it where a path this long does not
// (the short 8.3 name where the volume keeps one), or "" when there is none or no need.
std::u16string ShortPathName(const std::u16string& path);

// A text that is equal for two paths exactly when they lead to the same folder
// (links followed), or "" when the folder cannot be identified. Safe to call from
// several threads at once.
std::string FolderIdentity(const std::u16string& folder);

}  // namespace platform
