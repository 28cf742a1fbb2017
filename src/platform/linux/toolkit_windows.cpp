// toolkit.h over Qt 6 Widgets: the toolkit's start and end, and the numbered windows.
// The event queue is in toolkit_events.cpp, gadgets, tray and dialogs in files of
// their own, as in the Windows backend.
//
// Sizes and positions are Qt's device-independent pixels, which are the 1/96 inch units
// the program gives: Qt's own high-DPI scaling does the rest, so there is no DPI scaling
// of our own as on Windows. Window and gadget numbers are the widgets' object names
// ("window-N", "gadget-N"), so a test driver finds them. Whether there is a display to
// connect to is settled once, before start-up (main.cpp). RedrawNumberedWindow
// paints at once, waiting first (briefly, handling no user input) for a window just
// shown to be exposed, so that "Searching ..." shows as soon as the scan starts.
#include <QApplication>
#include <QCloseEvent>
#include <QElapsedTimer>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QScreen>
#include <QTimer>
#include <QWindow>
#include <unistd.h>

#include <clocale>
#include <cstdlib>

#include "platform/linux/qt_platform.h"
#include "platform/linux/qt_text.h"
#include "platform/linux/sound_shutdown.h"
#include "platform/linux/toolkit_state.h"
#include "platform/toolkit.h"

namespace platform {

namespace linux_backend {

namespace {

// A top-level window of fixed size whose close request and minimizing become events.
class NumberedWindow : public QWidget {
 public:
  explicit NumberedWindow(Qt::WindowFlags flags) : QWidget(nullptr, flags) {}

  // Brings the window to its normal state. A minimized window that was shown again is
  // mapped iconic, and the window manager's answer to that can arrive after this call:
  // such a late minimize is undone instead of being taken for the user's. It can only
  // come before the window is exposed again, so from then on every minimize is the
  // user's, however soon after the restore; the deadline only stops a window manager
  // that keeps the window iconic from making the undoing go on for ever.
  void RestoreNormal() {
    restoredAt_.start();
    minimized_ = false;
    QWindow* handle = windowHandle();
    // A window just shown again can still count as exposed from before it was hidden.
    awaitingExposure_ =
        handle == nullptr || !handle->isExposed() || (windowState() & Qt::WindowMinimized);
    WatchExposure();
    ToNormalState();
  }

  // Hides the window, which the program does only to the tray. A window manager can
  // still bring it back (openbox does on an activation request, as from a taskbar, even
  // once the program has withdrawn the window), and Qt then leaves it on the screen
  // unpainted and takes no more minimizes for it, as it counts the window hidden. So a
  // hidden window exposed again raises a TrayEvent, the tray icon's click, and the
  // program restores it as from the tray.
  void Hide() {
    WatchExposure();
    hide();
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Expose && watched == windowHandle() &&
        windowHandle()->isExposed()) {
      awaitingExposure_ = false;
      if (!isVisible()) QueueEvent(TrayEvent);
    }
    return QWidget::eventFilter(watched, event);
  }

  void closeEvent(QCloseEvent* event) override {
    // The program decides what a close request means; the window itself stays.
    QueueEvent(CloseEvent);
    event->ignore();
  }

  void changeEvent(QEvent* event) override {
    if (event->type() == QEvent::WindowStateChange) {
      const bool minimized = (windowState() & Qt::WindowMinimized) != 0;
      if (minimized && !minimized_ && awaitingExposure_ && restoredAt_.isValid() &&
          !restoredAt_.hasExpired(kLateStateMilliseconds)) {
        QTimer::singleShot(0, this, [this] { ToNormalState(); });
      } else {
        // Only the step into the minimized state is an event, as on Windows.
        if (minimized && !minimized_) QueueEvent(MinimizeEvent);
        minimized_ = minimized;
      }
    }
    QWidget::changeEvent(event);
  }

 private:
  void WatchExposure() {
    QWindow* handle = windowHandle();
    if (handle != nullptr && !watchingExposure_) {
      handle->installEventFilter(this);
      watchingExposure_ = true;
    }
  }

  void ToNormalState() {
    minimized_ = false;
    setWindowState(windowState() & ~(Qt::WindowMinimized | Qt::WindowMaximized));
  }

  static constexpr qint64 kLateStateMilliseconds = 1000;
  bool minimized_ = false;
  bool awaitingExposure_ = false;
  bool watchingExposure_ = false;
  QElapsedTimer restoredAt_;
};

// How long a repaint waits for its window to be exposed, and how often it looks.
constexpr qint64 kExposeDeadlineMilliseconds = 1500;
constexpr int kExposeWakeUpMilliseconds = 20;

Qt::WindowFlags FlagsFor(WindowFrame frame) {
  Qt::WindowFlags flags = Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint;
  if (frame == WindowFrame::Main) {
    flags |= Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint;
  }
  return flags;
}

// The windows are laid out in 1/96 inch for the Windows message font (9 pt Segoe UI).
// The desktop's font keeps its family, but a wider one (DejaVu Sans, say) is made
// smaller until a time text fits the 45-unit field the layout gives it.
void FitFontToLayout() {
  QFont font = QApplication::font();
  const QString widest = QStringLiteral("00:00:00");
  constexpr int kField = 44;
  if (font.pointSizeF() > 0) {
    while (font.pointSizeF() > 6.5 && QFontMetrics(font).horizontalAdvance(widest) > kField) {
      font.setPointSizeF(font.pointSizeF() - 0.5);
    }
  } else if (font.pixelSize() > 0) {
    while (font.pixelSize() > 9 && QFontMetrics(font).horizontalAdvance(widest) > kField) {
      font.setPixelSize(font.pixelSize() - 1);
    }
  }
  QApplication::setFont(font);
}

}  // namespace

Toolkit& State() {
  static Toolkit toolkit;
  return toolkit;
}

QWidget* FindNumberedWindow(int window) {
  const auto found = State().windows.find(window);
  return found == State().windows.end() ? nullptr : found->second;
}

QWidget* ForegroundWindow() {
  if (QWidget* active = QApplication::activeWindow()) return active;
  QWidget* last = FindNumberedWindow(State().lastOpened);
  return last != nullptr && last->isVisible() ? last : nullptr;
}

QIcon ProgramIcon() {
  QIcon icon;
  for (const int size : {16, 22, 24, 32, 48, 64, 128, 256}) {
    icon.addFile(QStringLiteral(":/shufflo/icons/shufflo-%1.png").arg(size), QSize(size, size));
  }
  return icon;
}

}  // namespace linux_backend

