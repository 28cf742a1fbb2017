// platform::ListFolder, alone in its file: a program that brings its own (the scripted
// platform) never links this one.
#include "platform/files.h"
#include "platform/posix/listing.h"

namespace platform {

bool ListFolder(const std::u16string& folder, std::vector<FolderEntry>& entries) {
  return native::ListFolder(folder, entries);
}

}  // namespace platform
