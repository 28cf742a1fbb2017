// Directory listings, addressed by number so that one listing per open folder level exists.
#pragma once

#include <string>

namespace platform {

// The separator this system puts between a folder and a name ('\\' or '/').
char16_t PathSeparator();

// Opens listing `number` on `folder` with `pattern` ("" means every entry). The
// search text is folder, a separator unless folder is empty or ends in one, then the
// pattern; an empty folder on a system whose paths start at "/" means the root. When
// nothing matches the listing is open but empty (true). Any other failure (missing,
// access denied, too long) leaves no listing (false): every query on the number then
// answers that there is no entry.
bool OpenListing(int number, const std::u16string& folder, const std::u16string& pattern);

// True while a further entry exists: the first call hands out the first entry, later
// calls advance. False at the end and on any error. "." and ".." are reported
// wherever the system reports them.
bool NextEntry(int number);

// The current entry's long name.
std::u16string EntryName(int number);

// True when the current entry is a folder, a link to a folder included.
bool EntryIsFolder(int number);

// True when the current entry is a folder link (symbolic link or junction).
bool EntryIsFolderLink(int number);

// Ends the listing; the number is free again. An unknown number does nothing.
void CloseListing(int number);

// A text that is equal for two paths exactly when they lead to the same folder
// (links followed), or "" when the folder cannot be identified.
std::string FolderIdentity(const std::u16string& folder);

}  // namespace platform
