// The MCI command interpreter on real libmpv, with audio files made at test time by
// sox, lame and ffmpeg. Sound goes wherever libmpv finds an output (PulseAudio's null
// sink in CI); the last test takes every sound server away. Files on a share that stops
// answering are served by the benchmarks' FUSE share (bench/slow_share.cpp), as root.
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <thread>

#include "platform/emulation/mci_command.h"
#include "platform/linux/sound_shutdown.h"
#include "platform/posix/native_text.h"
#include "platform/sound.h"
#include "standard_error.h"
#include "temp_folder.h"

namespace {

using linux_test::StandardErrorCapture;
using linux_test::TempFolder;
using platform::native::FromNative;
using Clock = std::chrono::steady_clock;

constexpr int kTrueLength = 4000;  // every fixture is 4 s of a 440 Hz tone

TempFolder* fixtures = nullptr;

int Send(const std::u16string& command) { return platform::SendMciString(command, nullptr, 0); }

std::int64_t Status(const std::u16string& alias, const std::u16string& item) {
  char16_t reply[261];
  std::fill(std::begin(reply), std::end(reply), u' ');
  reply[260] = u'\0';
  const int error = platform::SendMciString(u"status " + alias + u" " + item, reply, 260);
  EXPECT_EQ(error, 0) << "status " << Narrow(alias) << " " << Narrow(item);
  return std::stoll(Narrow(std::u16string(reply)));
}

std::string Mode(const std::u16string& alias) {
  char16_t reply[261] = {};
  EXPECT_EQ(platform::SendMciString(u"status " + alias + u" mode", reply, 260), 0);
  return Narrow(std::u16string(reply));
}

int Open(const std::string& file, const std::u16string& alias) {
  return Send(u"OPEN \"" + FromNative(file) + u"\" Type MPEGVIDEO ALIAS " + alias);
}

void Sleep(int milliseconds) {
  std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

// Plays until the position advances with the clock: a sound server may need a moment
// (PulseAudio's null sink up to two seconds) to wake a suspended sink.
std::int64_t PlayUntilMoving(const std::u16string& alias) {
  EXPECT_EQ(Send(u"play " + alias), 0);
  const auto deadline = Clock::now() + std::chrono::seconds(5);
  std::int64_t before = Status(alias, u"position");
  int advancing = 0;  // intervals in a row in which the position moved with the clock
  while (Clock::now() < deadline) {
    Sleep(100);
    const std::int64_t now = Status(alias, u"position");
    advancing = now - before >= 50 && now - before <= 150 ? advancing + 1 : 0;
    if (advancing == 2) return now;
    before = now;
  }
  ADD_FAILURE() << "the position did not start moving";
  return before;
}

std::int64_t MillisecondsSince(Clock::time_point start) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
}

// Looks at `condition` every 20 ms until it holds or `seconds` have gone.
bool WaitUntil(const std::function<bool()>& condition, int seconds) {
  const auto deadline = Clock::now() + std::chrono::seconds(seconds);
  while (!condition()) {
    if (Clock::now() > deadline) return false;
    Sleep(20);
  }
  return true;
}

// The result of the open started last, once it has one.
int StartedResult(int seconds) {
  int result = -1;
  WaitUntil([&] { return (result = platform::StartedMciResult(0)) >= 0; }, seconds);
  return result;
}

// A folder served over FUSE by bench_slow_share, which holds the calls it is told to
// hold (hold-open, hold-read) until told to let go, and says when a call starts to wait.
class HeldShare {
 public:
  HeldShare(const std::string& source, const std::string& mount) : mount_(mount) {
#ifndef SHUFFLO_SLOW_SHARE
    (void)source;
    why_ = "bench_slow_share was not built (no libfuse3 headers)";
#else
    if (geteuid() != 0 || access("/dev/fuse", R_OK | W_OK) != 0) {
      why_ = "a FUSE share needs root and /dev/fuse";
      return;
    }
    int in[2], out[2];
    if (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0) {
      why_ = "no pipes";
      return;
    }
    mkdir(mount.c_str(), 0755);
    pid_ = fork();
    if (pid_ == 0) {
      dup2(in[0], 0);
      dup2(out[1], 1);
      execl(SHUFFLO_SLOW_SHARE, SHUFFLO_SLOW_SHARE, source.c_str(), mount.c_str(), "0",
            "--commands", static_cast<char*>(nullptr));
      _exit(127);
    }
    close(in[0]);
    close(out[1]);
    commands_ = in[1];
    reports_ = out[0];
    struct stat folder {
    }, parent{};
    const auto mounted = [&] {
      return stat(mount.c_str(), &folder) == 0 && stat((mount + "/..").c_str(), &parent) == 0 &&
             folder.st_dev != parent.st_dev;
    };
    if (!WaitUntil(mounted, 10)) why_ = "bench_slow_share did not mount " + mount + " in 10 s";
#endif
  }

