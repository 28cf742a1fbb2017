// The folder listing: the real one over real folders, with a hook in front of it that
// the tests use to see when the scan lists and to hold a listing up.
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "platform/files.h"
#include "platform/posix/listing.h"
#include "scripted/scripted_internal.h"
#include "scripted/scripted_platform.h"

namespace scripted {

namespace {

// Set by the test's thread, run on the scan's.
struct Listing {
  std::mutex mutex;
  std::function<void(const std::u16string&)> onList;
  std::map<std::u16string, std::u16string> shortNames;
};

Listing& State() {
  static Listing state;
  return state;
}

}  // namespace

void OnListFolder(std::function<void(const std::u16string& folder)> action) {
  std::lock_guard<std::mutex> lock(State().mutex);
  State().onList = std::move(action);
}

void SetShortPathName(const std::u16string& path, const std::u16string& shortName) {
  std::lock_guard<std::mutex> lock(State().mutex);
  State().shortNames[path] = shortName;
}

namespace internal {

void ResetListing() {
  OnListFolder(nullptr);
  std::lock_guard<std::mutex> lock(State().mutex);
  State().shortNames.clear();
}

}  // namespace internal

}  // namespace scripted

namespace platform {

bool ListFolder(const std::u16string& folder, std::vector<FolderEntry>& entries) {
  std::function<void(const std::u16string&)> action;
  {
    std::lock_guard<std::mutex> lock(scripted::State().mutex);
    action = scripted::State().onList;
  }
  if (action) action(folder);
  return native::ListFolder(folder, entries);
}

std::u16string ShortPathName(const std::u16string& path) {
  std::lock_guard<std::mutex> lock(scripted::State().mutex);
  const auto found = scripted::State().shortNames.find(path);
  return found == scripted::State().shortNames.end() ? std::u16string() : found->second;
}

}  // namespace platform
