// MCI through the seam, with the command texts the playback channel sends, on short
// generated MP3 and WMA files. Playback runs in real time; the tests wait for the
// position to move instead of sleeping fixed times.
#include <windows.h>

#include <gtest/gtest.h>

#include <cwctype>
#include <functional>
#include <string>

#include "debugged_child.h"
#include "platform/sound.h"
#include "platform/system.h"
#include "test_support.h"

namespace {

constexpr int kToneLength = 5000;  // milliseconds, as the fixtures are made

int Send(const std::u16string& command) { return platform::SendMciString(command, nullptr, 0); }

// A status query the way the channel makes it: 260 spaces, 260 passed as the length.
int Status(const std::u16string& item) {
  char16_t reply[261];
  std::fill(reply, reply + 260, u' ');
  reply[260] = u'\0';
  platform::SendMciString(u"status MP3_1 " + item, reply, 260);
  const char16_t* p = reply;
  while (*p == u' ' || *p == u'\t') ++p;
  int value = 0;
  while (*p >= u'0' && *p <= u'9') value = value * 10 + (*p++ - u'0');
  return value;
}

// Polls the position until it passes `above` or two seconds are over; returns the last one.
int PositionAbove(int above) {
  int position = Status(u"position");
  for (int waited = 0; position <= above && waited < 2000; waited += 20) {
    platform::SleepMilliseconds(20);
    position = Status(u"position");
  }
  return position;
}

std::u16string Mode() {
  char16_t reply[261] = {};
  platform::SendMciString(u"status MP3_1 mode", reply, 260);
  return reply;
}

// Polls until `done` or `ms` are over; the last answer.
bool Within(int ms, const std::function<bool()>& done) {
  const ULONGLONG start = ::GetTickCount64();
  while (!done()) {
    if (::GetTickCount64() - start >= static_cast<ULONGLONG>(ms)) return done();
    platform::SleepMilliseconds(20);
  }
  return true;
}

std::u16string OpenCommand(const wchar_t* fixture) {
  return u"OPEN \"" + U16(FixturePath(fixture)) + u"\" Type MPEGVIDEO ALIAS MP3_1";
}

// The started open's result, waited for 50 ms at a time as the playback channel does,
// or -1 after `ms`.
int StartedResult(int ms) {
  const ULONGLONG start = ::GetTickCount64();
  int result = -1;
  while ((result = platform::StartedMciResult(50)) < 0 &&
         ::GetTickCount64() - start < static_cast<ULONGLONG>(ms)) {
  }
  return result;
}

class MciTest : public ::testing::TestWithParam<const wchar_t*> {
 protected:
  void TearDown() override { Send(u"close MP3_1"); }
};

TEST_P(MciTest, PlaysPausesResumesSeeksAndCloses) {
  const std::u16string path = U16(FixturePath(GetParam()));
  ASSERT_EQ(Send(u"OPEN \"" + path + u"\" Type MPEGVIDEO ALIAS MP3_1"), 0) << Narrow(path);
  ASSERT_EQ(Send(u"play MP3_1"), 0);
  const int length = Status(u"length");
  EXPECT_NEAR(length, kToneLength, 150) << "length in milliseconds, the device's default";

  const int playing = PositionAbove(300);
  EXPECT_GT(playing, 300) << "the position grows while the track plays";
  EXPECT_LT(playing, length);

  ASSERT_EQ(Send(u"pause MP3_1"), 0);
  const int paused = Status(u"position");
  platform::SleepMilliseconds(300);
  EXPECT_NEAR(Status(u"position"), paused, 30) << "a paused track holds its position";

  ASSERT_EQ(Send(u"resume MP3_1"), 0);
  EXPECT_GT(PositionAbove(paused + 100), paused + 100) << "resume plays on";

  ASSERT_EQ(Send(u"stop MP3_1"), 0);
  ASSERT_EQ(Send(u"close MP3_1"), 0);
  EXPECT_NE(Send(u"status MP3_1 length"), 0) << "the alias is free after close";
  ASSERT_EQ(Send(u"OPEN \"" + path + u"\" Type MPEGVIDEO ALIAS MP3_1"), 0)
      << "and can be opened again";
}

INSTANTIATE_TEST_SUITE_P(Formats, MciTest, ::testing::Values(L"tone.mp3", L"tone.wma"),
                         [](const ::testing::TestParamInfo<const wchar_t*>& info) {
                           std::wstring name = info.param;
                           return Narrow(name.substr(name.find(L'.') + 1));
                         });

// Wine 8's MPEGVideo device leaves seeking to a position unimplemented (it answers
// MCIERR_INTERNAL), so there the seek is checked on Windows only.
bool RunsOnWine() {
  HMODULE ntdll = ::GetModuleHandleW(L"ntdll.dll");
  return ntdll && ::GetProcAddress(ntdll, "wine_get_version") != nullptr;
}

TEST_P(MciTest, SeeksAfterStopAndPlaysOnFromTheTarget) {
  if (RunsOnWine()) GTEST_SKIP() << "Wine's MPEGVideo device cannot seek to a position";
  const std::u16string path = U16(FixturePath(GetParam()));
  ASSERT_EQ(Send(u"OPEN \"" + path + u"\" Type MPEGVIDEO ALIAS MP3_1"), 0) << Narrow(path);
  ASSERT_EQ(Send(u"play MP3_1"), 0);
  PositionAbove(200);
  // The play loop stops before it seeks; the target is in milliseconds.
  ASSERT_EQ(Send(u"stop MP3_1"), 0);
  ASSERT_EQ(Send(u"Seek MP3_1 to 3000"), 0);
  EXPECT_NEAR(Status(u"position"), 3000, 100);
  ASSERT_EQ(Send(u"play MP3_1"), 0);
  EXPECT_GT(PositionAbove(3100), 3100) << "playback goes on from the target";
}

// The open runs on a thread of its own, and the device takes every later command from
// the caller's thread as if it had opened it there (under Wine a device answers only
// the thread that opened it), with its mode as the play loop reads it.
TEST_P(MciTest, AStartedOpenAnswersAndTheDeviceTakesTheCallersCommands) {
  platform::StartMciString(OpenCommand(GetParam()));
  ASSERT_EQ(StartedResult(10000), 0) << Narrow(FixturePath(GetParam()));
  EXPECT_EQ(platform::StartedMciResult(0), 0) << "the result is kept once taken";
  EXPECT_NEAR(Status(u"length"), kToneLength, 150);

  struct Step {
    const char16_t* command;
    const char16_t* mode;
  } steps[] = {{u"play MP3_1", u"playing"},
               {u"pause MP3_1", u"paused"},
               {u"resume MP3_1", u"playing"},
               {u"stop MP3_1", u"stopped"}};
  for (const Step& step : steps) {
    ASSERT_EQ(Send(step.command), 0) << Narrow(step.command);
    EXPECT_TRUE(Within(3000, [&] { return Mode() == step.mode; }))
        << "after " << Narrow(step.command) << " the mode reads " << Narrow(Mode()) << ", not "
        << Narrow(step.mode);
    if (std::u16string(step.mode) == u"playing") {
      const int from = Status(u"position");
      EXPECT_GT(PositionAbove(from + 100), from + 100) << "playing after " << Narrow(step.command);
    }
  }
  ASSERT_EQ(Send(u"close MP3_1"), 0);
  EXPECT_NE(Send(u"status MP3_1 mode"), 0) << "the alias is free after close";
}

// A file cut short as downloads break them: the device reads "stopped" once the data
// ends, well before the length it gave, which is how the play loop knows to leave it.
TEST(MciEnd, AFileCutShortReadsStoppedAtTheEndOfItsData) {
  struct Row {
    const wchar_t* file;
    int stoppedWithin;  // ms after play
  } rows[] = {{L"cut.wma", 12000}, {L"noise.mp3", 5000}};
  for (const Row& row : rows) {
    platform::StartMciString(OpenCommand(row.file));
    ASSERT_EQ(StartedResult(10000), 0) << Narrow(row.file);
    ASSERT_EQ(Send(u"play MP3_1"), 0) << Narrow(row.file);
    const ULONGLONG played = ::GetTickCount64();
    const int length = Status(u"length");
    EXPECT_TRUE(Within(row.stoppedWithin, [] { return Mode() == u"stopped"; }))
        << Narrow(row.file) << " still reads " << Narrow(Mode());
    const ULONGLONG stoppedAfter = ::GetTickCount64() - played;
    EXPECT_LT(stoppedAfter + 2000, static_cast<ULONGLONG>(length))
        << Narrow(row.file) << " stopped after " << stoppedAfter << " ms of its " << length;
    EXPECT_LT(Status(u"position"), length) << Narrow(row.file);
    EXPECT_EQ(Send(u"close MP3_1"), 0) << Narrow(row.file);
  }
}

std::wstring MciChildPath() { return WindowsPath(SHUFFLO_MCI_CHILD); }

// Runs mci_child over `hangs` and tone.mp3 to its end by `end`, and checks what every
// run must show: exit code 0, within 5 s of its last step; with `reopens`, the good
// file opened under the same alias within 3 s. Returns every line it said, for the
// failure messages.
std::string RunMciChild(DebuggedChild& child, const wchar_t* hangs, const wchar_t* end,
                        bool reopens) {
  const std::wstring command = L"\"" + MciChildPath() + L"\" \"" + FixturePath(hangs) + L"\" \"" +
                               FixturePath(L"tone.mp3") + L"\" " + end;
  std::string said;
  EXPECT_TRUE(child.Start(command)) << Narrow(command) << ": error " << child.StartError();
  if (!child.Process()) return said;
  EXPECT_TRUE(child.WaitForExit(60000)) << Narrow(end) << ": the child still runs after 60 s";
  for (const DebuggedChild::Line& line : child.Lines()) said += "\n  " + Narrow(line.text);
  EXPECT_EQ(child.ExitCode(), 0u) << Narrow(end) << ": the step that failed" << said;

  const std::vector<DebuggedChild::Line> done = child.Lines(L"child: done");
  EXPECT_EQ(done.size(), 1u) << Narrow(end) << said;
  if (!done.empty()) {
    EXPECT_LE(child.ExitedAt() - done[0].at, 5000u)
        << Narrow(end) << ": ms from the last step to the end of the process";
  }
  if (reopens) {
    const std::wstring prefix = L"child: the good file opened under MP3_1 in ";
    const std::vector<DebuggedChild::Line> opened = child.Lines(prefix);
    EXPECT_EQ(opened.size(), 1u) << Narrow(end) << said;
    if (opened.size() == 1) {
      EXPECT_LE(std::stoi(opened[0].text.substr(prefix.size())), 3000)
          << Narrow(end) << ": the alias is free at once";
    }
  }
  return said;
}

// An open that never returns (Wine's decoder waits for good on a 10 ms ALAC file) is
// given up, the same alias opens a good file at once, and the process still ends with
// its own exit code: returning from main, through ExitProgram, and through ExitProgram
// while the open still runs. The hung thread stays behind, so a process of its own.
TEST(MciHangingOpen, IsGivenUpTheAliasOpensAgainAtOnceAndTheProcessStillEnds) {
  struct Row {
    const wchar_t* end;
    bool reopens;
  } rows[] = {{L"return", true}, {L"exit", true}, {L"exit-while-opening", false}};
  for (const Row& row : rows) {
    DebuggedChild child;
    const std::string said = RunMciChild(child, L"never-opens.m4a", row.end, row.reopens);
    EXPECT_TRUE(child.Reports().empty()) << Narrow(row.end) << ": giving up writes no line" << said;
  }
}

// The child's "<what> answered <code> after <ms> ms" line: false when it did not say it.
bool Answered(DebuggedChild& child, const wchar_t* what, int& code, int& ms) {
  const std::wstring prefix = L"child: " + std::wstring(what) + L" answered ";
  const std::vector<DebuggedChild::Line> lines = child.Lines(prefix);
  if (lines.size() != 1) return false;
  const std::wstring rest = lines[0].text.substr(prefix.size());
  const std::size_t after = rest.find(L" after ");
  if (after == std::wstring::npos) return false;
  code = std::stoi(rest.substr(0, after));
  ms = std::stoi(rest.substr(after + 7));
  return true;
}

// A device whose thread is held inside a command: "play ... wait" on a waveaudio device
// returns only at the end of its 20 s file. The caller gets a failure long before that,
// one line names the command, the device's later commands fail at once without a
// line (a status reply stays blank), its close frees the alias at once, and the process
// ends with its own exit code, also while the command still holds the thread.
TEST(MciHungCommand, FailsAfterItsDeadlineAndTheDeviceIsGivenUp) {
  struct Row {
    const wchar_t* end;
    bool goesOn;  // asks, closes and opens again after the play
  } rows[] = {{L"held-return", true}, {L"exit-while-held", false}};
  for (const Row& row : rows) {
    DebuggedChild child;
    const std::string said = RunMciChild(child, L"held.wav", row.end, row.goesOn);
    int code = 0, ms = 0;
    ASSERT_TRUE(Answered(child, L"play wait", code, ms)) << Narrow(row.end) << said;
    EXPECT_NE(code, 0) << Narrow(row.end) << said;
    // The file plays for 20 s; an answer well before that did not wait for the command.
    EXPECT_LT(ms, 10000) << Narrow(row.end) << ": the caller waited for the command" << said;
    const std::vector<std::wstring> reports = child.Reports();
    ASSERT_EQ(reports.size(), 1u) << Narrow(row.end) << ": one line for the hung device" << said;
    EXPECT_EQ(reports[0].rfind(L"shufflo: mciSendStringW(\"play MP3_1 wait\") failed: ", 0), 0u)
        << Narrow(row.end) << said;
    if (!row.goesOn) continue;
    // Far below the deadline the play waited: these went nowhere near the device.
    ASSERT_TRUE(Answered(child, L"status", code, ms)) << said;
    EXPECT_NE(code, 0) << said;
    EXPECT_LT(ms, 1000) << "the status query to the hung device waited" << said;
    EXPECT_EQ(child.Lines(L"child: the reply holds blanks only").size(), 1u) << said;
    ASSERT_TRUE(Answered(child, L"close", code, ms)) << said;
    EXPECT_EQ(code, 0) << said;
    EXPECT_LT(ms, 1000) << "the close of the hung device waited" << said;
  }
}

TEST(MciOpen, APathWithASpaceAndACommaOpensBetweenQuotes) {
  const std::u16string path = U16(FixturePath(L"two words, tone.mp3"));
  EXPECT_EQ(Send(u"OPEN \"" + path + u"\" Type MPEGVIDEO ALIAS MP3_1"), 0) << Narrow(path);
  EXPECT_NEAR(Status(u"length"), kToneLength, 150);
  EXPECT_EQ(Send(u"close MP3_1"), 0);
}

TEST(MciOpen, FailsOnFilesItCannotPlay) {
  const std::wstring files[] = {FixturePath(L"not-audio.mp3"), FixturePath(L"missing.mp3")};
  for (const std::wstring& file : files) {
    const int result = Send(u"OPEN \"" + U16(file) + u"\" Type MPEGVIDEO ALIAS MP3_1");
    EXPECT_NE(result, 0) << Narrow(file);
    if (result == 0) Send(u"close MP3_1");
    EXPECT_NE(Send(u"play MP3_1"), 0) << "nothing is open after a failed open: " << Narrow(file);
  }
}

TEST(MciStatus, AQueryOnNothingOpenFailsAndReadsAsZero) {
  char16_t reply[261];
  std::fill(reply, reply + 260, u' ');
  reply[260] = u'\0';
  EXPECT_NE(platform::SendMciString(u"status MP3_9 position", reply, 260), 0);
  // Windows leaves the spaces, Wine empties the reply: either way no number.
  const std::u16string text(reply);
  EXPECT_EQ(text.find_first_not_of(u' '), std::u16string::npos) << Narrow(text);
  EXPECT_EQ(Status(u"position"), 0);
}

}  // namespace