  ~HeldShare() {
    if (pid_ <= 0) return;
    Command("let-go");
    // What the share held may still be closing in libmpv: a lazy unmount waits for none.
    const std::string unmount = "fusermount3 -u -z '" + mount_ + "' 2>/dev/null";
    if (std::system(unmount.c_str()) != 0) kill(pid_, SIGTERM);
    close(commands_);
    close(reports_);
    waitpid(pid_, nullptr, 0);
  }

  // Empty once the share is mounted, else why not.
  const std::string& why() const { return why_; }

  void Command(const std::string& line) {
    const std::string text = line + "\n";
    ASSERT_EQ(write(commands_, text.data(), text.size()), static_cast<ssize_t>(text.size()));
  }

  // Whether the share reports a line starting with `start` within `seconds`.
  bool Reports(const std::string& start, int seconds) {
    const auto deadline = Clock::now() + std::chrono::seconds(seconds);
    for (;;) {
      for (std::size_t end; (end = pending_.find('\n')) != std::string::npos;) {
        const std::string line = pending_.substr(0, end);
        pending_.erase(0, end + 1);
        if (line.compare(0, start.size(), start) == 0) return true;
      }
      const auto left =
          std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
      pollfd ready{reports_, POLLIN, 0};
      if (left.count() <= 0 || poll(&ready, 1, static_cast<int>(left.count())) <= 0) return false;
      char chunk[256];
      const ssize_t got = read(reports_, chunk, sizeof chunk);
      if (got <= 0) return false;
      pending_.append(chunk, static_cast<std::size_t>(got));
    }
  }

 private:
  std::string mount_;
  std::string why_;
  pid_t pid_ = -1;
  int commands_ = -1;
  int reports_ = -1;
  std::string pending_;
};

class MciTest : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    fixtures = new TempFolder;
    const std::string dir = fixtures->path();
    const std::string make =
        "cd '" + dir +
        "' && sox -n -r 44100 -c 2 -b 16 tone.wav synth 4 sine 440 && lame -S tone.wav tone.mp3 && "
        "ffmpeg -loglevel error -y -i tone.wav tone.ogg && ffmpeg -loglevel error -y -i tone.wav "
        "-c:a aac tone.m4a && "
        "ffmpeg -loglevel error -y -i tone.wav -c:a wmav2 tone.wma && head -c 600 tone.mp3 > "
        "cut.mp3 && "
        ": > empty.mp3 && printf 'not a sound at all\\n' > text.mp3 && mkdir folder.mp3 && "
        "convert -size 8x8 xc:red png:picture.mp3";
    ASSERT_EQ(std::system(make.c_str()), 0)
        << "making the fixtures with sox, lame, ffmpeg and convert";
    // A name with blanks, quotes and a byte that is not UTF-8 still opens.
    ASSERT_EQ(std::rename((dir + "/tone.mp3").c_str(), (dir + "/it's a \"tone\" \xE9.mp3").c_str()),
              0);
  }

  static void TearDownTestSuite() {
    delete fixtures;
    fixtures = nullptr;
  }

  void TearDown() override {
    Send(u"close MP3_1");
    Send(u"close MP3_2");
  }

  static std::string Mp3() { return *fixtures / "it's a \"tone\" \xE9.mp3"; }
};

