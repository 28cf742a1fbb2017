// Failed platform calls leave one line on standard error naming the call and giving
// the system's own text; calls that succeed, and outcomes the seam calls normal (a
// missing settings file, the end of a listing, a value that is not there), leave none.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <mpv/client.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "platform/files.h"
#include "platform/posix/native_text.h"
#include "platform/posix/report_failure.h"
#include "platform/profile.h"
#include "platform/registry.h"
#include "platform/sound.h"
#include "platform/system.h"
#include "standard_error.h"
#include "temp_folder.h"

namespace {

using linux_test::LineCount;
using linux_test::ReadFile;
using linux_test::StandardErrorCapture;
using linux_test::StandardErrorOf;
using linux_test::TempFolder;
using linux_test::WriteFile;
using platform::native::FromNative;
using platform::native::ToNative;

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

std::int64_t Position(const std::u16string& alias) {
  char16_t reply[32] = {};
  EXPECT_EQ(platform::SendMciString(u"status " + alias + u" position", reply, 31), 0);
  return std::stoll(Narrow(std::u16string(reply)));
}

// Looks at `condition` every 50 ms until it holds or `seconds` have gone.
bool WaitUntil(const std::function<bool()>& condition, int seconds) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  while (!condition()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return true;
}

// A PulseAudio server of the test's own, with one null sink, that the test can take
// away under a playing track without touching the machine's.
class OwnSoundServer {
 public:
  explicit OwnSoundServer(const TempFolder& dir)
      : socket_(dir / "pulse/native"), log_(dir / "pulse.log") {
    mkdir((dir / "pulse").c_str(), 0700);
    const std::string home = dir / "pulse";
    const std::string load = "module-native-protocol-unix socket=" + socket_ + " auth-anonymous=1";
    pid_ = fork();
    if (pid_ == 0) {
      const int log = open(log_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      dup2(log, 1);
      dup2(log, 2);
      setenv("HOME", home.c_str(), 1);
      setenv("XDG_RUNTIME_DIR", home.c_str(), 1);
      // Off every session bus: a server finding org.PulseAudio1 taken there (by the
      // machine's own server, on a bus autolaunched for the display) refuses to start.
      unsetenv("DISPLAY");
      unsetenv("DBUS_SESSION_BUS_ADDRESS");
      execlp("pulseaudio", "pulseaudio", "-n", "--daemonize=no", "--exit-idle-time=-1",
             "--use-pid-file=no", "--log-target=stderr", "--log-level=error", "-L",
             "module-null-sink sink_name=lost", "-L", load.c_str(), static_cast<char*>(nullptr));
      _exit(127);
    }
  }
  ~OwnSoundServer() { Kill(); }

  std::string address() const { return "unix:" + socket_; }

  bool Answers() const {
    const std::string ask = "pactl --server=" + address() + " info >/dev/null 2>&1";
    return pid_ > 0 && std::system(ask.c_str()) == 0;
  }

  std::string log() const { return ReadFile(log_); }

  // At once, as a server that crashes goes.
  void Kill() {
    if (pid_ <= 0) return;
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
    pid_ = -1;
  }

 private:
  std::string socket_;
  std::string log_;
  pid_t pid_ = -1;
};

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

// With no sound server or device to take the sound, libmpv plays into its null output
// in silence: one line says so for each loss, not for each track that follows; a track
// with its sound again ends the loss, and a server that goes away under a playing track
// is the next loss.
TEST_F(ReportFailureTest, ALostSoundOutputIsSaidOncePerLoss) {
  const std::string make = "cd '" + folder_.path() +
                           "' && sox -n -r 44100 -c 2 -b 16 tone.wav synth 12 sine 440 && "
                           "lame -S tone.wav tone.mp3";
  ASSERT_EQ(std::system(make.c_str()), 0) << "sox and lame make the track";
  const std::u16string open = OpenCommand(folder_ / "tone.mp3", u"t");
  const auto playAndClose = [&] {
    ASSERT_EQ(Send(open), 0);
    EXPECT_EQ(Send(u"play t"), 0);
    Position(u"t");
    EXPECT_EQ(Send(u"close t"), 0);
  };
  const std::string lost =
      "shufflo: mpv audio output \"pulse,alsa,null\" failed: no sound server or device could "
      "be opened";
  const std::string machines = std::getenv("PULSE_SERVER");
  // No device either, whatever the machine has.
  setenv("ALSA_CONFIG_PATH", (folder_ / "no-alsa.conf").c_str(), 1);

  setenv("PULSE_SERVER", ("unix:" + (folder_ / "nobody")).c_str(), 1);
  std::string written = StandardErrorOf([&] {
    playAndClose();
    playAndClose();
  });
  EXPECT_EQ(LineCount(written), 1) << "two tracks without sound: " << Shown(written);
  EXPECT_EQ(written.compare(0, lost.size(), lost), 0) << Shown(written);
  EXPECT_NE(written.find("ao/alsa: "), std::string::npos) << "libmpv's reason: " << Shown(written);

  OwnSoundServer server(folder_);
  ASSERT_TRUE(WaitUntil([&] { return server.Answers(); }, 10)) << server.log();
  setenv("PULSE_SERVER", server.address().c_str(), 1);
  StandardErrorCapture capture;
  ASSERT_EQ(Send(open), 0);
  ASSERT_EQ(Send(u"play t"), 0);
  ASSERT_TRUE(WaitUntil([] { return Position(u"t") > 500; }, 10)) << "the track plays";
  EXPECT_EQ(capture.Text(), "") << "a track with its sound again";

  server.Kill();
  EXPECT_TRUE(WaitUntil([&] { return Position(u"t") > 0 && LineCount(capture.Text()) > 0; }, 10))
      << "no line after the server went away under the track";
  const std::int64_t silent = Position(u"t");
  EXPECT_TRUE(WaitUntil([&] { return Position(u"t") > silent + 500; }, 10))
      << "the track plays on in silence";
  EXPECT_EQ(Send(u"close t"), 0);
  playAndClose();  // the same loss
  capture.Stop();
  written = capture.Text();
  EXPECT_EQ(LineCount(written), 1) << Shown(written);
  EXPECT_EQ(written.compare(0, lost.size(), lost), 0) << Shown(written);
  EXPECT_NE(written.find("ao/pulse: "), std::string::npos) << "libmpv's reason: " << Shown(written);

  setenv("PULSE_SERVER", machines.c_str(), 1);
  unsetenv("ALSA_CONFIG_PATH");
}

// The text of the last failure line stays with the thread that reported it.
TEST_F(ReportFailureTest, TheLastFailureTextIsThisThreadsUntilForgotten) {
  platform::ForgetFailure();
  StandardErrorOf([] { platform::posix::ReportErrno("open(\"/x\")", EACCES); });
  EXPECT_EQ(ToNative(platform::LastFailureText()), std::strerror(EACCES));
  std::u16string seenElsewhere = u"(not run)";
  std::thread([&] { seenElsewhere = platform::LastFailureText(); }).join();
  EXPECT_EQ(seenElsewhere, u"");
  platform::ForgetFailure();
  EXPECT_EQ(platform::LastFailureText(), u"");
}

}  // namespace
