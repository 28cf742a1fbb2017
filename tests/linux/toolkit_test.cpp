// The Qt toolkit on a real X server (Xvfb in CI): geometry, events and their queue,
// the requesters. Widgets are found by the object names a driver would use.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QFileDialog>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QSlider>
#include <QTest>
#include <QTimer>

#include <QElapsedTimer>

#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "platform/toolkit.h"
#include "temp_folder.h"

// Under LeakSanitizer: what the system libraries below Qt keep for the whole process
// (font configuration, the D-Bus connection) is theirs, not a leak of this program.
extern "C" const char* __lsan_default_suppressions() {
  // Each line of the returned text is one LeakSanitizer suppression, matched against the library
  // holding the leaked allocation.
  return "leak:libfontconfig.so\nleak:libdbus-1.so\n";
}

namespace {

using platform::GadgetRect;

// Each test starts with main window 0 open at 385 by 90 and the event queue empty. TearDown closes
// windows 0 and 20, the numbers the tests open themselves; window 21 is closed by the one test
// that opens it.
class ToolkitTest : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    // Runs once for the suite, and only when a display is set, matching SetUp, which skips every
    // test without one.
    if (std::getenv("DISPLAY") != nullptr) platform::InitToolkit();
  }

  void SetUp() override {
    if (std::getenv("DISPLAY") == nullptr) GTEST_SKIP() << "needs an X display (DISPLAY unset)";
    ASSERT_TRUE(
        platform::OpenWindow(0, u"Tunemixer by Korvath", 385, 90, platform::WindowFrame::Main));
    // Whatever opening the window queued is discarded here, so each test's Pending() expectations
    // see only the events that test causes.
    Drain();
  }

  void TearDown() override {
    platform::CloseNumberedWindow(0);
    platform::CloseNumberedWindow(20);
    Drain();
  }

  // A code of 0 from PollEvent means the queue is empty; every pending event before that is thrown
  // away.
  static void Drain() {
    while (platform::PollEvent() != 0) {
    }
  }

  // Windows are matched by object name, e.g. number 20 is "window-20"; a closed window is no
  // longer found, which the geometry test relies on.
  static QWidget* Window(int number) {
    for (QWidget* top : QApplication::topLevelWidgets()) {
      if (top->objectName() == QStringLiteral("window-%1").arg(number)) return top;
    }
    return nullptr;
  }

  // findChild looks by name "gadget-N" and by type T, so asking for the wrong widget type gives
  // nullptr just as an unknown number does.
  template <typename T = QWidget>
  static T* Gadget(int number, int window = 0) {
    QWidget* top = Window(window);
    return top == nullptr ? nullptr : top->findChild<T*>(QStringLiteral("gadget-%1").arg(number));
  }

  // Every event pending now, with the gadget of each gadget event.
  static std::vector<std::pair<int, int>> Pending() {
    std::vector<std::pair<int, int>> events;
    // EventGadget is read straight after each PollEvent, since it answers for the event just
    // polled; non-gadget events get -1.
    for (int code = platform::PollEvent(); code != 0; code = platform::PollEvent()) {
      events.emplace_back(code, code == platform::GadgetEvent ? platform::EventGadget() : -1);
    }
    return events;
  }
};

using Events = std::vector<std::pair<int, int>>;