TEST_F(MciTest, EveryFormatOpensWithItsTrueLength) {
  for (const std::string& name : {std::string("it's a \"tone\" \xE9.mp3"), std::string("tone.ogg"),
                                  std::string("tone.m4a"), std::string("tone.wma")}) {
    ASSERT_EQ(Open(*fixtures / name, u"MP3_1"), 0) << Shown(name);
    const std::int64_t length = Status(u"MP3_1", u"length");
    EXPECT_NEAR(length, kTrueLength, 50) << Shown(name);
    // Some containers put the first sample a few milliseconds after zero.
    EXPECT_LT(Status(u"MP3_1", u"position"), 150) << Shown(name) << " opens at its start";
    EXPECT_EQ(Send(u"close MP3_1"), 0);
  }
}

TEST_F(MciTest, PositionGrowsInRealTimeAndPauseHoldsIt) {
  ASSERT_EQ(Open(Mp3(), u"MP3_1"), 0);
  const std::int64_t first = PlayUntilMoving(u"MP3_1");
  const auto t0 = Clock::now();
  Sleep(1000);
  const std::int64_t second = Status(u"MP3_1", u"position");
  const auto elapsed =
      std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - t0).count();
  EXPECT_NEAR(second - first, elapsed, 150) << "position went from " << first << " to " << second;

  EXPECT_EQ(Mode(u"MP3_1"), "playing");
  ASSERT_EQ(Send(u"pause MP3_1"), 0);
  EXPECT_EQ(Mode(u"MP3_1"), "paused");
  const std::int64_t held = Status(u"MP3_1", u"position");
  Sleep(400);
  EXPECT_NEAR(Status(u"MP3_1", u"position"), held, 5) << "paused";
  ASSERT_EQ(Send(u"resume MP3_1"), 0);
  Sleep(400);
  EXPECT_GT(Status(u"MP3_1", u"position"), held + 150) << "resumed";
}

TEST_F(MciTest, StopKeepsThePositionAndSeekMovesIt) {
  ASSERT_EQ(Open(Mp3(), u"MP3_1"), 0);
  PlayUntilMoving(u"MP3_1");
  ASSERT_EQ(Send(u"stop MP3_1"), 0);
  const std::int64_t stopped = Status(u"MP3_1", u"position");
  Sleep(300);
  EXPECT_NEAR(Status(u"MP3_1", u"position"), stopped, 5) << "stop holds the position";

  ASSERT_EQ(Send(u"Seek MP3_1 to 2500"), 0);
  EXPECT_NEAR(Status(u"MP3_1", u"position"), 2500, 30) << "seek is done when it returns";
  Sleep(300);
  EXPECT_NEAR(Status(u"MP3_1", u"position"), 2500, 30) << "a seek leaves the track held";
  EXPECT_GT(PlayUntilMoving(u"MP3_1"), 2500) << "plays on from the target";

  EXPECT_EQ(Send(u"Seek MP3_1 to 0"), 0);
  EXPECT_NEAR(Status(u"MP3_1", u"position"), 0, 30);
  EXPECT_EQ(Send(u"Seek MP3_1 to 4000"), 0) << "the full length is a valid target";
  EXPECT_EQ(Send(u"Seek MP3_1 to 999999"), platform::emulation::kMciOutOfRange);
}

TEST_F(MciTest, AtTheEndThePositionStaysAtTheLength) {
  ASSERT_EQ(Open(*fixtures / "tone.ogg", u"MP3_1"), 0);
  ASSERT_EQ(Send(u"Seek MP3_1 to 3700"), 0);
  ASSERT_EQ(Send(u"play MP3_1"), 0);
  Sleep(1500);
  const std::int64_t length = Status(u"MP3_1", u"length");
  EXPECT_GE(Status(u"MP3_1", u"position"), length - 50);
  EXPECT_LE(Status(u"MP3_1", u"position"), length);
  EXPECT_EQ(Mode(u"MP3_1"), "stopped") << "the data has run out";
}

