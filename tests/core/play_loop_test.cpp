// One track through the play loop, on the scripted device and its virtual clock.
#include "app/main_window.h"
#include "common/program_state.h"
#include "core_test_support.h"
#include "platform/toolkit.h"
#include "playback/play_loop.h"
#include "settings/config_window.h"

namespace {

using scripted::Gadget;

constexpr char16_t kTrack[] = u"/music/Album/My Song.mp3";

// How one PlayLoop call ended.
struct Outcome {
  bool returned = false;
  bool opened = false;
  std::optional<int> exitCode;
};

Outcome Play(const std::u16string& path = kTrack) {
  Outcome outcome;
  outcome.exitCode = ExitCodeOf([&] {
    outcome.opened = PlayLoop(path);
    outcome.returned = true;
  });
  return outcome;
}

// When `event` is delivered, first do what the user did to cause it (move the thumb).
void OnDelivery(int code, int gadget, std::function<void()> action) {
  scripted::OnEventDelivered([=](const scripted::Event& event) {
    if (event.code == code && event.gadget == gadget) action();
  });
}

std::vector<std::u16string> CommandsAfterOpen() {
  std::vector<std::u16string> commands;
  for (const std::u16string& command : scripted::MciCommands()) {
    if (command.rfind(u"status ", 0) != 0) commands.push_back(command);
  }
  return commands;
}

class PlayLoopTest : public CoreTest {
 protected:
  void SetUp() override {
    CoreTest::SetUp();
    BaseDir = u"/music/";
    ASSERT_TRUE(BuildMainWindow());
  }
};

TEST_F(PlayLoopTest, StartsTheTrackAndShowsItsNameAndLength) {
  scripted::AddTrack(kTrack, 200000);
  platform::SetGadgetText(PauseButton, u"Resume");  // as a paused, skipped track left it
  scripted::PostEvent(Gadget(SkipButton));
  Outcome outcome = Play();
  EXPECT_TRUE(outcome.returned);
  EXPECT_TRUE(outcome.opened);
  std::vector<std::u16string> expected = {
      u"OPEN \"/music/Album/My Song.mp3\" Type MPEGVIDEO ALIAS MP3_1", u"play MP3_1",
      u"status MP3_1 length", u"stop MP3_1", u"close MP3_1"};
  EXPECT_EQ(scripted::MciCommands(), expected);
  EXPECT_EQ(scripted::TextHistory(TrackText).front(), u"Playing My Song.mp3");
  EXPECT_EQ(scripted::FindGadget(TrackText)->tooltip, kTrack);
  EXPECT_EQ(platform::GadgetText(LengthText), u"00:03:20");
  EXPECT_EQ(scripted::TextHistory(PauseButton).back(), u"Pause") << "every track starts playing";
}

TEST_F(PlayLoopTest, TheFileNameFollowsTheLastSlashOrBackslash) {
  struct Row {
    std::u16string path;
    std::u16string shown;
  };
  const Row rows[] = {{u"C:\\Music\\a b.wma", u"Playing a b.wma"},
                      {u"/m/x\\y/z.ogg", u"Playing z.ogg"},
                      {u"bare.mp3", u"Playing bare.mp3"}};
  for (const Row& row : rows) {
    scripted::Reset();
    ASSERT_TRUE(BuildMainWindow());
    scripted::AddTrack(row.path, 1000);
    scripted::PostEvent(Gadget(SkipButton));
    Play(row.path);
    EXPECT_EQ(scripted::TextHistory(TrackText).front(), row.shown) << Narrow(row.path);
  }
}

TEST_F(PlayLoopTest, FailedOpenReturnsAtOnceWithoutTouchingAnything) {
  scripted::AddUnopenableTrack(kTrack);
  scripted::PostEvent(Gadget(SkipButton));
  Outcome outcome = Play();
  EXPECT_TRUE(outcome.returned);
  EXPECT_FALSE(outcome.opened);
  EXPECT_EQ(scripted::MciCommands().size(), 1u);
  EXPECT_EQ(scripted::PollCount(), 0);
  EXPECT_EQ(scripted::PendingEventCount(), 1);
  EXPECT_TRUE(scripted::TextHistory(TrackText).empty());
  EXPECT_TRUE(scripted::TextHistory(PauseButton).empty());
}

TEST_F(PlayLoopTest, EndsAtTheFirstIdlePassThatReachesNinetyNinePercent) {
  scripted::AddTrack(kTrack, 200000);
  Outcome outcome = Play();
  ASSERT_TRUE(outcome.returned);
  // Idle passes read 0, 50, 100, ... ms; the one reading 198,000 (bar 990) ends it.
  EXPECT_EQ(scripted::Now(), 198000u + 50u);
  EXPECT_EQ(scripted::SleepCount(), 198000 / 50 + 1);
  EXPECT_EQ(scripted::StateHistory(SeekBar).back(), 990);
  EXPECT_EQ(platform::GadgetText(ElapsedText), u"00:03:18");
  EXPECT_EQ(platform::GadgetText(TrackText), u"");
  std::vector<std::u16string> commands = scripted::MciCommands();
  std::vector<std::u16string> tail(commands.end() - 2, commands.end());
  EXPECT_EQ(tail, (std::vector<std::u16string>{u"stop MP3_1", u"close MP3_1"}));
  EXPECT_FALSE(scripted::MciAliasOpen(u"MP3_1"));
}

TEST_F(PlayLoopTest, LengthOfZeroEndsAtTheFirstIdlePass) {
  scripted::AddTrack(kTrack, 0);
  Outcome outcome = Play();
  ASSERT_TRUE(outcome.returned);
  EXPECT_EQ(scripted::SleepCount(), 1);
  EXPECT_EQ(scripted::StateHistory(SeekBar).back(), 0)
      << "no finite seek value: the bar is set to 0";
  EXPECT_EQ(platform::GadgetText(TrackText), u"");
}

TEST_F(PlayLoopTest, IdlePassesMoveTheBarAndTheElapsedTime) {
  scripted::AddTrack(kTrack, 180000);
  scripted::PostEventAt(90000, Gadget(SkipButton));
  Play();
  // The first entry is the window's own start value, 1; the idle passes follow.
  std::vector<int> bar(scripted::StateHistory(SeekBar).begin() + 1,
                       scripted::StateHistory(SeekBar).end());
  ASSERT_GE(bar.size(), 1800u);
  EXPECT_EQ(bar[0], 0);
  EXPECT_EQ(bar[1], 0) << "50 of 180,000 ms is 0.28 thousandths";
  EXPECT_EQ(bar[4], 1) << "200 of 180,000 ms is 1.11 thousandths";
  EXPECT_EQ(bar[1799], 500) << "89,950 of 180,000 ms is 499.72 thousandths";
  EXPECT_EQ(scripted::TextHistory(ElapsedText)[20], u"00:00:01");
}

TEST_F(PlayLoopTest, SkipQuitAndCloseEndTheTrackEachInItsOwnWay) {
  struct Row {
    const char* name;
    scripted::Event event;
    bool returns;
    bool stopsAndCloses;
  };
  const Row rows[] = {
      {"Skip", Gadget(SkipButton), true, true},
      {"Quit", Gadget(QuitButton), false, true},
      {"close box", scripted::Close(), false, false},
  };
  for (const Row& row : rows) {
    scripted::Reset();
    ASSERT_TRUE(BuildMainWindow());
    scripted::AddTrack(kTrack, 200000);
    scripted::PostEventAt(1000, row.event);
    Outcome outcome = Play();
    EXPECT_EQ(outcome.returned, row.returns) << row.name;
    if (!row.returns) {
      EXPECT_EQ(outcome.exitCode, 0) << row.name;
      EXPECT_EQ(scripted::ShutdownCount(), 1) << row.name;
    }
    std::vector<std::u16string> commands = CommandsAfterOpen();
    bool stopped =
        commands.size() == 4 && commands[2] == u"stop MP3_1" && commands[3] == u"close MP3_1";
    EXPECT_EQ(stopped, row.stopsAndCloses) << row.name;
    EXPECT_EQ(scripted::MciAliasOpen(u"MP3_1"), !row.stopsAndCloses) << row.name;
    EXPECT_EQ(scripted::Now(), 1000u) << row.name << ": handled at the first poll after it came";
  }
}

TEST_F(PlayLoopTest, PauseAndResumeAlternateAndTheButtonNamesTheNextAction) {
  scripted::AddTrack(kTrack, 200000);
  scripted::PostEventAt(1000, Gadget(PauseButton));
  scripted::PostEventAt(2000, Gadget(PauseButton));
  scripted::PostEventAt(3000, Gadget(PauseButton));
  scripted::PostEventAt(4000, Gadget(SkipButton));
  Play();
  EXPECT_EQ(CommandsAfterOpen(),
            (std::vector<std::u16string>{scripted::MciCommands()[0], u"play MP3_1", u"pause MP3_1",
                                         u"resume MP3_1", u"pause MP3_1", u"stop MP3_1",
                                         u"close MP3_1"}));
  EXPECT_EQ(scripted::TextHistory(PauseButton),
            (std::vector<std::u16string>{u"Pause", u"Resume", u"Pause", u"Resume"}));
  // Paused from 1000 to 2000 and from 3000 on: 2,000 ms played.
  EXPECT_EQ(platform::GadgetText(ElapsedText), u"00:00:02");
}

TEST_F(PlayLoopTest, TrackAfterAPausedSkipStartsUnpaused) {
  scripted::AddTrack(kTrack, 200000);
  scripted::PostEventAt(1000, Gadget(PauseButton));
  scripted::PostEventAt(2000, Gadget(SkipButton));
  Play();
  ASSERT_EQ(platform::GadgetText(PauseButton), u"Resume");
  scripted::ClearMciLog();
  scripted::PostEventAt(3000, Gadget(PauseButton));
  scripted::PostEventAt(4000, Gadget(SkipButton));
  Play();
  std::vector<std::u16string> commands = CommandsAfterOpen();
  ASSERT_EQ(commands.size(), 5u);
  EXPECT_EQ(commands[2], u"pause MP3_1") << "the first click pauses the new track";
  EXPECT_EQ(scripted::TextHistory(PauseButton),
            (std::vector<std::u16string>{u"Pause", u"Resume", u"Pause", u"Resume"}));
}

// A seek from bar value `bar`, made once the loop has seen a position above 0.
struct SeekRow {
  const char* name;
  std::int32_t length;
  int bar;
  std::int32_t target;
  int barAfter;
};

TEST_F(PlayLoopTest, SeekScalesTheBarToTheLengthAndRoundsHalvesToEven) {
  const SeekRow rows[] = {
      {"middle", 180000, 500, 90000, 500},
      {"smallest bar value", 180000, 1, 180, 1},
      {"full length", 180000, 1000, 180000, 1000},
      {"0.5 ms to 0", 500, 1, 0, 0},
      {"1.5 ms to 2", 500, 3, 2, 4},
      {"2.5 ms to 2", 500, 5, 2, 4},
      {"bar 62.5 to 62", 16, 32, 1, 62},
      {"bar 187.5 to 188", 16, 188, 3, 188},
      {"64-bit product", 2000000000, 999, 1998000000, 999},
  };
  for (const SeekRow& row : rows) {
    scripted::Reset();
    ASSERT_TRUE(BuildMainWindow());
    scripted::AddTrack(kTrack, row.length);
    scripted::FreezePosition(kTrack, 1);  // past the start, far from the end
    scripted::PostEventAt(100, Gadget(SeekBar));
    OnDelivery(platform::GadgetEvent, SeekBar, [&] {
      scripted::SetStateAsUser(SeekBar, row.bar);
      scripted::PostEvent(Gadget(SkipButton));  // right after the seek, before an idle pass
    });
    Play();
    std::vector<std::u16string> commands = CommandsAfterOpen();
    std::vector<std::u16string> expected = {
        commands[0],   u"play MP3_1",
        u"stop MP3_1", u"Seek MP3_1 to " + U16(std::to_string(row.target)),
        u"play MP3_1", u"stop MP3_1",
        u"close MP3_1"};
    EXPECT_EQ(commands, expected) << row.name;
    EXPECT_EQ(scripted::StateHistory(SeekBar).back(), row.barAfter) << row.name;
  }
}

TEST_F(PlayLoopTest, SeekNeedsAPositionAboveZero) {
  struct Row {
    const char* name;
    bool frozenAtZero;
    std::uint64_t when;
  };
  const Row rows[] = {{"before the first idle pass", false, 0}, {"position reads 0", true, 500}};
  for (const Row& row : rows) {
    scripted::Reset();
    ASSERT_TRUE(BuildMainWindow());
    scripted::AddTrack(kTrack, 200000);
    if (row.frozenAtZero) scripted::FreezePosition(kTrack, 0);
    scripted::PostEventAt(row.when, Gadget(SeekBar));
    OnDelivery(platform::GadgetEvent, SeekBar, [] { scripted::SetStateAsUser(SeekBar, 700); });
    scripted::PostEventAt(1000, Gadget(SkipButton));
    Play();
    for (const std::u16string& command : scripted::MciCommands()) {
      EXPECT_NE(command.rfind(u"Seek", 0), 0u) << row.name;
    }
    EXPECT_NE(scripted::StateHistory(SeekBar).back(), 700)
        << row.name << ": the thumb springs back";
  }
}

TEST_F(PlayLoopTest, ThumbAtTheEndSeeksIntoTheLastHundredthAndEndsTheTrack) {
  scripted::AddTrack(kTrack, 200000);
  scripted::PostEventAt(1000, Gadget(SeekBar));
  OnDelivery(platform::GadgetEvent, SeekBar, [] { scripted::SetStateAsUser(SeekBar, 995); });
  Outcome outcome = Play();
  EXPECT_TRUE(outcome.returned);
  EXPECT_EQ(scripted::Now(), 1050u) << "the next idle pass ends it";
  std::vector<std::u16string> commands = CommandsAfterOpen();
  EXPECT_EQ(commands[3], u"Seek MP3_1 to 199000");
  EXPECT_EQ(commands.back(), u"close MP3_1");
}

TEST_F(PlayLoopTest, SeekWhilePausedLeavesTheTrackPlayingAndTheButtonSaysPause) {
  scripted::AddTrack(kTrack, 200000);
  scripted::PostEventAt(1000, Gadget(PauseButton));
  scripted::PostEventAt(2000, Gadget(SeekBar));
  OnDelivery(platform::GadgetEvent, SeekBar, [] { scripted::SetStateAsUser(SeekBar, 100); });
  scripted::PostEventAt(3000, Gadget(PauseButton));
  scripted::PostEventAt(4000, Gadget(SkipButton));
  Play();
  std::vector<std::u16string> commands = CommandsAfterOpen();
  std::vector<std::u16string> expected = {commands[0],    u"play MP3_1",          u"pause MP3_1",
                                          u"stop MP3_1",  u"Seek MP3_1 to 20000", u"play MP3_1",
                                          u"pause MP3_1", u"stop MP3_1",          u"close MP3_1"};
  EXPECT_EQ(commands, expected) << "the click after the seek pauses the playing track";
  EXPECT_EQ(scripted::TextHistory(PauseButton),
            (std::vector<std::u16string>{u"Pause", u"Resume", u"Pause", u"Resume"}));
  // Played 20,000 -> 21,000 after the seek, paused since.
  EXPECT_EQ(platform::GadgetText(ElapsedText), u"00:00:21");
}

TEST_F(PlayLoopTest, LinksShowTheFileAndOpenTheSite) {
  scripted::AddTrack(kTrack, 200000);
  scripted::PostEventAt(1000, Gadget(TrackText));
  scripted::PostEventAt(1000, Gadget(SiteLink));
  scripted::PostEventAt(1000, Gadget(VersionText));
  scripted::PostEventAt(1000, Gadget(ElapsedText));
  scripted::PostEventAt(2000, Gadget(SkipButton));
  Play();
  ASSERT_EQ(scripted::ShellCalls().size(), 2u);
  EXPECT_EQ(scripted::ShellCalls()[0].kind, scripted::ShellCall::ShowFile);
  EXPECT_EQ(scripted::ShellCalls()[0].target, kTrack);
  EXPECT_EQ(scripted::ShellCalls()[0].workingFolder, u"/music/");
  EXPECT_EQ(scripted::ShellCalls()[1].kind, scripted::ShellCall::OpenAddress);
  EXPECT_EQ(scripted::ShellCalls()[1].target, SiteAddress);
}

TEST_F(PlayLoopTest, ConfigurationWindowHoldsTheLoopUntilItCloses) {
  scripted::AddTrack(kTrack, 10000);
  scripted::PostEventAt(1000, Gadget(ConfigButton));
  // Meant for the main window while the dialog is open: taken and dropped there.
  scripted::PostEventAt(5000, Gadget(QuitButton));
  scripted::PostEventAt(20000, Gadget(CancelButton));
  int sleepsBefore = 0;
  OnDelivery(platform::GadgetEvent, ConfigButton, [&] { sleepsBefore = scripted::SleepCount(); });
  Outcome outcome = Play();
  EXPECT_TRUE(outcome.returned) << "Quit went to the dialog, not to the loop";
  const scripted::WindowRecord* dialog = scripted::FindWindow(ConfigWindowNumber);
  ASSERT_NE(dialog, nullptr);
  EXPECT_FALSE(dialog->open);
  // The track's end (9,900 ms) passed unnoticed; the first idle pass after the
  // dialog closed found it.
  EXPECT_EQ(scripted::SleepCount(), sleepsBefore + 1);
  EXPECT_EQ(scripted::Now(), 20050u);
}

// The virtual time of the last stop (the one that ended the track), or 0 when none was sent.
std::uint64_t StopTime() {
  std::uint64_t time = 0;
  for (const scripted::MciCall& call : scripted::MciLog()) {
    if (call.command == u"stop MP3_1") time = call.time;
  }
  return time;
}

// A device that stops short of its length reads "stopped" (and under Wine position 0):
// the track ends there, with one line naming it, where it stopped and its length.
TEST_F(PlayLoopTest, ADeviceThatStopsShortEndsTheTrack) {
  struct Row {
    const char* what;
    std::int32_t stopsAt;
    bool sounded;  // what PlayLoop answers: false counts as a file that would not open
    std::u16string line;
  };
  const Row rows[] = {
      {"cut after 3 s", 3020, true, u"/music/Album/My Song.mp3 stopped at 00:00:03 of 00:00:19"},
      {"nothing to play", 0, false, u"/music/Album/My Song.mp3 stopped at 00:00:00 of 00:00:19"},
  };
  for (const Row& row : rows) {
    scripted::Reset();
    ASSERT_TRUE(BuildMainWindow());
    scripted::AddTrack(kTrack, 19000);
    scripted::StopShortAt(kTrack, row.stopsAt);
    Outcome outcome = Play();
    ASSERT_TRUE(outcome.returned) << row.what;
    EXPECT_EQ(outcome.opened, row.sounded) << row.what;
    EXPECT_EQ(scripted::ProblemLines(), std::vector<std::u16string>{row.line}) << row.what;
    // Taken at its word a second after the start, then at the first pass it stands still.
    EXPECT_GE(StopTime(), std::max<std::uint64_t>(row.stopsAt, 1000)) << row.what;
    EXPECT_LE(StopTime(), std::max<std::uint64_t>(row.stopsAt, 1000) + 100) << row.what;
    EXPECT_EQ(CommandsAfterOpen().back(), u"close MP3_1") << row.what;
    EXPECT_EQ(platform::GadgetText(TrackText), u"") << row.what;
  }
}

// A device that reaches its end between the position and the mode read is a track that
// ended, not one that stopped short.
TEST_F(PlayLoopTest, ADeviceThatStopsAtItsEndEndsTheTrackWithoutALine) {
  scripted::AddTrack(kTrack, 30000);
  scripted::FreezePosition(kTrack, 29600);  // short of the last hundredth, as a decoder's
  scripted::PostEventAt(5000, Gadget(VersionText));
  scripted::OnEventDelivered([](const scripted::Event&) {
    scripted::QueueStatusReply(u"29600");    // the position, still short
    scripted::QueueStatusReply(u"stopped");  // the mode, at the end meanwhile
    scripted::QueueStatusReply(u"30000");    // the position read again
  });
  Outcome outcome = Play();
  EXPECT_TRUE(outcome.opened);
  EXPECT_TRUE(scripted::ProblemLines().empty()) << Narrow(scripted::ProblemLines().front());
}

// A device that says nothing and stands still is left after 10 s without progress, and
// not before; time paused, or before a seek or the configuration window, does not count,
// and a position that creeps forward is never cut.
TEST_F(PlayLoopTest, APositionThatStandsStillFor10sEndsTheTrack) {
  struct Row {
    const char* what;
    std::function<void()> script;
    std::uint64_t earliest;  // the stop comes at or after this time
    std::uint64_t latest;    // and before this
  };
  const Row rows[] = {
      {"standing from the start", [] {}, 10000, 10100},
      {"paused from 5 s to 30 s",
       [] {
         scripted::PostEventAt(5000, Gadget(PauseButton));
         scripted::PostEventAt(30000, Gadget(PauseButton));
       },
       40000, 40100},
      {"a seek at 8 s",
       [] {
         scripted::PostEventAt(8000, Gadget(SeekBar));
         OnDelivery(platform::GadgetEvent, SeekBar, [] { scripted::SetStateAsUser(SeekBar, 500); });
       },
       18000, 18100},
      {"the configuration window from 2 s to 25 s",
       [] {
         scripted::PostEventAt(2000, Gadget(ConfigButton));
         scripted::PostEventAt(25000, Gadget(CancelButton));
       },
       35000, 35100},
      {"creeping forward a millisecond every 9 s until 60 s",
       [] {
         for (std::uint64_t at = 9000; at <= 60000; at += 9000)
           scripted::PostEventAt(at, Gadget(VersionText));
         scripted::OnEventDelivered([](const scripted::Event& event) {
           if (event.gadget == VersionText)
             scripted::FreezePosition(kTrack,
                                      1000 + static_cast<std::int32_t>(scripted::Now() / 9000));
         });
       },
       64000, 64100},
  };
  for (const Row& row : rows) {
    scripted::Reset();
    ASSERT_TRUE(BuildMainWindow());
    scripted::AddTrack(kTrack, 200000);
    scripted::FreezePosition(kTrack, 1000);
    row.script();
    Outcome outcome = Play();
    ASSERT_TRUE(outcome.returned) << row.what;
    EXPECT_GE(StopTime(), row.earliest) << row.what;
    EXPECT_LT(StopTime(), row.latest) << row.what;
    EXPECT_EQ(scripted::ProblemLines(),
              std::vector<std::u16string>{u"/music/Album/My Song.mp3 made no progress for 10 s"})
        << row.what;
  }
}

// A track that plays to its end, or is paused for long, leaves no line.
TEST_F(PlayLoopTest, AHealthyTrackIsNeverTakenForAStalledOne) {
  scripted::AddTrack(kTrack, 30000);
  scripted::PostEventAt(1000, Gadget(PauseButton));
  scripted::PostEventAt(100000, Gadget(PauseButton));
  Outcome outcome = Play();
  EXPECT_TRUE(outcome.opened);
  EXPECT_TRUE(scripted::ProblemLines().empty());
  EXPECT_GE(StopTime(), 128700u) << "played to its 99th hundredth";
}

// An open that does not return is given up after 10 s and counts as a file that would
// not open; meanwhile the window answers, and Quit ends the program at once.
TEST_F(PlayLoopTest, AnOpenThatDoesNotReturnIsGivenUpAndTheWindowAnswersMeanwhile) {
  struct Row {
    const char* what;
    std::optional<std::uint64_t> returnsAfter;  // nullopt: never
    std::function<void()> user;
    bool opened;
    std::optional<int> exitCode;
    std::uint64_t endsBy;  // the virtual time by which PlayLoop returned or the program ended
  };
  const Row rows[] = {
      {"never returns", std::nullopt, [] {}, false, std::nullopt, 10100},
      {"returns after 3 s", 3000, [] { scripted::PostEventAt(5000, Gadget(SkipButton)); }, true,
       std::nullopt, 5100},
      {"Quit while it hangs", std::nullopt, [] { scripted::PostEventAt(1000, Gadget(QuitButton)); },
       false, 0, 1100},
      {"the close box while it hangs", std::nullopt,
       [] { scripted::PostEventAt(1000, scripted::Close()); }, false, 0, 1100},
      // The user moved on: no failed pick, and no line.
      {"Skip while it hangs", std::nullopt, [] { scripted::PostEventAt(1000, Gadget(SkipButton)); },
       true, std::nullopt, 1100},
      {"the desktop's Next while it hangs", std::nullopt,
       [] { scripted::PostEventAt(1000, scripted::Media(platform::MediaCommand::Next)); }, true,
       std::nullopt, 1100},
      {"Pause while it hangs does nothing", std::nullopt,
       [] { scripted::PostEventAt(1000, Gadget(PauseButton)); }, false, std::nullopt, 10100},
  };
  for (const Row& row : rows) {
    scripted::Reset();
    ASSERT_TRUE(BuildMainWindow());
    scripted::AddTrack(kTrack, 200000);
    scripted::HangOpen(kTrack, row.returnsAfter);
    scripted::PostEventAt(500, scripted::Minimize());  // answered while the open hangs
    row.user();
    Outcome outcome = Play();
    EXPECT_EQ(outcome.exitCode, row.exitCode) << row.what;
    EXPECT_EQ(outcome.returned, !row.exitCode.has_value()) << row.what;
    if (outcome.returned) {
      EXPECT_EQ(outcome.opened, row.opened) << row.what;
    }
    EXPECT_LT(scripted::Now(), row.endsBy) << row.what;
    EXPECT_EQ(scripted::TrayAddCount(), 1) << row.what << ": hidden to the tray meanwhile";
    const bool givenUp = !row.returnsAfter && !row.exitCode;
    const bool late = givenUp && !row.opened;
    EXPECT_EQ(scripted::AbandonedOpens(), givenUp ? 1 : 0) << row.what;
    EXPECT_EQ(scripted::ProblemLines(),
              late ? std::vector<std::u16string>{u"/music/Album/My Song.mp3 did not open "
                                                 u"within 10 s"}
                   : std::vector<std::u16string>{})
        << row.what;
  }
}

}  // namespace
