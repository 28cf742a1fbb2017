// Failed platform calls leave one line on standard error naming the call and giving
// the system's own text; calls that succeed, and outcomes the seam calls normal (a
// missing settings file, the end of a listing, a value that is not there), leave none.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <mpv/client.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "platform/files.h"
#include "platform/linux/native_text.h"
#include "platform/linux/report_failure.h"
#include "platform/profile.h"
#include "platform/registry.h"
#include "platform/sound.h"
#include "platform/system.h"
#include "temp_folder.h"

namespace {

using linux_test::ReadFile;
using linux_test::TempFolder;
using linux_test::WriteFile;
using platform::native::FromNative;
using platform::native::ToNative;

// Everything written to file descriptor 2 while `action` runs.
std::string StandardErrorOf(const std::function<void()>& action) {
  TempFolder capture;
  const std::string file = capture / "stderr";
  std::fflush(stderr);
  const int saved = dup(2);
  const int fd = open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (saved < 0 || fd < 0) {
    ADD_FAILURE() << "cannot redirect standard error: " << std::strerror(errno);
    return std::string();
  }
  dup2(fd, 2);
  close(fd);
  action();
  std::fflush(stderr);
  dup2(saved, 2);
  close(saved);
  return ReadFile(file);
}

std::string Line(const std::string& call, const std::string& text) {
  return "shufflo: " + call + " failed: " + text + "\n";
}

int Send(const std::u16string& command) { return platform::SendMciString(command, nullptr, 0); }

std::u16string OpenCommand(const std::string& file, const std::u16string& alias) {
  return u"OPEN \"" + FromNative(file) + u"\" Type MPEGVIDEO ALIAS " + alias;
}

// The sound server named outright: libpulse looks for its socket and cookie below
// XDG_CONFIG_HOME, which the tests point elsewhere. Without it libmpv would fall back
// to ALSA, whose library writes its own complaints to standard error.
void NameTheSoundServer() {
  if (std::getenv("PULSE_SERVER") != nullptr) return;
  std::string info;
  if (FILE* pactl = popen("pactl info 2>/dev/null", "r")) {
    char chunk[512];
    while (std::fgets(chunk, sizeof chunk, pactl) != nullptr) info += chunk;
    pclose(pactl);
  }
  const std::string key = "Server String: ";
  const std::size_t at = info.find(key);
  ASSERT_NE(at, std::string::npos) << "no PulseAudio server answers pactl info";
  std::string server = info.substr(at + key.size());
  server = server.substr(0, server.find('\n'));
  if (server.find(':') == std::string::npos) server = "unix:" + server;
  setenv("PULSE_SERVER", server.c_str(), 1);
}

class ReportFailureTest : public testing::Test {
 protected:
  void SetUp() override {
    NameTheSoundServer();
    setenv("XDG_CONFIG_HOME", folder_.path().c_str(), 1);
  }