TEST_F(ToolkitTest, WindowsHaveTheirSizeCentredAndFixed) {
  QWidget* main = Window(0);
  ASSERT_NE(main, nullptr);
  EXPECT_EQ(main->windowTitle(), QStringLiteral("Tunemixer by Korvath"));
  EXPECT_EQ(main->size(), QSize(385, 90));
  EXPECT_EQ(main->minimumSize(), main->maximumSize()) << "no resizing";
  EXPECT_FALSE(main->windowFlags() & Qt::WindowMaximizeButtonHint);
  EXPECT_TRUE(main->windowFlags() & Qt::WindowMinimizeButtonHint);
  EXPECT_TRUE(main->windowFlags() & Qt::WindowCloseButtonHint);
  EXPECT_FALSE(main->windowIcon().isNull());
  const QRect screen = QGuiApplication::primaryScreen()->geometry();
  // Integer centring: on a 1024 by 768 screen the window sits at ((1024-385)/2, (768-90)/2) =
  // (319, 339).
  EXPECT_EQ(main->pos(), QPoint((screen.width() - 385) / 2, (screen.height() - 90) / 2));

  ASSERT_TRUE(platform::OpenWindow(20, u"Shufflo Configuration", 340, 74,
                                   platform::WindowFrame::TitleOnly));
  QWidget* config = Window(20);
  ASSERT_NE(config, nullptr);
  EXPECT_FALSE(config->windowFlags() & (Qt::WindowCloseButtonHint | Qt::WindowMinimizeButtonHint |
                                        Qt::WindowMaximizeButtonHint | Qt::WindowSystemMenuHint));
  EXPECT_TRUE(config->windowFlags() & Qt::WindowTitleHint);

  ASSERT_TRUE(platform::OpenWindow(21, u"Huge", 5000, 3000, platform::WindowFrame::TitleOnly));
  // A window wider and taller than the screen would centre at negative coordinates; the expected
  // position is clamped to the origin.
  EXPECT_EQ(Window(21)->pos(), QPoint(0, 0)) << "larger than the screen";
  platform::CloseNumberedWindow(21);
  EXPECT_EQ(Window(21), nullptr);
}

TEST_F(ToolkitTest, GadgetsSitWhereTheyAreAsked) {
  // Colours are given as 0x00BBGGRR: 0x00FF0000 is blue, as the hover check in the link test
  // shows.
  platform::CreateLinkText(0, 1, {10, 10, 340, 15}, u"Searching ...", 0x00FF0000, false);
  platform::CreateTrackbar(0, 7, {55, 28, 270, 20}, 1, 1000);
  platform::CreatePushButton(0, 2, {165, 48, 55, 20}, u"Skip");
  platform::CreateStaticText(0, 6, {265, 70, 130, 19}, u"Rock & Roll");
  // The check box is given an empty label, so it is checked only for lying inside its rectangle
  // and being centred within one pixel, not for filling it.
  platform::CreateCheckBox(0, 24, {9, 48, 19, 21}, u"");
  platform::CreateEditField(0, 22, {8, 21, 256, 19}, u"/music/");

  struct Case {
    int gadget;
    QRect rect;
  } cases[] = {{1, {10, 10, 340, 15}},
               {7, {55, 28, 270, 20}},
               {2, {165, 48, 55, 20}},
               {6, {265, 70, 130, 19}},
               {22, {8, 21, 256, 19}}};
  for (const Case& row : cases) {
    QWidget* widget = Gadget(row.gadget);
    ASSERT_NE(widget, nullptr) << "gadget " << row.gadget;
    EXPECT_EQ(widget->geometry(), row.rect) << "gadget " << row.gadget;
    EXPECT_TRUE(widget->isVisible()) << "gadget " << row.gadget;
  }
  QWidget* box = Gadget(24);
  ASSERT_NE(box, nullptr);
  EXPECT_TRUE(QRect(9, 48, 19, 21).contains(box->geometry())) << "inside its rectangle";
  EXPECT_NEAR(box->geometry().center().x(), QRect(9, 48, 19, 21).center().x(), 1) << "centred";

  auto* slider = Gadget<QSlider>(7);
  EXPECT_EQ(slider->minimum(), 1);
  EXPECT_EQ(slider->maximum(), 1000);
  // 999 is maximum minus minimum (1000 - 1), so the only tick marks fall on the two ends.
  EXPECT_EQ(slider->tickInterval(), 999) << "ticks at the two ends";
  EXPECT_EQ(platform::GadgetText(6), u"Rock & Roll") << "an ampersand shows as itself";
  // Plain text keeps "&" from being read as a mnemonic or markup.
  EXPECT_EQ(Gadget<QLabel>(6)->textFormat(), Qt::PlainText);
  EXPECT_EQ(platform::GadgetText(22), u"/music/");
  platform::SetGadgetText(2, u"Resume");
  EXPECT_EQ(platform::GadgetText(2), u"Resume");
  EXPECT_EQ(platform::GadgetText(99), u"") << "unknown gadget";
  platform::SetGadgetTooltip(7, u"Slide back or forward");
  EXPECT_EQ(slider->toolTip(), QStringLiteral("Slide back or forward"));
}

