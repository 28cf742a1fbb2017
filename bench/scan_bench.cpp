// Runs the music folder scan once over the folder given on the command line, the way
// start-up runs it, and prints how many tracks it found. The harness times the whole
// process from outside, exactly as it times find on the same tree.
#include <cstdio>
#include <string>

#include "common/program_state.h"
#include "library/scan.h"
#include "platform/posix/native_text.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s FOLDER\n", argv[0]);
    return 2;
  }
  ExtensionList = u"M4A:MP3:OGG:WMA";
  ScanFolder(platform::native::FromNative(argv[1]), 10);
  std::printf("%zu\n", static_cast<std::size_t>(TrackList.size()));
  return 0;
}