TEST_F(MciTest, CloseFreesTheAliasAndAliasesIgnoreCase) {
  ASSERT_EQ(Open(Mp3(), u"MP3_1"), 0);
  EXPECT_EQ(Open(*fixtures / "tone.ogg", u"mp3_1"), platform::emulation::kMciDuplicateAlias);
  EXPECT_EQ(Send(u"PLAY mp3_1"), 0) << "verbs and aliases in any case";
  EXPECT_EQ(Send(u"STATUS Mp3_1 LENGTH"), 0);
  EXPECT_EQ(Send(u"close MP3_1"), 0);
  EXPECT_EQ(Send(u"status MP3_1 position"), platform::emulation::kMciInvalidDeviceName);
  EXPECT_EQ(Send(u"close MP3_1"), platform::emulation::kMciInvalidDeviceName);
  EXPECT_EQ(Open(*fixtures / "tone.ogg", u"MP3_1"), 0) << "the alias is free again";
  EXPECT_EQ(Open(*fixtures / "tone.m4a", u"MP3_2"), 0) << "two devices at once";
  EXPECT_NEAR(Status(u"MP3_2", u"length"), kTrueLength, 50);
}

TEST_F(MciTest, FilesThatCannotPlayFailToOpenQuickly) {
  struct Case {
    const char* name;
    int expected;
  } cases[] = {
      {"empty.mp3", 277},   {"cut.mp3", 277},    {"text.mp3", 277},
      {"picture.mp3", 277}, {"folder.mp3", 277}, {"missing.mp3", 275},
  };
  for (const Case& row : cases) {
    const auto start = Clock::now();
    const int result = Open(*fixtures / row.name, u"MP3_1");
    const auto took =
        std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
    EXPECT_EQ(result, row.expected) << row.name;
    EXPECT_LT(took, 5000) << row.name;
    EXPECT_EQ(Send(u"close MP3_1"), platform::emulation::kMciInvalidDeviceName)
        << row.name << ": a failed open leaves nothing open";
  }
}

TEST_F(MciTest, UnknownTextsGetMciErrorCodes) {
  ASSERT_EQ(Open(Mp3(), u"MP3_1"), 0);
  using namespace platform::emulation;
  struct Case {
    std::u16string command;
    int expected;
  } cases[] = {
      {u"play MP3_9", kMciInvalidDeviceName},
      {u"rewind MP3_1", kMciUnrecognizedCommand},
      {u"", kMciMissingCommandString},
      {u"play", kMciInvalidDeviceName},
      {u"play MP3_1 wait", kMciUnrecognizedKeyword},
      {u"Seek MP3_1 to x", kMciBadInteger},
      {u"Seek MP3_1", kMciMissingParameter},
      {u"status MP3_1 volume", kMciUnrecognizedKeyword},
      {u"OPEN \"/x.mp3\" Type waveaudio ALIAS A", kMciUnrecognizedKeyword},
  };
  for (const Case& row : cases) {
    EXPECT_EQ(Send(row.command), row.expected) << Narrow(row.command);
  }
  char16_t tiny[3] = {u'#', u'#', u'#'};
  EXPECT_EQ(platform::SendMciString(u"status MP3_1 length", tiny, 2), kMciParamOverflow)
      << "4000 needs 4 places";
}

TEST(MciCommandText, OpenPathRunsToTheLastTypeKeyword) {
  platform::emulation::MciCommand command;
  ASSERT_EQ(
      platform::emulation::ParseMciCommand(
          u"OPEN \"/m/a\" Type MPEGVIDEO ALIAS x \"b.mp3\" type mpegvideo alias MP3_1", command),
      0);
  EXPECT_EQ(command.path, u"/m/a\" Type MPEGVIDEO ALIAS x \"b.mp3");
  EXPECT_EQ(command.alias, u"mp3_1");
  ASSERT_EQ(platform::emulation::ParseMciCommand(u"Seek MP3_1 to -5", command), 0);
  EXPECT_EQ(command.target, -5);
}

