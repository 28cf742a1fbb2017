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
#include "platform/linux/native_text.h"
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