TEST_F(ToolkitTest, LinkTextHoversInItsColourAndReleasesRaiseEvents) {
  platform::CreateLinkText(0, 5, {10, 70, 150, 19}, u"www.example.net", 0x00FF0000, true);  // blue
  platform::CreateLinkText(0, 1, {10, 10, 340, 15}, u"Playing a.mp3", 0x000000FF, false);   // red
  auto* link = Gadget<QLabel>(5);
  ASSERT_NE(link, nullptr);
  const QColor normal = link->palette().color(QPalette::WindowText);
  EXPECT_EQ(link->cursor().shape(), Qt::PointingHandCursor);
  EXPECT_TRUE(link->font().underline());
  EXPECT_FALSE(Gadget<QLabel>(1)->font().underline());

  // The enter and leave events are sent straight to the label, so hovering is tested without
  // moving the real pointer.
  QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
  QApplication::sendEvent(link, &enter);
  // 0x00FF0000 given at creation shows as QColor(0, 0, 255) while hovered; leaving restores the
  // colour read before.
  EXPECT_EQ(link->palette().color(QPalette::WindowText), QColor(0, 0, 255));
  QEvent leave(QEvent::Leave);
  QApplication::sendEvent(link, &leave);
  EXPECT_EQ(link->palette().color(QPalette::WindowText), normal);

  // Only a left-button release raises the gadget event; a right click must leave the queue empty.
  QTest::mouseClick(link, Qt::RightButton, {}, QPoint(5, 5));
  EXPECT_EQ(Pending(), Events{}) << "the right button does nothing";
  QTest::mouseClick(link, Qt::LeftButton, {}, QPoint(5, 5));
  EXPECT_EQ(Pending(), (Events{{platform::GadgetEvent, 5}}));
}

TEST_F(ToolkitTest, QueueDropsAnEventEqualToTheLastPendingOne) {
  platform::CreatePushButton(0, 2, {165, 48, 55, 20}, u"Skip");
  platform::CreatePushButton(0, 3, {270, 48, 55, 20}, u"Quit");
  // Clicks go 2, 2, 3, 2: the second click on 2 equals the last pending event and is dropped,
  // while the final 2 follows a 3 and is kept, giving 2, 3, 2.
  QTest::mouseClick(Gadget(2), Qt::LeftButton);
  QTest::mouseClick(Gadget(2), Qt::LeftButton);
  QTest::mouseClick(Gadget(3), Qt::LeftButton);
  QTest::mouseClick(Gadget(2), Qt::LeftButton);
  EXPECT_EQ(
      Pending(),
      (Events{{platform::GadgetEvent, 2}, {platform::GadgetEvent, 3}, {platform::GadgetEvent, 2}}));
  // The dropped duplicate must not turn up later either.
  EXPECT_EQ(platform::PollEvent(), 0);
}

