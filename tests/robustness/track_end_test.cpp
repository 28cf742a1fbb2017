// The Linux MCI device at the end of a track: however short the track, its position
// comes to the length, so the play loop sees the end and goes on to the next pick.
#include <dirent.h>
#include <unistd.h>

#include <fstream>
#include <vector>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "../linux/temp_folder.h"
#include "platform/posix/native_text.h"
#include "platform/sound.h"

namespace {

std::int64_t Status(const char16_t* item) {
  char16_t reply[261] = {};
  platform::SendMciString(std::u16string(u"status MP3_1 ") + item, reply, 260);
  return std::stoll(platform::native::ToNative(reply));
}

TEST(TrackEndTest, AShortTrackPlaysToItsFullLength) {
  linux_test::TempFolder folder;
  struct Row {
    const char* what;
    const char* seconds;
    const char* encode;  // the command that turns t.wav into the file
    const char* file;
  };
  const Row rows[] = {
      {"a two-second MP3 (encoder delay and padding)", "2", "lame -S t.wav t.mp3", "t.mp3"},
      {"a one-second OGG", "1", "ffmpeg -loglevel error -y -i t.wav t.ogg", "t.ogg"},
  };
  for (const Row& row : rows) {
    const std::string make = "cd '" + folder.path() +
                             "' && sox -n -r 44100 -c 2 -b 16 t.wav synth " + row.seconds +
                             " sine 440 && " + row.encode;
    ASSERT_EQ(std::system(make.c_str()), 0) << make;
    const std::u16string path = platform::native::FromNative(folder / row.file);
    ASSERT_EQ(
        platform::SendMciString(u"OPEN \"" + path + u"\" Type MPEGVIDEO ALIAS MP3_1", nullptr, 0),
        0)
        << row.what;
    ASSERT_EQ(platform::SendMciString(u"play MP3_1", nullptr, 0), 0);
    const std::int64_t length = Status(u"length");
    // Played in real time: by the length and a few seconds more it is at its end.
    std::int64_t position = -1;
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(length + 4000);
    while (position != length && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
      position = Status(u"position");
    }
    EXPECT_EQ(position, length) << row.what << ": the position stopped at " << position << " of "
                                << length;
    platform::SendMciString(u"stop MP3_1", nullptr, 0);
    platform::SendMciString(u"close MP3_1", nullptr, 0);
  }
}

std::string Mode() {
  char16_t reply[261] = {};
  platform::SendMciString(u"status MP3_1 mode", reply, 260);
  return platform::native::ToNative(reply);
}

bool Make(const linux_test::TempFolder& folder, const std::string& commands) {
  return std::system(("cd '" + folder.path() + "' && " + commands).c_str()) == 0;
}

int Open(const linux_test::TempFolder& folder, const char* file) {
  const std::u16string path = platform::native::FromNative(folder / file);
  return platform::SendMciString(u"OPEN \"" + path + u"\" Type MPEGVIDEO ALIAS MP3_1", nullptr, 0);
}

// What the play loop reads of a playing track, as it reads it: the position, 50 ms
// later the mode, and that only when the position has not moved. Returns the position
// answered last once the mode reads "stopped", or -1 when it never does in time.
std::int64_t PositionWhenStopped(int milliseconds) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
  std::int64_t before = -1;
  while (std::chrono::steady_clock::now() < deadline) {
    const std::int64_t position = Status(u"position");
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    if (position == before && Mode() == "stopped") return position;
    before = position;
  }
  return -1;
}