// Nothing of a user's own player set-up reaches the program: a settings file that would
// start every file at 2 s and play it four times as fast is not read. And a track with
// a cover picture, which a player shows as video, opens no window.
TEST_F(MciTest, PlayerSettingsFilesAreNotReadAndCoverPicturesOpenNoWindow) {
  TempFolder home;
  ASSERT_EQ(mkdir((home / "mpv").c_str(), 0755), 0);
  linux_test::WriteFile(home / "mpv/mpv.conf", "start=2\nspeed=4\nvid=auto\n");
  const char* configHome = std::getenv("XDG_CONFIG_HOME");
  const std::string previous = configHome == nullptr ? "" : configHome;
  setenv("XDG_CONFIG_HOME", home.path().c_str(), 1);
  setenv("MPV_HOME", (home / "mpv").c_str(), 1);
  const std::string covered = *fixtures / "covered.mp3";
  const std::string make =
      "cd '" + fixtures->path() +
      "' && convert -size 64x64 xc:blue cover.png && "
      "ffmpeg -loglevel error -y -i tone.wav -i cover.png -map 0 -map 1 -c:a libmp3lame "
      "-c:v png -id3v2_version 3 -disposition:v attached_pic covered.mp3";
  ASSERT_EQ(std::system(make.c_str()), 0) << "an MP3 with a cover picture";

  ASSERT_EQ(Open(covered, u"MP3_1"), 0);
  EXPECT_LT(Status(u"MP3_1", u"position"), 150) << "opens at its start";
  const std::int64_t first = PlayUntilMoving(u"MP3_1");  // fails at four times the pace
  EXPECT_LT(first, 1500);
  if (std::getenv("DISPLAY") != nullptr) {
    const std::string windows =
        "xdotool search --pid " + std::to_string(getpid()) + " >/dev/null 2>&1";
    EXPECT_NE(std::system(windows.c_str()), 0) << "a window of this process is on the display";
  }
  unsetenv("MPV_HOME");
  if (configHome == nullptr) {
    unsetenv("XDG_CONFIG_HOME");
  } else {
    setenv("XDG_CONFIG_HOME", previous.c_str(), 1);
  }
}

// An open started on its own thread opens as SendMciString's would, and the device then
// answers as usual; a file that cannot play answers the same error.
TEST_F(MciTest, AStartedOpenAnswersAsASentOne) {
  const struct {
    const char* name;
    int expected;
  } cases[] = {{"tone.ogg", 0}, {"missing.mp3", 275}, {"text.mp3", 277}};
  for (const auto& row : cases) {
    platform::StartMciString(u"OPEN \"" + FromNative(*fixtures / row.name) +
                             u"\" Type MPEGVIDEO ALIAS MP3_1");
    EXPECT_EQ(StartedResult(15), row.expected) << row.name;
    if (row.expected == 0) {
      EXPECT_NEAR(Status(u"MP3_1", u"length"), kTrueLength, 50) << row.name;
      EXPECT_EQ(Send(u"play MP3_1"), 0) << row.name;
    }
    EXPECT_EQ(Send(u"close MP3_1"),
              row.expected == 0 ? 0 : platform::emulation::kMciInvalidDeviceName)
        << row.name;
  }
}

