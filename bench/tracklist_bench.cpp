// Peak memory of TrackList as the scan fills it. The folder tree is served from
// memory by a listing of this program's own (folder "/home/listener/Music" with
// `folders` subfolders of 1,000 files each, every full path exactly 50 characters),
// so the real ScanFolder appends every path the way it does on a real disk while
// the benchmark needs no million files. Prints the track count and the process's
// peak resident memory (VmHWM) in bytes; the harness runs it with 0 and with 1,000
// folders and divides the difference by the count.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>

#include "app/program_state.h"
#include "library/scan.h"
#include "platform/files.h"

namespace {

constexpr int FilesPerFolder = 1000;
const std::u16string Top = u"/home/listener/Music";  // 20 characters
int Folders = 0;

// "/home/listener/Music" + "/Artist 123" + "/Track 456 song.mp3" = 20 + 11 + 19 = 50.
std::u16string Digits3(int n) {
  std::u16string text(3, u'0');
  for (int i = 2; i >= 0; --i, n /= 10) text[i] = static_cast<char16_t>(u'0' + n % 10);
  return text;
}

struct Listing {
  bool top = false;
  int next = 0;   // index of the entry the next NextEntry call hands out
  int count = 0;  // entries after "." and ".."
  std::u16string name;
  bool folder = false;
};

std::map<int, Listing> Listings;

long PeakResidentBytes() {
  std::FILE* status = std::fopen("/proc/self/status", "r");
  if (status == nullptr) return -1;
  char line[256];
  long kib = -1;
  while (std::fgets(line, sizeof line, status) != nullptr) {
    if (std::strncmp(line, "VmHWM:", 6) == 0) kib = std::strtol(line + 6, nullptr, 10);
  }
  std::fclose(status);
  return kib * 1024;
}

}  // namespace

namespace platform {

char16_t PathSeparator() { return u'/'; }

bool OpenListing(int number, const std::u16string& folder, const std::u16string&) {
  Listing listing;
  listing.top = folder == Top;
  listing.count = listing.top ? Folders : FilesPerFolder;
  Listings[number] = listing;
  return true;
}

bool NextEntry(int number) {
  Listing& listing = Listings[number];
  int index = listing.next++;
  if (index < 2) {
    listing.name = index == 0 ? u"." : u"..";
    listing.folder = true;
    return true;
  }
  index -= 2;
  if (index >= listing.count) return false;
  listing.folder = listing.top;
  listing.name =
      listing.top ? u"Artist " + Digits3(index) : u"Track " + Digits3(index) + u" song.mp3";
  return true;
}

std::u16string EntryName(int number) { return Listings[number].name; }
bool EntryIsFolder(int number) { return Listings[number].folder; }
bool EntryIsFolderLink(int) { return false; }
void CloseListing(int number) { Listings.erase(number); }
std::string FolderIdentity(const std::u16string&) { return std::string(); }

}  // namespace platform

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s FOLDERS\n", argv[0]);
    return 2;
  }
  Folders = std::atoi(argv[1]);
  ExtensionList = u"M4A:MP3:OGG:WMA";
  ScanFolder(Top, 10);
  std::size_t count = TrackList.size();
  for (std::size_t i = 0; i < count; i += 99991) {
    if (std::u16string(TrackList[i]).size() != 50) {
      std::fprintf(stderr, "track %zu is not 50 characters long\n", i);
      return 1;
    }
  }
  std::printf("%zu %ld\n", count, PeakResidentBytes());
  return 0;
}