TEST_F(ToolkitTest, TrackbarRaisesEventsForTheUserOnly) {
  platform::CreateTrackbar(0, 7, {55, 28, 270, 20}, 1, 1000);
  auto* slider = Gadget<QSlider>(7);
  // Setting the state from code never queues an event; values outside 1..1000 are clamped, 5000 to
  // 1000 and -3 to 1.
  platform::SetGadgetState(7, 500);
  EXPECT_EQ(platform::GadgetState(7), 500);
  EXPECT_EQ(Pending(), Events{}) << "setting the state raises nothing";
  platform::SetGadgetState(7, 5000);
  EXPECT_EQ(platform::GadgetState(7), 1000) << "shows at the nearer end";
  platform::SetGadgetState(7, -3);
  EXPECT_EQ(platform::GadgetState(7), 1);

  slider->setFocus();
  // End jumps to the maximum and Left steps down by one, 1000 to 999; each key press raises
  // exactly one event.
  QTest::keyClick(slider, Qt::Key_End);
  EXPECT_EQ(Pending(), (Events{{platform::GadgetEvent, 7}}));
  EXPECT_EQ(platform::GadgetState(7), 1000);
  QTest::keyClick(slider, Qt::Key_Left);
  EXPECT_EQ(Pending(), (Events{{platform::GadgetEvent, 7}}));
  EXPECT_EQ(platform::GadgetState(7), 999);

  // A drag: press on the handle, move, release.
  platform::SetGadgetState(7, 1);
  // At value 1 the handle sits at the left end, so x = 4 presses on it; dragging to x = 135, about
  // half the 270-pixel width, should leave the value well above 300.
  QTest::mousePress(slider, Qt::LeftButton, {}, QPoint(4, 10));
  QTest::mouseMove(slider, QPoint(135, 10));
  QTest::mouseRelease(slider, Qt::LeftButton, {}, QPoint(135, 10));
  const Events drag = Pending();
  ASSERT_FALSE(drag.empty());
  // A drag may raise any number of events, but each one must be for gadget 7.
  for (const auto& event : drag) EXPECT_EQ(event, std::make_pair(platform::GadgetEvent, 7));
  EXPECT_GT(platform::GadgetState(7), 300);
}

// Counts the paint events a widget receives.
class PaintCounter : public QObject {
 public:
  int paints = 0;

 protected:
  // Returning false lets the slider still paint; the filter only counts.
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::Paint) ++paints;
    return false;
  }
};

TEST_F(ToolkitTest, TrackbarRepaintsOnlyWhenItsHandleMoves) {
  platform::CreateTrackbar(0, 7, {55, 28, 270, 20}, 1, 1000);
  auto* slider = Gadget<QSlider>(7);
  // The window must be exposed before paints can be counted, and the short wait lets the repaint
  // for value 500 happen before the filter is installed.
  ASSERT_TRUE(QTest::qWaitForWindowExposed(Window(0)));
  platform::SetGadgetState(7, 500);
  QTest::qWait(50);
  PaintCounter counter;
  slider->installEventFilter(&counter);
  // A thousand steps over some 250 pixels: the handle moves on every third or fourth.
  for (int value = 501; value <= 520; ++value) {
    platform::SetGadgetState(7, value);
    // Processing after each setting delivers any repaint straight away, so paints are counted per
    // setting rather than merged into one.
    QApplication::processEvents();
  }
  EXPECT_EQ(platform::GadgetState(7), 520);
  EXPECT_GE(counter.paints, 2) << "the handle moved some pixels";
  EXPECT_LE(counter.paints, 10) << "twenty settings, a repaint for each";
  const int before = counter.paints;
  // A jump from 520 to 1000 moves the handle across most of the track, so at least one more paint
  // must follow.
  platform::SetGadgetState(7, 1000);
  QApplication::processEvents();
  EXPECT_GT(counter.paints, before) << "a jump to the end is shown";
  slider->removeEventFilter(&counter);
}

TEST_F(ToolkitTest, CheckBoxStateAndClicks) {
  platform::CreateCheckBox(0, 24, {9, 48, 19, 21}, u"");
  // Setting state 1 checks the box without an event; a click then toggles it to 0 and raises one.
  platform::SetGadgetState(24, 1);
  EXPECT_EQ(platform::GadgetState(24), 1);
  EXPECT_EQ(Pending(), Events{});
  QTest::mouseClick(Gadget(24), Qt::LeftButton);
  EXPECT_EQ(platform::GadgetState(24), 0);
  EXPECT_EQ(Pending(), (Events{{platform::GadgetEvent, 24}}));
}

