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
#include <string>
#include <vector>

#include "common/program_state.h"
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

// Safe from several threads: every call builds its listing from the folder's name alone.
bool ListFolder(const std::u16string& folder, std::vector<FolderEntry>& entries) {
  const bool top = folder == Top;
  const int count = top ? Folders : FilesPerFolder;
  entries.push_back({u".", true, false});
  entries.push_back({u"..", true, false});
  for (int index = 0; index < count; ++index) {
    entries.push_back(
        {top ? u"Artist " + Digits3(index) : u"Track " + Digits3(index) + u" song.mp3", top,
         false});
  }
  return true;
}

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