using namespace linux_backend;

bool InitToolkit() {
  Toolkit& toolkit = State();
  if (toolkit.application != nullptr) return true;
  LayArgumentsForSession(toolkit.arguments);
  toolkit.application = new QApplication(toolkit.arguments.argc, toolkit.arguments.argv.data());
  QApplication::setApplicationName(QStringLiteral("Shufflo"));
  QGuiApplication::setDesktopFileName(QStringLiteral("com.example.Shufflo"));
  FitFontToLayout();
  // QApplication takes the locale from the environment; libmpv needs "C" numbers.
  std::setlocale(LC_NUMERIC, "C");
  return true;
}

void ShutdownToolkit() {
  Toolkit& toolkit = State();
  RemoveAllTrayIcons();
  toolkit.gadgets.clear();
  for (auto& [number, window] : toolkit.windows) delete window;
  toolkit.windows.clear();
  toolkit.images.clear();
  ClearEvents();
  delete toolkit.application;
  toolkit.application = nullptr;
}

void ExitProgram(int code) {
  if (State().application != nullptr) ShutdownToolkit();
  const bool soundClosed = CloseAllSoundDevices();
  std::fflush(nullptr);
  // A player stuck on a file that stopped coming holds libmpv's threads and the
  // libraries under them: their exit handlers must not run beside it, nor may the end
  // wait for it. The kernel ends its threads with the process.
  if (!soundClosed) _exit(code);
  std::exit(code);
}

bool OpenWindow(int window, const std::u16string& title, int width, int height, WindowFrame frame) {
  Toolkit& toolkit = State();
  if (toolkit.application == nullptr || width <= 0 || height <= 0) return false;
  CloseNumberedWindow(window);
  auto* widget = new NumberedWindow(FlagsFor(frame));
  widget->setObjectName(QStringLiteral("window-%1").arg(window));
  widget->setWindowTitle(ToQt(title));
  if (frame == WindowFrame::Main) widget->setWindowIcon(ProgramIcon());
  QPalette palette = widget->palette();
  palette.setColor(QPalette::Window, palette.color(QPalette::Button));
  widget->setPalette(palette);
  widget->setAutoFillBackground(true);
  widget->setFixedSize(width, height);
  if (const QScreen* screen = QGuiApplication::primaryScreen()) {
    const QRect area = screen->geometry();
    const int left = width > area.width() ? 0 : (area.width() - width) / 2;
    const int top = height > area.height() ? 0 : (area.height() - height) / 2;
    widget->move(area.x() + left, area.y() + top);
  }
  toolkit.windows[window] = widget;
  toolkit.lastOpened = window;
  widget->show();
  widget->raise();
  widget->activateWindow();
  return true;
}

void CloseNumberedWindow(int window) {
  Toolkit& toolkit = State();
  QWidget* widget = FindNumberedWindow(window);
  if (widget == nullptr) return;
  for (auto it = toolkit.gadgets.begin(); it != toolkit.gadgets.end();) {
    it = it->second.window == window ? toolkit.gadgets.erase(it) : std::next(it);
  }
  toolkit.windows.erase(window);
  delete widget;  // its gadgets are its children
}

void HideNumberedWindow(int window) {
  if (QWidget* widget = FindNumberedWindow(window)) static_cast<NumberedWindow*>(widget)->Hide();
}

void ShowNumberedWindow(int window) {
  // A hidden window keeps its state, so a minimized one comes back minimized.
  if (QWidget* widget = FindNumberedWindow(window)) widget->show();
}

void RestoreNumberedWindow(int window) {
  QWidget* widget = FindNumberedWindow(window);
  if (widget == nullptr) return;
  static_cast<NumberedWindow*>(widget)->RestoreNormal();
  widget->show();
  widget->raise();
  widget->activateWindow();
}

void RedrawNumberedWindow(int window) {
  QWidget* widget = FindNumberedWindow(window);
  if (widget == nullptr) return;
  // Qt drops a repaint of a window the window system has not exposed yet, and a window
  // shown just before a long scan would stay unpainted all through it. So the exposure
  // is awaited here, with user input left queued for the event loop, and a desktop that
  // never maps the window delays the start by no more than the deadline.
  QElapsedTimer waited;
  waited.start();
  QTimer wakeUp;  // lets the wait below see its deadline when nothing else arrives
  wakeUp.start(kExposeWakeUpMilliseconds);
  while (widget->isVisible() && (widget->windowState() & Qt::WindowMinimized) == 0 &&
         (widget->windowHandle() == nullptr || !widget->windowHandle()->isExposed()) &&
         !waited.hasExpired(kExposeDeadlineMilliseconds)) {
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents |
                                    QEventLoop::WaitForMoreEvents);
  }
  widget->repaint();
  // What was drawn can wait in the buffer of the connection to the display until events
  // are next processed, which sends it.
  QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

}  // namespace platform