TEST_F(ToolkitTest, CloseRequestsAreEventsAndNeverCloseTheWindow) {
  ASSERT_TRUE(platform::OpenWindow(20, u"Shufflo Configuration", 340, 74,
                                   platform::WindowFrame::TitleOnly));
  Drain();
  // close() returns false because the request is refused; the window stays up and a CloseEvent
  // with no gadget is queued instead.
  EXPECT_FALSE(Window(20)->close());
  EXPECT_TRUE(Window(20)->isVisible());
  EXPECT_EQ(Pending(), (Events{{platform::CloseEvent, -1}}));
  EXPECT_FALSE(Window(0)->close());
  EXPECT_TRUE(Window(0)->isVisible());
  EXPECT_EQ(Pending(), (Events{{platform::CloseEvent, -1}}));
}

TEST_F(ToolkitTest, MinimizingIsAnEventAndRestoreUndoesIt) {
  Window(0)->setWindowState(Qt::WindowMinimized);
  EXPECT_EQ(Pending(), (Events{{platform::MinimizeEvent, -1}}));
  // Hiding and showing keep the minimized state; only RestoreNumberedWindow clears it.
  platform::HideNumberedWindow(0);
  EXPECT_FALSE(Window(0)->isVisible());
  platform::ShowNumberedWindow(0);
  EXPECT_TRUE(Window(0)->isVisible());
  EXPECT_TRUE(Window(0)->windowState() & Qt::WindowMinimized) << "comes back as it was hidden";
  platform::RestoreNumberedWindow(0);
  EXPECT_FALSE(Window(0)->windowState() & Qt::WindowMinimized);
  // Whatever the X server answers late to the iconic map, the window stays restored and
  // no second minimize sends it back to the tray.
  QTest::qWait(300);
  EXPECT_EQ(Pending(), Events{});
  EXPECT_FALSE(Window(0)->windowState() & Qt::WindowMinimized);
  // Once the window is back on the screen, the user's next minimize counts, however
  // soon it comes.
  ASSERT_TRUE(QTest::qWaitForWindowExposed(Window(0))) << "the restored window on the screen";
  Window(0)->setWindowState(Qt::WindowMinimized);
  EXPECT_EQ(Pending(), (Events{{platform::MinimizeEvent, -1}}))
      << "the user's next minimize counts";
}

// While another thread works, the main thread repaints and handles nothing else: a real
// click through the X server stays queued until the next poll.
TEST_F(ToolkitTest, PaintingWhileWaitingLeavesInputQueuedAndEndsWhenWoken) {
  platform::CreatePushButton(0, 3, {270, 48, 55, 20}, u"Quit");
  auto* quit = Gadget<QPushButton>(3);
  ASSERT_NE(quit, nullptr);
  ASSERT_TRUE(QTest::qWaitForWindowExposed(Window(0)));
  Drain();
  int clicks = 0;
  QObject::connect(quit, &QPushButton::clicked, [&clicks] { ++clicks; });
  // The click is sent through the X server by xdotool at the button's centre in screen
  // coordinates, so it arrives as real input, not a synthetic Qt event.
  const QPoint centre = quit->mapToGlobal(quit->rect().center());
  const std::string click = "xdotool mousemove " + std::to_string(centre.x()) + " " +
                            std::to_string(centre.y()) + " click 1";
  ASSERT_EQ(std::system(click.c_str()), 0) << click;

  // The click is in the X server's hands when xdotool returns; this wait reads it.
  platform::PaintUntilWoken(500);
  EXPECT_EQ(clicks, 0) << "the click was handled while waiting";
  // The worker may call WakePainting before the wait below starts; the 30-second check then holds
  // only if an early wake is not lost.
  std::thread worker([] { platform::WakePainting(); });
  QElapsedTimer waited;
  waited.start();
  platform::PaintUntilWoken(60000);
  worker.join();
  EXPECT_LT(waited.elapsed(), 30000) << "the wake-up from the other thread did not end the wait";
  EXPECT_EQ(clicks, 0) << "the click was handled while waiting";

  QElapsedTimer polled;
  polled.start();
  int code = 0;
  while (code != platform::GadgetEvent && !polled.hasExpired(10000)) code = platform::PollEvent();
  EXPECT_EQ(code, platform::GadgetEvent) << "the click never arrived once polled";
  EXPECT_EQ(platform::EventGadget(), 3);
  EXPECT_EQ(clicks, 1);
}