  TempFolder folder_;
};

struct FailureCase {
  const char* what;
  std::function<void(const TempFolder&)> prepare;
  std::function<void(const TempFolder&)> fail;  // checks the call's own result too
  std::function<std::string(const TempFolder&)> line;
};

TEST_F(ReportFailureTest, AFailedCallLeavesOneLineWithTheCallAndTheSystemsText) {
  const FailureCase cases[] = {
      {"a track that is not there", [](const TempFolder&) {},
       [](const TempFolder& dir) { EXPECT_EQ(Send(OpenCommand(dir / "gone.mp3", u"a")), 275); },
       [](const TempFolder& dir) {
         return Line("stat(\"" + (dir / "gone.mp3") + "\")", std::strerror(ENOENT));
       }},
      {"a track that is a folder",
       [](const TempFolder& dir) { mkdir((dir / "folder.mp3").c_str(), 0700); },
       [](const TempFolder& dir) { EXPECT_EQ(Send(OpenCommand(dir / "folder.mp3", u"a")), 277); },
       [](const TempFolder& dir) {
         return Line("open(\"" + (dir / "folder.mp3") + "\")", std::strerror(EISDIR));
       }},
      {"a settings file below a plain file",
       [](const TempFolder& dir) { WriteFile(dir / "plain", "x"); },
       [](const TempFolder& dir) {
         EXPECT_FALSE(platform::WriteProfileText(u"Shufflo", u"Volume", u"5",
                                                 FromNative(dir / "plain/Shufflo.ini")));
       },
       [](const TempFolder& dir) {
         return Line("mkdir(\"" + (dir / "plain") + "\")", std::strerror(EEXIST));
       }},
      {"a settings file that is a folder",
       [](const TempFolder& dir) { mkdir((dir / "Shufflo.ini").c_str(), 0700); },
       [](const TempFolder& dir) {
         char16_t buffer[16] = {};
         EXPECT_EQ(platform::ReadProfileText(u"Shufflo", u"Volume", u"7", buffer, 16,
                                             FromNative(dir / "Shufflo.ini")),
                   1);
       },
       [](const TempFolder& dir) {
         return Line("read(\"" + (dir / "Shufflo.ini") + "\")", std::strerror(EISDIR));
       }},
      {"an autostart entry that is a folder",
       [](const TempFolder& dir) {
         mkdir((dir / "autostart").c_str(), 0700);
         mkdir((dir / "autostart/Shufflo.desktop").c_str(), 0700);
       },
       [](const TempFolder& dir) {
         setenv("XDG_CONFIG_HOME", dir.path().c_str(), 1);
         const platform::RegistryKey user =
             platform::RegistryRootKey(platform::RegistryRoot::CurrentUser);
         platform::RegistryKey run = 0;
         ASSERT_EQ(platform::RegistryOpenKey(
                       user, u"Software\\Microsoft\\Windows\\CurrentVersion\\Run", &run),
                   0);
         EXPECT_EQ(platform::RegistryDeleteValue(run, u"Shufflo"), 5);
         platform::RegistryCloseKey(run);
       },
       [](const TempFolder& dir) {
         return Line("unlink(\"" + (dir / "autostart/Shufflo.desktop") + "\")",
                     std::strerror(EISDIR));
       }},
      {"a music folder that is not there", [](const TempFolder&) {},
       [](const TempFolder& dir) {
         std::vector<platform::FolderEntry> entries;
         EXPECT_FALSE(platform::ListFolder(FromNative(dir / "nowhere"), entries));
         EXPECT_TRUE(entries.empty());
       },
       [](const TempFolder& dir) {
         return Line("opendir(\"" + (dir / "nowhere/") + "\")", std::strerror(ENOENT));
       }},
  };
  for (const FailureCase& row : cases) {
    TempFolder dir;
    row.prepare(dir);
    const std::string written = StandardErrorOf([&] { row.fail(dir); });
    EXPECT_EQ(written, row.line(dir)) << row.what << ": " << Shown(written);
  }
}

// A file libmpv cannot decode: the line names the load and carries libmpv's own text.
TEST_F(ReportFailureTest, ATrackLibmpvCannotPlayIsReportedInItsWords) {
  WriteFile(folder_ / "empty.mp3", "");
  const std::string written =
      StandardErrorOf([&] { EXPECT_EQ(Send(OpenCommand(folder_ / "empty.mp3", u"a")), 277); });
  const std::string start = "shufflo: mpv loadfile \"" + (folder_ / "empty.mp3") + "\" failed: ";
  ASSERT_EQ(written.compare(0, start.size(), start), 0) << Shown(written);
  const std::string text = written.substr(start.size());
  std::vector<std::string> mpvTexts;
  for (int error = -1; error >= -30; --error)
    mpvTexts.push_back(std::string(mpv_error_string(error)) + "\n");
  EXPECT_NE(std::find(mpvTexts.begin(), mpvTexts.end(), text), mpvTexts.end())
      << "not one of libmpv's error texts: " << Shown(text);
}

// Sound, settings, listing and autostart used as a normal run uses them.
TEST_F(ReportFailureTest, CallsThatSucceedOrFindNothingAsTheSeamAllowsPrintNothing) {
  const std::string make = "cd '" + folder_.path() +
                           "' && sox -n -r 44100 -c 2 -b 16 tone.wav synth 2 sine 440 && "
                           "lame -S tone.wav tone.mp3";
  ASSERT_EQ(std::system(make.c_str()), 0) << "sox and lame make the track";

  platform::ForgetFailure();
  const std::string written = StandardErrorOf([&] {
    char16_t buffer[32] = {};
    // No settings file yet: the fallback, as on a first run.
    EXPECT_EQ(platform::ReadProfileText(u"Shufflo", u"Volume", u"50", buffer, 32, u"Shufflo.ini"),
              2);
    EXPECT_TRUE(platform::WriteProfileText(u"Shufflo", u"Volume", u"70", u"Shufflo.ini"));
    EXPECT_TRUE(platform::WriteProfileText(u"Shufflo", u"Volume", u"80", u"Shufflo.ini"));
    EXPECT_EQ(platform::ReadProfileText(u"Shufflo", u"Volume", u"50", buffer, 32, u"Shufflo.ini"),
              2);

    std::vector<platform::FolderEntry> entries;
    EXPECT_TRUE(platform::ListFolder(FromNative(folder_.path()), entries));
    EXPECT_GE(entries.size(), 4u);  // ".", "..", the two sound files and the settings file
    EXPECT_FALSE(platform::FolderIdentity(FromNative(folder_.path())).empty());

    ASSERT_EQ(Send(OpenCommand(folder_ / "tone.mp3", u"t")), 0);
    EXPECT_EQ(Send(u"play t"), 0);
    EXPECT_EQ(Send(u"pause t"), 0);
    EXPECT_EQ(Send(u"Seek t to 500"), 0);
    EXPECT_EQ(Send(u"resume t"), 0);
    EXPECT_EQ(Send(u"stop t"), 0);
    EXPECT_EQ(Send(u"close t"), 0);

    const platform::RegistryKey user =
        platform::RegistryRootKey(platform::RegistryRoot::CurrentUser);
    platform::RegistryKey run = 0;
    ASSERT_EQ(platform::RegistryCreateKey(
                  user, u"Software\\Microsoft\\Windows\\CurrentVersion\\Run", &run),
              0);
    const std::u16string program = u"/usr/bin/shufflo";
    EXPECT_EQ(
        platform::RegistrySetValue(run, u"Shufflo", platform::RegistryTypeString, program.c_str(),
                                   static_cast<std::uint32_t>((program.size() + 1) * 2)),
        0);
    EXPECT_EQ(platform::RegistryDeleteValue(run, u"Shufflo"), 0);
    // Turning autostart off when it is off already: "not found" is the answer, no failure.
    EXPECT_EQ(platform::RegistryDeleteValue(run, u"Shufflo"), 2);
    EXPECT_EQ(platform::RegistryCloseKey(run), 0);
  });
  EXPECT_EQ(written, "") << Shown(written);
  EXPECT_EQ(platform::LastFailureText(), u"") << "an answer the seam allows is no failure";
}

// The text of the last failure line stays with the thread that reported it.
TEST_F(ReportFailureTest, TheLastFailureTextIsThisThreadsUntilForgotten) {
  platform::ForgetFailure();
  StandardErrorOf([] { platform::linux_backend::ReportErrno("open(\"/x\")", EACCES); });
  EXPECT_EQ(ToNative(platform::LastFailureText()), std::strerror(EACCES));
  std::u16string seenElsewhere = u"(not run)";
  std::thread([&] { seenElsewhere = platform::LastFailureText(); }).join();
  EXPECT_EQ(seenElsewhere, u"");
  platform::ForgetFailure();
  EXPECT_EQ(platform::LastFailureText(), u"");
}

}  // namespace
