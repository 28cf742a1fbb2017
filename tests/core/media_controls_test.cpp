// The desktop's media commands reach the play loop as the buttons' actions, and the
// core tells the desktop what plays.
#include <algorithm>

#include "app/main_window.h"
#include "common/program_state.h"
#include "core_test_support.h"
#include "platform/media_controls.h"
#include "platform/toolkit.h"
#include "playback/play_loop.h"
#include "settings/config_window.h"

namespace {

using platform::MediaCommand;
using scripted::Gadget;
using scripted::Media;
using scripted::MediaReport;

// kLength is the clamp for seeks past the end: the 900,000 ms row expects "Seek MP3_1 to 200000".
constexpr char16_t kTrack[] = u"/music/Album/My Song.mp3";
constexpr std::int32_t kLength = 200000;

// The MCI commands after the open and the first play, status queries left out.
std::vector<std::u16string> CommandsAfterStart() {
  // Status queries are dropped first; the first two remaining commands, the OPEN and the first
  // play, are then skipped. A list shorter than two is returned as it is.
  std::vector<std::u16string> commands;
  for (const std::u16string& command : scripted::MciCommands()) {
    if (command.rfind(u"status ", 0) != 0) commands.push_back(command);
  }
  return commands.size() < 2 ? commands
                             : std::vector<std::u16string>(commands.begin() + 2, commands.end());
}

// This turns a brace list of literals into u16string vectors, so rows can state button texts
// briefly.
std::vector<std::u16string> Texts(std::initializer_list<const char16_t*> texts) {
  return std::vector<std::u16string>(texts.begin(), texts.end());
}

class MediaControlsTest : public CoreTest {
 protected:
  void SetUp() override {
    CoreTest::SetUp();
    // BaseDir is set before BuildMainWindow, and the window must build or the test stops here.
    BaseDir = u"/music/";
    ASSERT_TRUE(BuildMainWindow());
  }
};

TEST_F(MediaControlsTest, CommandsActOnTheOpenTrackAsItsButtonsDo) {
  struct Row {
    const char* name;
    bool pausedFirst;                      // the Pause button was clicked at 1,000 ms
    scripted::Event command;               // at 2,000 ms; Skip follows at 3,000 ms unless it ended
    std::vector<std::u16string> commands;  // after the open and the first play
    std::vector<std::u16string> pauseButton;  // its texts after the track's first "Pause"
    bool endsTrack;
  };
  // These are the five command texts for alias 1, named so that each row reads as a sequence.
  const std::u16string stop = u"stop MP3_1", close = u"close MP3_1", pause = u"pause MP3_1",
                       resume = u"resume MP3_1", play = u"play MP3_1";
  // PlayPause toggles as the button does. Play only resumes a paused track, and Pause only pauses
  // a playing one. Next stops and closes before the Skip at 3,000 ms. SeekTo always stops, seeks
  // and plays, so a paused track plays on and the button reads "Pause" again. Targets round halves
  // to even (12.5 to 12) and clamp to 0 and the length. A seek to the length ends the track early.
  const Row rows[] = {
      {"play/pause playing",
       false,
       Media(MediaCommand::PlayPause),
       {pause, stop, close},
       Texts({u"Resume"}),
       false},
      {"play/pause paused",
       true,
       Media(MediaCommand::PlayPause),
       {pause, resume, stop, close},
       Texts({u"Resume", u"Pause"}),
       false},
      {"play playing", false, Media(MediaCommand::Play), {stop, close}, {}, false},
      {"play paused",
       true,
       Media(MediaCommand::Play),
       {pause, resume, stop, close},
       Texts({u"Resume", u"Pause"}),
       false},
      {"pause playing",
       false,
       Media(MediaCommand::Pause),
       {pause, stop, close},
       Texts({u"Resume"}),
       false},
      {"pause paused",
       true,
       Media(MediaCommand::Pause),
       {pause, stop, close},
       Texts({u"Resume"}),
       false},
      {"next playing", false, Media(MediaCommand::Next), {stop, close}, {}, true},
      {"next paused",
       true,
       Media(MediaCommand::Next),
       {pause, stop, close},
       Texts({u"Resume"}),
       true},
      {"seek playing",
       false,
       Media(MediaCommand::SeekTo, 90000.0),
       {stop, u"Seek MP3_1 to 90000", play, stop, close},
       {},
       false},
      {"seek paused plays on",
       true,
       Media(MediaCommand::SeekTo, 90000.0),
       {pause, stop, u"Seek MP3_1 to 90000", play, stop, close},
       Texts({u"Resume", u"Pause"}),
       false},
      {"seek halves to even",
       false,
       Media(MediaCommand::SeekTo, 12.5),
       {stop, u"Seek MP3_1 to 12", play, stop, close},
       {},
       false},
      {"seek before the start",
       false,
       Media(MediaCommand::SeekTo, -4000.0),
       {stop, u"Seek MP3_1 to 0", play, stop, close},
       {},
       false},
      {"seek past the end ends the track",
       false,
       Media(MediaCommand::SeekTo, 900000.0),
       {stop, u"Seek MP3_1 to 200000", play, stop, close},
       {},
       true},
  };
  for (const Row& row : rows) {
    scripted::Reset();
    // Reset wipes the scripted window too, so it is rebuilt for every row.
    ASSERT_TRUE(BuildMainWindow());
    scripted::AddTrack(kTrack, kLength);
    if (row.pausedFirst) scripted::PostEventAt(1000, Gadget(PauseButton));
    scripted::PostEventAt(2000, row.command);
    // Skip at 3,000 ms ends any track that the command left playing. A track that the command
    // ended has already returned before then.
    scripted::PostEventAt(3000, Gadget(SkipButton));
    bool returned = false;
    // ExitCodeOf captures an exit code if the program ends. Here none is expected, and `returned`
    // proves PlayLoop came back.
    std::optional<int> exit = ExitCodeOf([&] { returned = PlayLoop(kTrack); });
    EXPECT_FALSE(exit) << row.name;
    EXPECT_TRUE(returned) << row.name;
    EXPECT_EQ(CommandsAfterStart(), row.commands) << row.name;
    // The first entry is the "Pause" set when the track starts; the comparison skips it.
    std::vector<std::u16string> texts = scripted::TextHistory(PauseButton);
    ASSERT_FALSE(texts.empty()) << row.name;
    EXPECT_EQ(std::vector<std::u16string>(texts.begin() + 1, texts.end()), row.pauseButton)
        << row.name;
    EXPECT_EQ(scripted::Now() < 3000, row.endsTrack)
        << row.name << ": ended at " << scripted::Now();
    // The desktop heard of every change of the track and of its pause state.
    const std::vector<MediaReport>& reports = scripted::MediaReports();
    // The first report must be the opened track, with its path, its length and the paused flag
    // off. The last report must carry an empty path.
    ASSERT_GE(reports.size(), 2u) << row.name;
    EXPECT_EQ(reports.front().kind, MediaReport::NowPlaying) << row.name;
    EXPECT_EQ(reports.front().path, kTrack) << row.name;
    EXPECT_EQ(reports.front().length, kLength) << row.name;
    EXPECT_FALSE(reports.front().paused) << row.name;
    EXPECT_EQ(reports.back().kind, MediaReport::NowPlaying) << row.name;
    EXPECT_EQ(reports.back().path, u"") << row.name << ": closed at the end";
    bool paused = false;
    // Only the reports between the first and the last are scanned. The paused flag of the last
    // NowPlaying among them must agree with the button, where "Resume" means paused.
    for (std::size_t i = 1; i + 1 < reports.size(); ++i) {
      if (reports[i].kind == MediaReport::NowPlaying) paused = reports[i].paused;
    }
    EXPECT_EQ(paused, texts.back() == u"Resume") << row.name << ": the last state reported";
  }
}

TEST_F(MediaControlsTest, SeekSetsTheThumbAndTellsTheDesktop) {
  scripted::AddTrack(kTrack, 180000);
  scripted::PostEventAt(1000, Media(MediaCommand::SeekTo, 45000.0));
  // Skip comes two 50 ms idle passes after the seek.
  scripted::PostEventAt(1000 + 2 * 50, Gadget(SkipButton));
  PlayLoop(kTrack);
  std::vector<int> bar = scripted::StateHistory(SeekBar);
  // The bar counts thousandths of the length.
  auto seekAt = std::find(bar.begin(), bar.end(), 250);
  ASSERT_NE(seekAt, bar.end()) << "45,000 of 180,000 ms is 250 thousandths";
  std::vector<MediaReport> seeks;
  for (const MediaReport& report : scripted::MediaReports()) {
    if (report.kind == MediaReport::Seeked) seeks.push_back(report);
  }
  ASSERT_EQ(seeks.size(), 1u);
  EXPECT_EQ(seeks[0].position, 45000.0);
  // Idle passes carry on from the target and report where the track is.
  EXPECT_EQ(scripted::LastReportedPosition(), 45000.0 + 50.0);
}

// A drag along the desktop's seek bar sends seeks faster than the loop takes them: the
// ones still waiting together make one seek, to where the drag ended.
TEST_F(MediaControlsTest, SeeksWaitingTogetherMakeOneSeekToTheLast) {
  scripted::AddTrack(kTrack, 180000);
  // These three seeks wait together and become the single "Seek MP3_1 to 90000"; 30,000 and 60,000
  // are never sent.
  for (const double target : {30000.0, 60000.0, 90000.0})
    scripted::PostEventAt(1000, Media(MediaCommand::SeekTo, target));
  // The Pause between them breaks the run of seeks, so the later 120,000 ms seek is sent as a seek
  // of its own.
  scripted::PostEventAt(1000, Media(MediaCommand::Pause));
  scripted::PostEventAt(1000, Media(MediaCommand::SeekTo, 120000.0));
  scripted::PostEventAt(2000, Gadget(SkipButton));
  PlayLoop(kTrack);
  std::vector<std::u16string> seeks;
  for (const std::u16string& command : scripted::MciCommands()) {
    if (command.rfind(u"Seek ", 0) == 0) seeks.push_back(command);
  }
  EXPECT_EQ(seeks, Texts({u"Seek MP3_1 to 90000", u"Seek MP3_1 to 120000"}))
      << "a seek after another command is a seek of its own";
}

TEST_F(MediaControlsTest, BarSeekTellsTheDesktopToo) {
  scripted::AddTrack(kTrack, 200000);
  scripted::PostEventAt(1000, Gadget(SeekBar));
  // When the SeekBar event is delivered, the thumb moves to 500 as a user's drag would. 500
  // thousandths of 200,000 ms is 100,000 ms, the position the last Seeked report must carry.
  scripted::OnEventDelivered([](const scripted::Event& event) {
    if (event.code == platform::GadgetEvent && event.gadget == SeekBar)
      scripted::SetStateAsUser(SeekBar, 500);
  });
  scripted::PostEventAt(2000, Gadget(SkipButton));
  PlayLoop(kTrack);
  bool seeked = false;
  for (const MediaReport& report : scripted::MediaReports()) {
    if (report.kind == MediaReport::Seeked) seeked = report.position == 100000.0;
  }
  EXPECT_TRUE(seeked);
}

TEST_F(MediaControlsTest, PositionIsReportedFromEveryIdlePass) {
  scripted::AddTrack(kTrack, 200000);
  scripted::PostEventAt(5000, Gadget(SkipButton));
  PlayLoop(kTrack);
  // Each idle pass sleeps once and reports the position once. With 50 ms passes, the last one
  // before the Skip at 5,000 ms reads 4,950.
  EXPECT_EQ(scripted::PositionReportCount(), scripted::SleepCount());
  EXPECT_EQ(scripted::LastReportedPosition(), 4950.0);
}

// Quit and Raise need no track; the rest do nothing between picks and are dropped
// with every other main-window event while the configuration window is open.
TEST_F(MediaControlsTest, BetweenPicksAndUnderTheConfigurationWindow) {
  // Between picks, only Quit ends the program (with code 0), and only Raise shows the hidden
  // window.
  struct Row {
    const char* name;
    scripted::Event command;
    bool quitsBetweenPicks;
    bool raisesBetweenPicks;
  };
  const Row rows[] = {
      {"play/pause", Media(MediaCommand::PlayPause), false, false},
      {"play", Media(MediaCommand::Play), false, false},
      {"pause", Media(MediaCommand::Pause), false, false},
      {"next", Media(MediaCommand::Next), false, false},
      {"seek", Media(MediaCommand::SeekTo, 5000.0), false, false},
      {"quit", Media(MediaCommand::Quit), true, false},
      {"raise", Media(MediaCommand::Raise), false, true},
  };
  for (const Row& row : rows) {
    // Between picks, with the window hidden in the tray.
    scripted::Reset();
    ASSERT_TRUE(BuildMainWindow());
    // Minimizing first hides the window to the tray, so Raise shows up as a visible window with
    // the tray icon gone.
    scripted::PostEvent(scripted::Minimize());
    scripted::PostEvent(row.command);
    std::optional<int> exit = ExitCodeOf([] { PassWithoutTrack(false); });
    EXPECT_EQ(exit, row.quitsBetweenPicks ? std::optional<int>(0) : std::nullopt) << row.name;
    // No MCI command, no Pause-button text and no desktop report means the command had no effect.
    EXPECT_TRUE(scripted::MciCommands().empty()) << row.name;
    EXPECT_TRUE(scripted::TextHistory(PauseButton).empty()) << row.name;
    EXPECT_TRUE(scripted::MediaReports().empty()) << row.name;
    if (!row.quitsBetweenPicks) {
      EXPECT_EQ(scripted::FindWindow(MainWindow)->visible, row.raisesBetweenPicks) << row.name;
      EXPECT_EQ(scripted::TrayIconShown(0), !row.raisesBetweenPicks) << row.name;
    }

    // During a track, while the configuration window is open.
    scripted::Reset();
    ASSERT_TRUE(BuildMainWindow());
    scripted::AddTrack(kTrack, kLength);
    // The configuration window is open from 1,000 to 3,000 ms, so the command at 2,000 ms lands
    // while it is open.
    scripted::PostEventAt(500, scripted::Minimize());
    scripted::PostEventAt(1000, Gadget(ConfigButton));
    scripted::PostEventAt(2000, row.command);
    scripted::PostEventAt(3000, Gadget(CancelButton));
    scripted::PostEventAt(4000, Gadget(SkipButton));
    bool returned = false;
    exit = ExitCodeOf([&] { returned = PlayLoop(kTrack); });
    EXPECT_FALSE(exit) << row.name;
    EXPECT_TRUE(returned) << row.name << ": dropped, so Skip ended the track";
    // Only Skip's stop and close follow the start, so even Seek and Pause sent nothing while the
    // dialog was open.
    EXPECT_EQ(CommandsAfterStart(), Texts({u"stop MP3_1", u"close MP3_1"})) << row.name;
    EXPECT_EQ(scripted::TextHistory(PauseButton).size(), 1u) << row.name;
    EXPECT_FALSE(scripted::FindWindow(MainWindow)->visible) << row.name << ": still in the tray";
    // The track ends exactly at 4,000 ms, when Skip arrives, and not earlier.
    EXPECT_EQ(scripted::Now(), 4000u) << row.name;
  }
}

TEST_F(MediaControlsTest, QuitAndRaiseDuringATrack) {
  scripted::AddTrack(kTrack, kLength);
  scripted::PostEventAt(500, scripted::Minimize());
  scripted::PostEventAt(1000, Media(MediaCommand::Raise));
  scripted::PostEventAt(2000, Media(MediaCommand::Quit));
  bool raisedBeforeQuit = false;
  // At the moment Quit is delivered, the hook checks that the earlier Raise has already shown the
  // window and removed the tray icon.
  scripted::OnEventDelivered([&](const scripted::Event& event) {
    if (event.command == MediaCommand::Quit && event.code == platform::MediaEvent)
      raisedBeforeQuit = scripted::FindWindow(MainWindow)->visible && !scripted::TrayIconShown(0);
  });
  std::optional<int> exit = ExitCodeOf([] { PlayLoop(kTrack); });
  EXPECT_EQ(exit, 0);
  EXPECT_TRUE(raisedBeforeQuit);
  EXPECT_EQ(CommandsAfterStart(), Texts({u"stop MP3_1", u"close MP3_1"}))
      << "Quit stops and closes the track as the button does";
  // Quit during a track shuts the program down exactly once.
  EXPECT_EQ(scripted::ShutdownCount(), 1);
}

TEST_F(MediaControlsTest, TheProgramTakesTheControlsForItsMainWindowAndGivesThemBack) {
  TempFolder music;
  std::u16string track = music.AddFile("a.mp3");
  scripted::AddTrack(track, 200000);
  // The program is handed the temporary folder that holds the one registered track.
  scripted::QueueFolderAnswer(music.Folder());
  // The value -2 is neither a window number nor the -1 read after release, so the check also
  // proves the hook ran.
  int windowWhenPlaying = -2;
  scripted::OnEventDelivered(
      [&](const scripted::Event&) { windowWhenPlaying = scripted::MediaControlsWindow(); });
  scripted::PostEventAfterOpen(1, Media(MediaCommand::Quit));
  EXPECT_EQ(RunProgram(), 0);
  EXPECT_EQ(windowWhenPlaying, MainWindow);
  EXPECT_EQ(scripted::MediaControlsStarts(), 1);
  EXPECT_EQ(scripted::MediaControlsStops(), 1);
  // After the program ends, one start and one stop have been counted, and no window holds the
  // controls.
  EXPECT_EQ(scripted::MediaControlsWindow(), -1);
}

}  // namespace