TEST_F(ToolkitTest, WaitEventReturnsTheNextEvent) {
  platform::CreatePushButton(0, 26, {198, 49, 60, 20}, u"Ok");
  // The timer fires only if WaitEvent runs Qt's event loop while it waits; the click then becomes
  // the event it returns.
  QTimer::singleShot(50, [] { QTest::mouseClick(Gadget(26), Qt::LeftButton); });
  EXPECT_EQ(platform::WaitEvent(), platform::GadgetEvent);
  EXPECT_EQ(platform::EventGadget(), 26);
}

TEST_F(ToolkitTest, BmpImagesLoadAndShowAtTheirSize) {
  // A 2 x 2, 24-bit BMP file image: headers, then two rows of 8 bytes (6 + padding).
  std::vector<std::uint8_t> bmp = {'B', 'M', 70, 0, 0, 0, 0, 0, 0,  0, 54, 0, 0,
                                   0,   40,  0,  0, 0, 2, 0, 0, 0,  2, 0,  0, 0,
                                   1,   0,   24, 0, 0, 0, 0, 0, 16, 0, 0,  0};
  // Pads the header bytes above with zeros to 54 before the pixel rows are appended.
  bmp.resize(54, 0);
  // Each 8-byte row gets six bytes of 200 followed by two zero bytes (i % 8 equal to 6 or 7).
  for (int i = 0; i < 16; ++i) bmp.push_back(static_cast<std::uint8_t>(i % 8 < 6 ? 200 : 0));
  // A loaded image gets a positive number; 0 means the data could not be read, as with the
  // truncated five bytes below.
  const int image = platform::LoadBmpImage(bmp.data(), bmp.size());
  EXPECT_GT(image, 0);
  const std::uint8_t junk[] = {'B', 'M', 1, 2, 3};
  EXPECT_EQ(platform::LoadBmpImage(junk, sizeof junk), 0);
  platform::CreateImageButton(0, 0, {355, 0, 25, 25}, image);
  auto* button = Gadget<QPushButton>(0);
  ASSERT_NE(button, nullptr);
  EXPECT_EQ(button->iconSize(), QSize(2, 2));
  EXPECT_TRUE(button->text().isEmpty());
  // 12345 was never returned by LoadBmpImage, so no button is created under gadget 9.
  platform::CreateImageButton(0, 9, {1, 1, 5, 5}, 12345);
  EXPECT_EQ(Gadget(9), nullptr) << "an unknown image makes no gadget";
}

TEST_F(ToolkitTest, MessageBoxHasOneOkButtonAndNoIcon) {
  bool seen = false;
  // The timer fires inside ShowMessage's modal loop. A failed ASSERT only leaves the lambda,
  // leaving seen false, and the check after ShowMessage catches that; clicking Ok ends the modal
  // loop.
  QTimer::singleShot(100, [&] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    ASSERT_NE(box, nullptr);
    seen = true;
    EXPECT_EQ(box->windowTitle(), QStringLiteral("ERROR"));
    EXPECT_EQ(box->text(), QStringLiteral("No music files found in path specified!"));
    EXPECT_EQ(box->icon(), QMessageBox::NoIcon);
    EXPECT_EQ(box->buttons().size(), 1);
    EXPECT_EQ(box->standardButtons(), QMessageBox::Ok);
    box->button(QMessageBox::Ok)->click();
  });
  platform::ShowMessage(u"ERROR", u"No music files found in path specified!");
  EXPECT_TRUE(seen);
}