// libmpv's end comes while its output still holds the last fraction of a second: the
// position read last may still lag behind, and a mode that read stopped then would end a
// track that played to its end as one that stopped short. The mode reads stopped only
// once the position has been read at the end, as MCI's reads both at once.
TEST(TrackEndTest, TheModeReadsStoppedOnlyWithThePositionAtTheEnd) {
  linux_test::TempFolder folder;
  ASSERT_TRUE(Make(folder,
                   "sox -n -r 44100 -c 2 -b 16 t.wav synth 0.5 sine 440 && lame -S t.wav t.mp3 && "
                   "ffmpeg -loglevel error -y -i t.wav t.ogg"));
  for (const char* file : {"t.mp3", "t.ogg"}) {
    ASSERT_EQ(Open(folder, file), 0) << file;
    ASSERT_EQ(platform::SendMciString(u"play MP3_1", nullptr, 0), 0);
    const std::int64_t length = Status(u"length");
    EXPECT_LT(Status(u"position"), length) << file;
    // Long past its end, the position not read since the start.
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(length + 2000);
    while (std::chrono::steady_clock::now() < end) {
      ASSERT_EQ(Mode(), "playing") << file << ": stopped with the position last read short";
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    EXPECT_EQ(Status(u"position"), length) << file;
    EXPECT_EQ(Mode(), "stopped") << file << ": the position has been read at the end";
    platform::SendMciString(u"close MP3_1", nullptr, 0);
  }
}

// A file whose data ends well before the length its header gives reads stopped where its
// data ended, so that the play loop ends it at once and says where.
TEST(TrackEndTest, AFileCutShortStopsWhereItsDataEnds) {
  linux_test::TempFolder folder;
  struct Row {
    const char* what;
    const char* make;    // the commands that make cut.mp3
    std::int64_t heard;  // about how many milliseconds of it can be heard
  };
  const Row rows[] = {
      {"an MP3 whose Xing header counts 60 s, cut after its first 3,000 bytes",
       "sox -n -r 8000 -c 1 -b 16 t.wav trim 0 60 && lame -S -V 9 t.wav t.mp3 && "
       "head -c 3000 t.mp3 > cut.mp3",
       2000},
      {"a 4 s CBR MP3 whose Info header says 4 s, cut in half",
       "sox -n -r 44100 -c 2 -b 16 t.wav synth 4 sine 440 && lame -S -b 128 t.wav t.mp3 && "
       "head -c 32000 t.mp3 > cut.mp3",
       2000},
  };
  for (const Row& row : rows) {
    ASSERT_TRUE(Make(folder, row.make)) << row.what;
    ASSERT_EQ(Open(folder, "cut.mp3"), 0) << row.what;
    ASSERT_EQ(platform::SendMciString(u"play MP3_1", nullptr, 0), 0);
    const std::int64_t length = Status(u"length");
    const std::int64_t stopped = PositionWhenStopped(row.heard + 5000);
    EXPECT_GT(stopped, 0) << row.what << ": never read stopped";
    EXPECT_NEAR(stopped, row.heard, 1000) << row.what << " of " << length << " ms";
    EXPECT_EQ(Status(u"position"), stopped) << row.what << ": the position stays there";
    platform::SendMciString(u"close MP3_1", nullptr, 0);
  }
}

// The names of this process's threads.
std::vector<std::string> ThreadNames() {
  std::vector<std::string> names;
  DIR* tasks = opendir("/proc/self/task");
  while (dirent* entry = readdir(tasks)) {
    if (entry->d_name[0] == '.') continue;
    std::ifstream comm(std::string("/proc/self/task/") + entry->d_name + "/comm");
    std::string name;
    std::getline(comm, name);
    names.push_back(name);
  }
  closedir(tasks);
  return names;
}

// A player runs none of mpv's scripts: each costs a thread and a Lua state for every
// track opened, and a folder of bad files opens one after another.
TEST(TrackEndTest, APlayerRunsNoScripts) {
  linux_test::TempFolder folder;
  const std::string make = "cd '" + folder.path() +
                           "' && sox -n -r 44100 -c 2 -b 16 t.wav synth 1 sine 440 && "
                           "lame -S t.wav t.mp3";
  ASSERT_EQ(std::system(make.c_str()), 0) << make;
  const std::u16string path = platform::native::FromNative(folder / "t.mp3");
  ASSERT_EQ(
      platform::SendMciString(u"OPEN \"" + path + u"\" Type MPEGVIDEO ALIAS MP3_1", nullptr, 0), 0);
  std::string threads;
  for (const std::string& name : ThreadNames()) threads += " \"" + name + "\"";
  EXPECT_EQ(threads.find("lua"), std::string::npos) << "threads:" << threads;
  platform::SendMciString(u"close MP3_1", nullptr, 0);
}

}  // namespace
