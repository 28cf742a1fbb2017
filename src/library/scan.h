// The one walk of the music folder that fills TrackList.
#pragma once

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "common/path_list.h"
#include "platform/files.h"

// Walks folder and every subfolder depth-first, appending each accepted file's full
// path to TrackList: each folder's accepted names in listing order, a subfolder's files
// where its entry stands. `listing` (10) only names the top level of the walk; the
// listings themselves are not numbered. Returns 0.
int ScanFolder(const std::u16string& folder, int listing);

// What the walk asks of the file system. ScanFolder gives it the platform's own; a test
// can give it a file system of its own. Both calls are made from several threads.
struct FolderSource {
  std::function<bool(const std::u16string& folder, std::vector<platform::FolderEntry>& entries)>
      list;
  std::function<std::string(const std::u16string& folder)> identity;
  char16_t separator;
};

// How many threads list folders beside the walk, and how many listings may be in flight
// or done but not yet reached by the walk at once. With no workers the walk lists
// every folder itself, one after another. The workers start only once a listing the
// walk made itself took slowListing or longer: folders in the page cache list faster
// alone than the threads could be kept fed, a share or a cold disk list faster with
// many calls in flight.
struct WalkLimits {
  int workers;
  int listingsAhead;
  std::chrono::microseconds slowListing{0};
};
extern const WalkLimits kScanLimits;

// ScanFolder's walk over any source and into any list (the folder as ScanFolder has it
// once its one trailing separator is gone), accepting the names whose extension is a
// piece of `extensions` ("M4A:MP3:OGG:WMA"; ScanFolder gives ExtensionList).
void WalkFolder(const std::u16string& folder, const FolderSource& source, WalkLimits limits,
                const std::u16string& extensions, PathList& tracks);
