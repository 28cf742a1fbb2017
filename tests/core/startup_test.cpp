// Start-up from the settings file to the endless pick, and every way it ends.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <map>
#include <optional>
#include <set>
#include <thread>

#include "settings/folder_requester.h"
#include "app/main_window.h"
#include "common/program_state.h"
#include "app/random_pick.h"
#include "core_test_support.h"
#include "platform/toolkit.h"
#include "settings/config_window.h"

namespace {

using scripted::Gadget;

constexpr char16_t kIni[] = u"Shufflo.ini";

void StoreSettings(const std::u16string& text) { scripted::SetProfileFile(kIni, text); }

// The paths the program tried to open, in order.
std::vector<std::u16string> OpenedPaths() {
  std::vector<std::u16string> paths;
  for (const std::u16string& command : scripted::MciCommands()) {
    if (command.rfind(u"OPEN \"", 0) != 0) continue;
    std::size_t end = command.find(u'"', 6);
    paths.push_back(command.substr(6, end - 6));
  }
  return paths;
}

// Waits, up to ten seconds, until `condition` holds; whether it did.
template <typename Condition>
bool WaitUntil(Condition condition) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!condition()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

using StartupTest = CoreTest;

TEST_F(StartupTest, WithoutSettingsAsksAtTheMusicFolderAndStoresNothing) {
  TempFolder music;
  std::u16string track = music.AddFile("a.mp3");
  scripted::AddTrack(track, 200000);
  scripted::SetSpecialFolder(13, u"/home/user/Music");
  scripted::QueueFolderAnswer(music.Folder());
  scripted::PostEventAfterOpen(1, Gadget(QuitButton));

  EXPECT_EQ(RunProgram(), 0);

  ASSERT_EQ(scripted::FolderRequests().size(), 1u);
  EXPECT_EQ(scripted::FolderRequests()[0].prompt, u"Select Directory for M4A:MP3:OGG:WMA");
  // One trailing separator comes off so that the chooser selects the folder itself.
  EXPECT_EQ(scripted::FolderRequests()[0].initialFolder, u"/home/user/Music");
  EXPECT_EQ(OpenedPaths(), std::vector<std::u16string>{track});
  EXPECT_EQ(BaseDir, music.Folder());
  EXPECT_FALSE(scripted::ProfileFileExists(kIni)) << "the chosen folder serves this run only";
  EXPECT_TRUE(scripted::StoreJournal().empty());
}

TEST_F(StartupTest, CancelledPromptEndsWithCodeZeroAndNoWindow) {
  struct Row {
    const char* name;
    std::u16string settings;  // "" means no file at all
  };
  const Row rows[] = {
      {"no file", u""},
      {"empty BaseDir line", u"[Config]\r\nBaseDir=\r\nAutoStart=1\r\n"},
  };
  for (const Row& row : rows) {
    scripted::Reset();
    if (!row.settings.empty()) StoreSettings(row.settings);
    // No folder answer queued: the requester is cancelled.
    EXPECT_EQ(RunProgram(), 0) << row.name;
    EXPECT_EQ(scripted::FolderRequests().size(), 1u) << row.name;
    EXPECT_EQ(scripted::FindWindow(MainWindow), nullptr) << row.name;
    EXPECT_TRUE(scripted::MessagesShown().empty()) << row.name;
    EXPECT_TRUE(scripted::StoreJournal().empty()) << row.name;
    EXPECT_EQ(scripted::ShutdownCount(), 1) << row.name;
    EXPECT_EQ(AutoStart, 0) << row.name << ": AutoStart is read only when a folder is stored";
  }
}

TEST_F(StartupTest, NoMusicFilesShowsTheErrorAndClearsOnlyBaseDir) {
  TempFolder music;
  music.AddFile("cover.jpg");
  music.AddFile("notes.txt");
  StoreSettings(u"[Config]\r\nBaseDir=" + music.Folder() + u"\r\nAutoStart=1\r\n");
  std::u16string trackTextDuringMessage;
  scripted::OnMessageShown([&](const scripted::MessageRecord&) {
    trackTextDuringMessage = platform::GadgetText(TrackText);
  });

  EXPECT_EQ(RunProgram(), 0);

  ASSERT_EQ(scripted::MessagesShown().size(), 1u);
  EXPECT_EQ(scripted::MessagesShown()[0].title, u"ERROR");
  EXPECT_EQ(scripted::MessagesShown()[0].text, u"No music files found in path specified!");
  EXPECT_EQ(trackTextDuringMessage, u"Found 0");
  EXPECT_EQ(scripted::ProfileFileText(kIni), u"[Config]\r\nBaseDir=\r\nAutoStart=1\r\n");
  EXPECT_EQ(BaseDir, u"");
  EXPECT_TRUE(scripted::MciLog().empty());
}

// A folder that cannot be listed now may be a drive or share not mounted yet at logon:
// the box is shown all the same, but the setting stays for the next start.
TEST_F(StartupTest, AFolderThatCannotBeListedKeepsItsSetting) {
  TempFolder files;
  const std::u16string notAFolder = files.AddFile("file.mp3");
  const std::u16string rows[] = {u"/nonexistent/shufflo/music/", notAFolder + u"/music/"};
  for (const std::u16string& folder : rows) {
    scripted::Reset();
    const std::u16string settings = u"[Config]\r\nBaseDir=" + folder + u"\r\nAutoStart=1\r\n";
    StoreSettings(settings);
    EXPECT_EQ(RunProgram(), 0) << Narrow(folder);
    ASSERT_EQ(scripted::MessagesShown().size(), 1u) << Narrow(folder);
    EXPECT_EQ(scripted::MessagesShown()[0].text, u"No music files found in path specified!");
    EXPECT_EQ(Narrow(scripted::ProfileFileText(kIni)), Narrow(settings));
    EXPECT_TRUE(scripted::StoreJournal().empty()) << Narrow(folder);
  }
}

TEST_F(StartupTest, AutoStartKeepsTheLowEightBitsOfTheStoredNumber) {
  struct Row {
    std::u16string stored;
    int expected;
  };
  const Row rows[] = {{u"1", 1}, {u"0", 0}, {u"257", 1}, {u"256", 0}, {u"yes", 0}, {u"", 0}};
  for (const Row& row : rows) {
    scripted::Reset();
    TempFolder music;
    scripted::AddTrack(music.AddFile("a.mp3"), 200000);
    StoreSettings(u"[Config]\r\nBaseDir=" + music.Folder() + u"\r\nAutoStart=" + row.stored +
                  u"\r\n");
    scripted::PostEventAfterOpen(1, Gadget(QuitButton));
    EXPECT_EQ(RunProgram(), 0);
    EXPECT_EQ(AutoStart, row.expected) << "AutoStart=" << Narrow(row.stored);
    EXPECT_TRUE(scripted::FolderRequests().empty()) << "a stored folder is not asked for";
  }
}

TEST_F(StartupTest, WindowShowsSearchingThenTheCount) {
  TempFolder music;
  scripted::AddTrack(music.AddFile("a.mp3"), 200000);
  scripted::AddTrack(music.AddFile("sub/b.ogg"), 200000);
  music.AddFile("c.flac");
  StoreSettings(u"[Config]\r\nBaseDir=" + music.Folder() + u"\r\n");
  // The window must be painted, "Searching ..." showing, before the count.
  scripted::PostEventAfterOpen(1, Gadget(QuitButton));
  bool redrawn = false;
  std::u16string shownAtRedraw;
  scripted::OnRedraw([&](int window) {
    if (window != MainWindow || redrawn) return;
    redrawn = true;
    shownAtRedraw = scripted::FindGadget(TrackText)->text;
  });

  EXPECT_EQ(RunProgram(), 0);

  ASSERT_TRUE(redrawn);
  EXPECT_EQ(shownAtRedraw, u"Searching ...");
  EXPECT_EQ(TrackCount, 2);
  const auto& texts = scripted::TextHistory(TrackText);
  ASSERT_GE(texts.size(), 2u);
  EXPECT_EQ(texts[0], u"Found 2");
  EXPECT_EQ(texts[1].rfind(u"Playing ", 0), 0u) << Narrow(texts[1]);
}

// The scan runs on a thread of its own while the main thread only repaints: the user's
// input, queued before or during the scan, is handled once playback has begun.
TEST_F(StartupTest, TheMainThreadOnlyPaintsWhileTheScanRuns) {
  TempFolder music;
  for (int i = 0; i < 30; ++i)
    scripted::AddTrack(music.AddFile("album " + std::to_string(i) + "/t.mp3"), 200000);
  StoreSettings(u"[Config]\r\nBaseDir=" + music.Folder() + u"\r\n");
  scripted::PostEvent(Gadget(QuitButton));
  // The scan starts before the window: its listings are held up until the main thread
  // waits for it, so that it is still going on then.
  std::atomic<bool> painting{false};
  scripted::OnListFolder([&](const std::u16string&) {
    EXPECT_TRUE(WaitUntil([&] { return painting.load(); })) << "the main thread never waited";
  });
  int handedOutDuringScan = -1;
  std::u16string shownDuringScan;
  scripted::OnPaintWait([&] {
    painting = true;
    if (handedOutDuringScan < 0) shownDuringScan = scripted::FindGadget(TrackText)->text;
    handedOutDuringScan =
        std::max(handedOutDuringScan, scripted::PollCount() + scripted::WaitCount());
  });

  EXPECT_EQ(RunProgram(), 0);

  EXPECT_GE(scripted::PaintWaitCount(), 1);
  EXPECT_EQ(handedOutDuringScan, 0) << "events were asked for while the scan ran";
  EXPECT_EQ(shownDuringScan, u"Searching ...");
  EXPECT_EQ(TrackCount, 30);
  EXPECT_EQ(OpenedPaths().size(), 1u) << "Quit, queued before the scan, ends the first track";
}

// A stored folder is listed while the toolkit starts and the window is built, which on
// a share or a cold disk is most of the wait for the first track.
TEST_F(StartupTest, AStoredFolderIsListedWhileTheWindowIsBuilt) {
  TempFolder music;
  scripted::AddTrack(music.AddFile("a.mp3"), 200000);
  StoreSettings(u"[Config]\r\nBaseDir=" + music.Folder() + u"\r\n");
  scripted::PostEventAfterOpen(1, Gadget(QuitButton));
  std::atomic<bool> listing{false};
  scripted::OnListFolder([&](const std::u16string&) { listing = true; });
  std::optional<bool> listedBeforeRedraw;
  scripted::OnRedraw([&](int window) {
    if (window != MainWindow || listedBeforeRedraw) return;
    listedBeforeRedraw = WaitUntil([&] { return listing.load(); });
  });

  EXPECT_EQ(RunProgram(), 0);

  ASSERT_TRUE(listedBeforeRedraw.has_value());
  EXPECT_TRUE(*listedBeforeRedraw) << "nothing was listed before the window was first drawn";
  EXPECT_EQ(TrackCount, 1);
}

// A toolkit that does not start or a main window that does not open ends the program
// there, as the window's failure always has: nothing asked, shown, played or stored.
TEST_F(StartupTest, AToolkitOrWindowThatCannotStartEndsSilently) {
  for (const bool toolkit : {true, false}) {
    SCOPED_TRACE(toolkit ? "the toolkit" : "the main window");
    scripted::Reset();
    TempFolder music;
    scripted::AddTrack(music.AddFile("a.mp3"), 200000);
    // Without a folder stored the toolkit's failure would otherwise reach the prompt.
    if (!toolkit) StoreSettings(u"[Config]\r\nBaseDir=" + music.Folder() + u"\r\n");
    if (toolkit) {
      scripted::QueueFolderAnswer(music.Folder());
      scripted::FailToolkitStart();
    } else {
      scripted::FailOpenWindow(MainWindow);
    }
    scripted::PostEventAfterOpen(1, Gadget(QuitButton));  // ends a run that went on
    EXPECT_EQ(RunProgram(), 0);
    EXPECT_TRUE(scripted::FolderRequests().empty());
    EXPECT_TRUE(scripted::MessagesShown().empty());
    EXPECT_TRUE(scripted::MciLog().empty());
    EXPECT_TRUE(scripted::StoreJournal().empty());
  }
}

TEST_F(StartupTest, SingleFileIsPlayedAgainAndAgain) {
  TempFolder music;
  std::u16string track = music.AddFile("only.wma");
  scripted::AddTrack(track, 0);  // ends at its first idle pass
  StoreSettings(u"[Config]\r\nBaseDir=" + music.Folder() + u"\r\n");
  scripted::PostEventAfterOpen(5, Gadget(QuitButton));
  EXPECT_EQ(RunProgram(), 0);
  EXPECT_EQ(OpenedPaths(), std::vector<std::u16string>(5, track));
}

TEST_F(StartupTest, EndProgramShutsTheToolkitDownThenExitsWithZero) {
  platform::InitToolkit();
  EXPECT_EQ(ExitCodeOf([] { EndProgram(); }), 0);
  EXPECT_EQ(scripted::ShutdownCount(), 1);
  EXPECT_FALSE(scripted::ToolkitInitialised());
}

TEST_F(StartupTest, SpecialFolderPathEndsInOneSeparator) {
  struct Row {
    std::u16string system;
    std::u16string expected;
  };
  const Row rows[] = {{u"", u""},
                      {u"/home/user/Music", u"/home/user/Music/"},
                      {u"/home/user/Music/", u"/home/user/Music/"}};
  for (const Row& row : rows) {
    scripted::Reset();
    if (!row.system.empty()) scripted::SetSpecialFolder(13, row.system);
    EXPECT_EQ(SpecialFolderPath(13), row.expected)
        << "system gives \"" << Narrow(row.system) << '"';
  }
}

TEST_F(StartupTest, FolderRequesterTrimsTheStartAndEndsTheAnswerInASeparator) {
  struct Row {
    std::u16string initial;
    std::u16string expectedInitial;
    std::optional<std::u16string> answer;  // nullopt: cancelled
    std::u16string expected;
  };
  const Row rows[] = {
      {u"/home/user/Music/", u"/home/user/Music", u"/srv/music", u"/srv/music/"},
      {u"/home/user/Music", u"/home/user/Music", u"/srv/music/", u"/srv/music/"},
      {u"/", u"/", u"/", u"/"},
      {u"C:/", u"C:/", u"D:/Music", u"D:/Music/"},
      {u"", u"", std::nullopt, u""},
  };
  for (const Row& row : rows) {
    scripted::Reset();
    if (row.answer) scripted::QueueFolderAnswer(*row.answer);
    EXPECT_EQ(FolderRequester(u"prompt", row.initial), row.expected) << Narrow(row.initial);
    ASSERT_EQ(scripted::FolderRequests().size(), 1u);
    EXPECT_EQ(scripted::FolderRequests()[0].initialFolder, row.expectedInitial)
        << Narrow(row.initial);
  }
}

// ---------------------------------------------------------------- the random pick

TEST_F(StartupTest, RandomIsUniformOverItsRange) {
  struct Row {
    std::int32_t max;
    int draws;
  };
  for (const Row& row : {Row{1, 20000}, Row{9, 50000}}) {
    scripted::Reset();
    std::vector<int> counts(static_cast<std::size_t>(row.max) + 1, 0);
    for (int i = 0; i < row.draws; ++i) {
      std::int32_t value = Random(row.max);
      ASSERT_GE(value, 0);
      ASSERT_LE(value, row.max);
      ++counts[static_cast<std::size_t>(value)];
    }
    // Chi-square against the uniform distribution; the limits are the 99.9 % points
    // for 1 and 9 degrees of freedom.
    double expected = static_cast<double>(row.draws) / static_cast<double>(counts.size());
    double chi = 0;
    for (int count : counts) chi += (count - expected) * (count - expected) / expected;
    double limit = row.max == 1 ? 10.83 : 27.88;
    EXPECT_LT(chi, limit) << "Random(" << row.max << ") over " << row.draws << " draws";
  }
}

TEST_F(StartupTest, RandomCoversTheEdgesOfTheRange) {
  for (int i = 0; i < 100; ++i) EXPECT_EQ(Random(0), 0);
  std::set<std::int32_t> seen;
  for (int i = 0; i < 2000; ++i) seen.insert(Random(2));
  EXPECT_EQ(seen, (std::set<std::int32_t>{0, 1, 2}));
  for (int i = 0; i < 1000; ++i) {
    std::int32_t value = Random(std::numeric_limits<std::int32_t>::max());
    ASSERT_GE(value, 0) << "the range must be formed without overflow";
  }
  EXPECT_EQ(Random(-1), 0);
}

TEST_F(StartupTest, RandomIsSeededOnceFromThePlatform) {
  auto draw = [](std::uint32_t seed) {
    scripted::Reset();
    scripted::SetRandomSeed(seed);
    std::vector<std::int32_t> values;
    for (int i = 0; i < 32; ++i) values.push_back(Random(1000000));
    EXPECT_EQ(scripted::RandomSeedCalls(), 1);
    return values;
  };
  EXPECT_EQ(draw(7), draw(7));
  EXPECT_NE(draw(7), draw(8)) << "each run's seed must give its own sequence";
}

TEST_F(StartupTest, BothOfTwoFilesComeUpAndMayFollowThemselves) {
  TempFolder music;
  std::u16string a = music.AddFile("a.mp3");
  std::u16string b = music.AddFile("b.mp3");
  scripted::AddTrack(a, 0);
  scripted::AddTrack(b, 0);
  StoreSettings(u"[Config]\r\nBaseDir=" + music.Folder() + u"\r\n");
  scripted::PostEventAfterOpen(400, Gadget(QuitButton));
  EXPECT_EQ(RunProgram(), 0);
  std::vector<std::u16string> paths = OpenedPaths();
  ASSERT_EQ(paths.size(), 400u);
  std::map<std::u16string, int> counts;
  int repeats = 0;
  for (std::size_t i = 0; i < paths.size(); ++i) {
    ++counts[paths[i]];
    if (i > 0 && paths[i] == paths[i - 1]) ++repeats;
  }
  // 400 fair draws: each side within 5 standard deviations (10) of 200.
  EXPECT_NEAR(counts[a], 200, 50);
  EXPECT_NEAR(counts[b], 200, 50);
  EXPECT_GT(repeats, 0) << "the pick keeps no memory of the last one";
}

// ---------------------------------------------------------------- files that will not open

// Opens in the order made, with the virtual time of each and whether it succeeded.
std::vector<const scripted::MciCall*> Opens() {
  std::vector<const scripted::MciCall*> opens;
  for (const scripted::MciCall& call : scripted::MciLog()) {
    if (call.command.rfind(u"OPEN ", 0) == 0) opens.push_back(&call);
  }
  return opens;
}

class FailingOpenTest : public CoreTest {
 protected:
  void SetUp() override {
    CoreTest::SetUp();
    for (const char* name : {"a.mp3", "b.mp3", "c.mp3"}) {
      paths_.push_back(music_.AddFile(name));
      scripted::AddUnopenableTrack(paths_.back());
    }
    StoreSettings(u"[Config]\r\nBaseDir=" + music_.Folder() + u"\r\n");
  }