// A file whose open the share holds: the open is given up, its alias opens another file
// at once, and what the given-up open finds when the share answers after all (a file
// that cannot play) is said nowhere. The program's end waits for it only a bounded time.
TEST_F(MciTest, AnOpenHeldByAShareIsGivenUpAndTheAliasOpensAnotherAtOnce) {
  TempFolder mounts;
  HeldShare share(fixtures->path(), mounts / "share");
  const std::string mount = mounts / "share";
  if (!share.why().empty()) GTEST_SKIP() << share.why();
  share.Command("hold-open *");
  StandardErrorCapture capture;
  platform::StartMciString(u"OPEN \"" + FromNative(mount + "/text.mp3") +
                           u"\" Type MPEGVIDEO ALIAS MP3_1");
  ASSERT_TRUE(share.Reports("held open /text.mp3", 10)) << "the share holds the open";
  EXPECT_EQ(platform::StartedMciResult(0), -1) << "still opening";
  platform::AbandonStartedMci();

  const auto start = Clock::now();
  ASSERT_EQ(Open(*fixtures / "tone.m4a", u"MP3_1"), 0) << "the alias is free";
  EXPECT_LT(MillisecondsSince(start), 5000) << "the given-up open held the next one up";
  EXPECT_NEAR(Status(u"MP3_1", u"length"), kTrueLength, 50);
  EXPECT_EQ(Send(u"close MP3_1"), 0);

  const auto end = Clock::now();
  EXPECT_FALSE(platform::linux_backend::CloseAllSoundDevices()) << "an open is still held";
  EXPECT_LT(MillisecondsSince(end), 5000) << "the end waited for the held open";
  share.Command("let-go");
  EXPECT_TRUE(WaitUntil(platform::linux_backend::CloseAllSoundDevices, 20))
      << "the given-up open never ended after the share answered";
  capture.Stop();
  EXPECT_EQ(capture.Text(), "") << "the given-up open spoke";
}

// A player whose reads the share holds mid-track cannot be torn down: its close and the
// program's end each wait a bounded time and leave it, and the alias is free at once.
TEST_F(MciTest, APlayerWhoseReadsAreHeldIsLeftWithinABound) {
  TempFolder mounts;
  const std::string source = mounts / "source";
  const std::string mount = mounts / "share";
  // A title tag, so that the MP3's end is not read to look for an old one while it opens.
  mkdir(source.c_str(), 0755);
  const std::string make = "cd '" + source +
                           "' && sox -n -r 44100 -c 2 -b 16 long.wav synth 30 sine 440 && "
                           "lame -S --tt Long --add-id3v2 long.wav long.mp3 && rm long.wav";
  ASSERT_EQ(std::system(make.c_str()), 0) << "sox and lame make the track";
  HeldShare share(source, mount);
  if (!share.why().empty()) GTEST_SKIP() << share.why();
  // 30 s at 128 kbit/s are 480 KB: about 16 s come before the held reads.
  share.Command("hold-read 300000 *");
  ASSERT_EQ(Open(mount + "/long.mp3", u"MP3_1"), 0);
  ASSERT_EQ(Send(u"play MP3_1"), 0);
  ASSERT_TRUE(share.Reports("held read /long.mp3", 10)) << "the share holds a read";

  const auto start = Clock::now();
  EXPECT_EQ(Send(u"close MP3_1"), 0);
  EXPECT_LT(MillisecondsSince(start), 4000) << "the close waited for the held player";
  EXPECT_EQ(Open(*fixtures / "tone.ogg", u"MP3_1"), 0) << "the alias is free";

  const auto end = Clock::now();
  EXPECT_FALSE(platform::linux_backend::CloseAllSoundDevices()) << "the held player is still there";
  EXPECT_LT(MillisecondsSince(end), 5000) << "the end waited for the held player";
  share.Command("let-go");
  EXPECT_TRUE(WaitUntil(platform::linux_backend::CloseAllSoundDevices, 20))
      << "the held player never closed after the share answered";
}

// Last: with every sound server out of reach libmpv falls back to its null output,
// which still keeps time, so the program goes on playing silently.
TEST_F(MciTest, WithoutAnySoundServerTracksStillPlayInRealTime) {
  setenv("PULSE_SERVER", "unix:/nonexistent/pulse", 1);
  setenv("PIPEWIRE_REMOTE", "/nonexistent/pipewire", 1);
  setenv("ALSA_CONFIG_PATH", "/nonexistent/alsa.conf", 1);
  ASSERT_EQ(Open(*fixtures / "tone.ogg", u"MP3_1"), 0);
  const std::int64_t first = PlayUntilMoving(u"MP3_1");
  Sleep(800);
  EXPECT_NEAR(Status(u"MP3_1", u"position") - first, 800, 150);
  unsetenv("PULSE_SERVER");
  unsetenv("PIPEWIRE_REMOTE");
  unsetenv("ALSA_CONFIG_PATH");
}

}  // namespace
