// Minimizing hides the main window to the tray icon; a click on the icon brings it back.
#include "app/main_window.h"
#include "core_test_support.h"
#include "platform/toolkit.h"
#include "playback/play_loop.h"
#include "playback/tray_icon.h"

namespace {

using scripted::Gadget;

constexpr char16_t kTrack[] = u"/music/a.mp3";

class TrayIconTest : public CoreTest {
 protected:
  void SetUp() override {
    CoreTest::SetUp();
    ASSERT_TRUE(BuildMainWindow());
    scripted::AddTrack(kTrack, 200000);
  }

  static const scripted::WindowRecord& Window() { return *scripted::FindWindow(MainWindow); }

  // What the user sees at the moment the (ignored) VersionText probe arrives.
  struct Seen {
    bool visible = true;
    bool icon = false;
    std::u16string elapsed;
  };
  static void ProbeAt(std::uint64_t time, Seen* seen) {
    scripted::PostEventAt(time, Gadget(VersionText));
    scripted::OnEventDelivered([seen](const scripted::Event& event) {
      if (event.code == platform::GadgetEvent && event.gadget == VersionText) {
        *seen = {Window().visible, scripted::TrayIconShown(0), platform::GadgetText(ElapsedText)};
      }
    });
  }
};

TEST_F(TrayIconTest, HideAndRestoreTradeTheWindowForTheIcon) {
  scripted::PostEvent(scripted::Minimize());
  ASSERT_EQ(platform::PollEvent(), platform::MinimizeEvent);  // the window system minimized it

  HideToTray();
  EXPECT_FALSE(Window().visible);
  EXPECT_TRUE(Window().minimized) << "hidden, it stays minimized";
  EXPECT_TRUE(scripted::TrayIconShown(0));
  EXPECT_EQ(scripted::TrayIconOwner(0), MainWindow);
  EXPECT_EQ(scripted::TrayTooltip(0), u"Restore Tunemixer");

  int redraws = Window().redraws;
  RestoreFromTray();
  EXPECT_TRUE(Window().visible);
  EXPECT_FALSE(Window().minimized);
  EXPECT_EQ(Window().redraws, redraws + 1);
  EXPECT_FALSE(scripted::TrayIconShown(0));

  // A double-click's second TrayEvent: shown, normal, repainted, no icon to remove.
  RestoreFromTray();
  EXPECT_TRUE(Window().visible);
  EXPECT_FALSE(Window().minimized);
  EXPECT_FALSE(scripted::TrayIconShown(0));
  EXPECT_EQ(scripted::TrayRemoveCount(), 1);

  // Minimized again: the same icon with the same tooltip.
  HideToTray();
  EXPECT_TRUE(scripted::TrayIconShown(0));
  EXPECT_EQ(scripted::TrayTooltip(0), u"Restore Tunemixer");
  EXPECT_EQ(scripted::TrayAddCount(), 2);
}

TEST_F(TrayIconTest, PlayLoopHidesOnMinimizeAndRestoresOnEveryTrayClick) {
  Seen seen;
  ProbeAt(1100, &seen);  // the idle pass at 1050 has shown 00:00:01
  scripted::PostEventAt(500, scripted::Minimize());
  scripted::PostEventAt(1500, scripted::Tray());
  scripted::PostEventAt(1501, scripted::Tray());  // the second event of a double-click
  scripted::PostEventAt(2000, Gadget(SkipButton));
  ASSERT_TRUE(PlayLoop(kTrack));

  EXPECT_FALSE(seen.visible);
  EXPECT_TRUE(seen.icon);
  EXPECT_EQ(seen.elapsed, u"00:00:01") << "hidden, the window's texts still follow playback";
  EXPECT_TRUE(Window().visible);
  EXPECT_FALSE(Window().minimized);
  EXPECT_FALSE(scripted::TrayIconShown(0));
  EXPECT_EQ(scripted::TrayAddCount(), 1);
  EXPECT_FALSE(scripted::MciPlaying(u"MP3_1")) << "skipped at 2000 as usual";
}

TEST_F(TrayIconTest, WithoutANotificationAreaTheWindowStaysOnTheTaskbar) {
  scripted::SetNotificationArea(false);
  Seen seen;
  ProbeAt(1000, &seen);
  scripted::PostEventAt(500, scripted::Minimize());
  scripted::PostEventAt(2000, Gadget(SkipButton));
  ASSERT_TRUE(PlayLoop(kTrack));
  EXPECT_TRUE(seen.visible) << "hiding it would leave no way back";
  EXPECT_FALSE(seen.icon);
  EXPECT_TRUE(Window().minimized);
  EXPECT_EQ(scripted::TrayAddCount(), 0);
}

}  // namespace