  TempFolder music_;
  std::vector<std::u16string> paths_;
};

TEST_F(FailingOpenTest, CloseAndQuitStillEndTheProgram) {
  for (int button : {-1, QuitButton}) {
    scripted::Reset();
    for (const std::u16string& path : paths_) scripted::AddUnopenableTrack(path);
    StoreSettings(u"[Config]\r\nBaseDir=" + music_.Folder() + u"\r\n");
    scripted::PostEventAfterOpen(2, button < 0 ? scripted::Close() : Gadget(button));
    EXPECT_EQ(RunProgram(), 0) << (button < 0 ? "close box" : "Quit");
    EXPECT_EQ(scripted::MciOpenCount(), 2) << "the event is handled right after the failed pick";
    // Nothing was open, so nothing is stopped or closed.
    for (const std::u16string& command : scripted::MciCommands()) {
      EXPECT_EQ(command.rfind(u"OPEN ", 0), 0u) << Narrow(command);
    }
  }
}

TEST_F(FailingOpenTest, TrayAndMinimizeWorkBetweenPicks) {
  scripted::PostEventAfterOpen(1, scripted::Minimize());
  bool hiddenWithIcon = false;
  scripted::PostEventAfterOpen(2, Gadget(VersionText));  // a probe: nothing reacts to it
  scripted::PostEventAfterOpen(3, scripted::Tray());
  scripted::PostEventAfterOpen(4, scripted::Close());
  scripted::OnEventDelivered([&](const scripted::Event& event) {
    if (event.code == platform::GadgetEvent && event.gadget == VersionText) {
      hiddenWithIcon = !scripted::FindWindow(MainWindow)->visible && scripted::TrayIconShown(0);
    }
  });
  EXPECT_EQ(RunProgram(), 0);
  EXPECT_TRUE(hiddenWithIcon);
  EXPECT_TRUE(scripted::FindWindow(MainWindow) != nullptr);
  EXPECT_FALSE(scripted::TrayIconShown(0));
}

// Between picks the window answers every gadget that needs no track as it does
// during play, and the gadgets that act on a track do nothing: above all, the track
// name must not show the file that has just failed to open.
TEST_F(FailingOpenTest, GadgetsBetweenPicksActAsDuringPlayOrNotAtAll) {
  struct Row {
    int gadget;
    const char* name;
    std::vector<scripted::ShellCall::Kind> shellCalls;
    bool configurationOpened;
  };
  const Row rows[] = {
      {ConfigButton, "ConfigButton", {}, true},
      {SiteLink, "SiteLink", {scripted::ShellCall::OpenAddress}, false},
      {TrackText, "TrackText", {}, false},
      {SkipButton, "SkipButton", {}, false},
      {PauseButton, "PauseButton", {}, false},
      {SeekBar, "SeekBar", {}, false},
  };
  for (const Row& row : rows) {
    scripted::Reset();
    for (const std::u16string& path : paths_) scripted::AddUnopenableTrack(path);
    StoreSettings(u"[Config]\r\nBaseDir=" + music_.Folder() + u"\r\n");
    scripted::PostEventAfterOpen(1, Gadget(row.gadget));
    scripted::PostEventAfterOpen(2, scripted::Close());
    // What the window showed when the click came, to see that it changed nothing.
    std::size_t texts = 0;
    std::size_t states = 0;
    scripted::OnEventDelivered([&](const scripted::Event& event) {
      if (event.code != platform::GadgetEvent || event.gadget != row.gadget) return;
      texts = scripted::TextHistory(TrackText).size() + scripted::TextHistory(PauseButton).size();
      states = scripted::StateHistory(SeekBar).size();
      // The user closes the configuration window again.
      if (event.gadget == ConfigButton) scripted::PostEvent(Gadget(CancelButton));
    });
    EXPECT_EQ(RunProgram(), 0) << row.name;
    EXPECT_EQ(scripted::MciOpenCount(), 2) << row.name << ": the next pick follows";
    for (const std::u16string& command : scripted::MciCommands()) {
      EXPECT_EQ(command.rfind(u"OPEN ", 0), 0u) << row.name << ": " << Narrow(command);
    }
    std::vector<scripted::ShellCall::Kind> shellCalls;
    for (const scripted::ShellCall& call : scripted::ShellCalls()) shellCalls.push_back(call.kind);
    EXPECT_EQ(shellCalls, row.shellCalls) << row.name;
    if (!row.shellCalls.empty()) {
      EXPECT_EQ(scripted::ShellCalls()[0].target, SiteAddress);
    }
    const scripted::WindowRecord* dialog = scripted::FindWindow(ConfigWindowNumber);
    EXPECT_EQ(dialog != nullptr && dialog->openings == 1, row.configurationOpened) << row.name;
    if (dialog != nullptr) {
      EXPECT_FALSE(dialog->open) << row.name;
    }
    EXPECT_EQ(scripted::TextHistory(TrackText).size() + scripted::TextHistory(PauseButton).size(),
              texts)
        << row.name << ": a text changed";
    EXPECT_EQ(scripted::StateHistory(SeekBar).size(), states) << row.name << ": the bar moved";
  }
}

TEST_F(FailingOpenTest, OnceEveryFileHasFailedPicksWaitLongerEachTime) {
  scripted::PostEventAfterOpen(60, scripted::Close());
  EXPECT_EQ(RunProgram(), 0);
  // Find the open at which the last of the three files failed for the first time.
  std::set<std::u16string> failed;
  std::size_t allFailedAt = 0;
  std::vector<std::uint64_t> times;
  for (const scripted::MciCall& call : scripted::MciLog()) {
    if (call.command.rfind(u"OPEN ", 0) != 0) continue;
    failed.insert(call.command);
    times.push_back(call.time);
    if (failed.size() == 3 && allFailedAt == 0) allFailedAt = times.size();
  }
  ASSERT_EQ(times.size(), 60u);
  ASSERT_GT(allFailedAt, 0u);
  ASSERT_LT(allFailedAt, 30u) << "a fair pick meets all three files within 30 draws";
  for (std::size_t i = 1; i < allFailedAt; ++i) {
    EXPECT_EQ(times[i], times[i - 1]) << "open " << i + 1 << ": not every file has failed yet";
  }
  // Then each pick waits, half a second at first and twice as long each time, up to
  // sixteen seconds.
  std::uint64_t wait = 500;
  for (std::size_t i = allFailedAt; i < times.size(); ++i) {
    EXPECT_EQ(times[i] - times[i - 1], wait) << "open " << i + 1;
    wait = std::min<std::uint64_t>(2 * wait, 16000);
  }
}

TEST_F(FailingOpenTest, AFileThatOpensAgainRestoresTheFullPace) {
  // After the slow-down has set in, file a becomes playable (a drive comes back).
  // Once it has played, a failing pick must be followed at once by the next one.
  scripted::PostEventAfterOpen(20, Gadget(VersionText));
  scripted::PostEventAfterOpen(80, scripted::Close());
  scripted::OnEventDelivered([&](const scripted::Event& event) {
    if (event.code == platform::GadgetEvent && event.gadget == VersionText) {
      scripted::AddTrack(paths_[0], 0);
    }
  });
  EXPECT_EQ(RunProgram(), 0);
  const std::vector<const scripted::MciCall*> opens = Opens();
  ASSERT_EQ(opens.size(), 80u);
  ASSERT_GE(opens[19]->time - opens[18]->time, 500u) << "slowed down before a came back";
  std::size_t played = 0;
  while (played < opens.size() && opens[played]->result != 0) ++played;
  ASSERT_LT(played, opens.size()) << "file a was picked after it became playable";
  std::size_t failedAfter = played + 1;
  while (failedAfter < opens.size() && opens[failedAfter]->result == 0) ++failedAfter;
  ASSERT_LT(failedAfter + 1, opens.size()) << "b or c was picked again afterwards";
  EXPECT_EQ(opens[failedAfter + 1]->time, opens[failedAfter]->time)
      << "open " << failedAfter + 2 << " waited although a file had just played";
}

TEST_F(CoreTest, OneGoodFileAmongElevenBadIsFoundAtFullPaceEveryTime) {
  TempFolder music;
  scripted::AddTrack(music.AddFile("good.mp3"), 1000);
  for (int i = 0; i < 11; ++i)
    scripted::AddUnopenableTrack(music.AddFile("bad " + std::to_string(i) + ".mp3"));
  StoreSettings(u"[Config]\r\nBaseDir=" + music.Folder() + u"\r\n");
  scripted::PostEventAfterOpen(600, scripted::Close());
  EXPECT_EQ(RunProgram(), 0);
  const std::vector<const scripted::MciCall*> opens = Opens();
  ASSERT_EQ(opens.size(), 600u);
  int plays = 0;
  for (std::size_t i = 0; i + 1 < opens.size(); ++i) {
    if (opens[i]->result == 0) {
      ++plays;
    } else {
      ASSERT_EQ(opens[i + 1]->time, opens[i]->time)
          << "open " << i + 2 << " waited after a failed one";
    }
  }
  EXPECT_GE(plays, 30) << "about one pick in twelve is the good file";
}

TEST_F(CoreTest, ALongListOfBadFilesSlowsDownAfter256FailuresInARow) {
  TempFolder music;
  for (int i = 0; i < 1000; ++i)
    scripted::AddUnopenableTrack(music.AddFile(std::to_string(i) + ".mp3"));
  StoreSettings(u"[Config]\r\nBaseDir=" + music.Folder() + u"\r\n");
  scripted::PostEventAfterOpen(259, scripted::Close());
  EXPECT_EQ(RunProgram(), 0);
  const std::vector<const scripted::MciCall*> opens = Opens();
  ASSERT_EQ(opens.size(), 259u);
  EXPECT_EQ(opens[255]->time, opens[0]->time) << "the first 256 picks follow each other at once";
  EXPECT_EQ(opens[256]->time - opens[255]->time, 500u);
  EXPECT_EQ(opens[257]->time - opens[256]->time, 1000u);
}

}  // namespace