TEST_F(ToolkitTest, FolderRequesterOpensAtTheInitialFolderAndReturnsTheChoice) {
  linux_test::TempFolder folder;
  const std::string chosen = folder / "Chosen";
  ASSERT_EQ(mkdir(chosen.c_str(), 0700), 0);
  const QString initial = QString::fromStdString(folder.path());
  QString seenTitle;
  QString seenFolder;
  // Runs inside RequestFolder's modal dialog: it records the title and starting folder, then
  // enters the chosen folder and accepts, so that folder is returned.
  QTimer::singleShot(200, [&] {
    auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
    ASSERT_NE(dialog, nullptr);
    seenTitle = dialog->windowTitle();
    seenFolder = dialog->directory().absolutePath();
    dialog->setDirectory(QString::fromStdString(chosen));  // walk into it, then take it
    QMetaObject::invokeMethod(dialog, "accept");
  });
  const std::u16string prompt = u"Select Directory for M4A:MP3:OGG:WMA";
  const std::u16string got =
      platform::RequestFolder(prompt, std::u16string(initial.toStdU16String()));
  EXPECT_EQ(seenTitle, QString::fromStdU16String(prompt));
  EXPECT_EQ(seenFolder, initial);
  EXPECT_EQ(QString::fromStdU16String(got), QString::fromStdString(chosen));

  // The initial folder does not exist here; the dialog is rejected if one is open, and a cancelled
  // request returns an empty string.
  QTimer::singleShot(200, [] {
    if (auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget()))
      dialog->reject();
  });
  EXPECT_EQ(platform::RequestFolder(prompt, u"/no/such/folder"), u"") << "cancel";
}

TEST_F(ToolkitTest, TrayIconClicksOfEitherButtonAreTrayEvents) {
  // scripts/services runs an XEmbed tray (trayer) on the display it starts.
  ASSERT_TRUE(platform::HasNotificationArea()) << "no tray on DISPLAY=" << std::getenv("DISPLAY");
  // Top-level widgets are recorded first so that the only new visible one after adding the icon
  // can be taken as the tray icon.
  const auto before = QApplication::topLevelWidgets();
  platform::AddTrayIcon(0, 0);
  // An 80-character tooltip is set so the 63-character limit can be checked.
  platform::SetTrayTooltip(0, std::u16string(80, u'x'));
  QTest::qWait(300);
  // On an XEmbed tray Qt draws the icon in a small top-level widget of its own.
  QWidget* icon = nullptr;
  for (QWidget* top : QApplication::topLevelWidgets()) {
    if (!before.contains(top) && top->isVisible()) icon = top;
  }
  ASSERT_NE(icon, nullptr) << "the icon is docked";
  EXPECT_EQ(icon->toolTip().size(), 63) << "at most 63 characters of the tooltip";
  QTest::mouseClick(icon, Qt::LeftButton);
  EXPECT_EQ(Pending(), (Events{{platform::TrayEvent, -1}}));
  QTest::mouseClick(icon, Qt::RightButton);
  // With no context menu the right button is handled like the left, one TrayEvent each.
  EXPECT_EQ(Pending(), (Events{{platform::TrayEvent, -1}}))
      << "no menu: the right button restores too";
  platform::RemoveTrayIcon(0);
  QTest::qWait(100);
  EXPECT_FALSE(QApplication::topLevelWidgets().contains(icon) && icon->isVisible()) << "removed";
  // Removing the already removed icon 0 must do nothing.
  platform::RemoveTrayIcon(0);  // a number that is not shown does nothing
}

}  // namespace
