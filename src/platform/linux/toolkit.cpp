// toolkit.h over Qt 6 Widgets: start and end, the numbered windows and the event queue.
//
// Sizes and positions are Qt's device-independent pixels, which are the 1/96 inch units
// the program gives: Qt's own high-DPI scaling does the rest. Window and gadget numbers
// are the widgets' object names ("window-N", "gadget-N"), so a test driver finds them.
// There are no window messages to report: PollEvent returns 0 or one of the event codes.
#include <QApplication>
#include <QCloseEvent>
#include <QElapsedTimer>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QScreen>
#include <QTimer>

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <deque>

#include "platform/linux/qt_text.h"
#include "platform/linux/sound_shutdown.h"
#include "platform/linux/toolkit_state.h"
#include "platform/toolkit.h"

namespace platform {

namespace linux_backend {

namespace {

struct Event {
  int code;
  int gadget;
};

std::deque<Event>& Queue() {
  static std::deque<Event> queue;
  return queue;
}

int& LastGadget() {
  static int gadget = 0;
  return gadget;
}

QApplication*& Application() {
  static QApplication* application = nullptr;
  return application;
}

int& LastOpened() {
  static int window = -1;
  return window;
}

// A top-level window of fixed size whose close request and minimizing become events.
class NumberedWindow : public QWidget {
 public:
  explicit NumberedWindow(Qt::WindowFlags flags) : QWidget(nullptr, flags) {}

  // Brings the window to its normal state. A minimized window that was shown again is
  // mapped iconic, and the X server's answer to that can arrive after this call: such a
  // late minimize is undone instead of being taken for the user's.
  void RestoreNormal() {
    restoredAt_.start();
    minimized_ = false;
    setWindowState(windowState() & ~(Qt::WindowMinimized | Qt::WindowMaximized));
  }

 protected:
  void closeEvent(QCloseEvent* event) override {
    // The program decides what a close request means; the window itself stays.
    QueueEvent(CloseEvent);
    event->ignore();
  }

  void changeEvent(QEvent* event) override {
    if (event->type() == QEvent::WindowStateChange) {
      const bool minimized = (windowState() & Qt::WindowMinimized) != 0;
      if (minimized && !minimized_ && restoredAt_.isValid() &&
          !restoredAt_.hasExpired(kLateStateMilliseconds)) {
        QTimer::singleShot(0, this, [this] { RestoreNormal(); });
      } else {
        // Only the step into the minimized state is an event, as on Windows.
        if (minimized && !minimized_) QueueEvent(MinimizeEvent);
        minimized_ = minimized;
      }
    }
    QWidget::changeEvent(event);
  }

 private:
  static constexpr qint64 kLateStateMilliseconds = 1000;
  bool minimized_ = false;
  QElapsedTimer restoredAt_;
};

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

int TakeEvent() {
  const Event event = Queue().front();
  Queue().pop_front();
  if (event.code == GadgetEvent) LastGadget() = event.gadget;
  return event.code;
}

}  // namespace

void QueueEvent(int code, int gadget) {
  const Event event{code, gadget};
  if (!Queue().empty() && Queue().back().code == event.code &&
      Queue().back().gadget == event.gadget)
    return;
  Queue().push_back(event);
}

std::map<int, QWidget*>& Windows() {
  static std::map<int, QWidget*> windows;
  return windows;
}

std::map<int, Gadget>& Gadgets() {
  static std::map<int, Gadget> gadgets;
  return gadgets;
}

std::map<int, QImage>& Images() {
  static std::map<int, QImage> images;
  return images;
}

QWidget* WindowWidget(int window) {
  const auto found = Windows().find(window);
  return found == Windows().end() ? nullptr : found->second;
}

void AddGadget(int number, GadgetKind kind, QWidget* widget, int window, const QRect& rect) {
  if (const auto old = Gadgets().find(number); old != Gadgets().end()) {
    delete old->second.widget;
    Gadgets().erase(old);
  }
  widget->setObjectName(QStringLiteral("gadget-%1").arg(number));
  if (widget->geometry() != rect && rect.isValid()) widget->setGeometry(rect);
  widget->show();
  Gadgets()[number] = Gadget{kind, widget, window};
}

QWidget* ForegroundWindow() {
  if (QWidget* active = QApplication::activeWindow()) return active;
  QWidget* last = WindowWidget(LastOpened());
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
  if (Application() != nullptr) return true;
  // Without any display Qt would end the process; the program decides what follows.
  if (std::getenv("QT_QPA_PLATFORM") == nullptr && std::getenv("DISPLAY") == nullptr &&
      std::getenv("WAYLAND_DISPLAY") == nullptr) {
    std::fputs(
        "shufflo: no display to show its window on (neither DISPLAY nor WAYLAND_DISPLAY is set)\n",
        stderr);
    return false;
  }
  static int argc = 1;
  static char name[] = "shufflo";
  static char* argv[] = {name, nullptr};
  Application() = new QApplication(argc, argv);
  QApplication::setApplicationName(QStringLiteral("Shufflo"));
  QGuiApplication::setDesktopFileName(QStringLiteral("com.example.Shufflo"));
  FitFontToLayout();
  // QApplication takes the locale from the environment; libmpv needs "C" numbers.
  std::setlocale(LC_NUMERIC, "C");
  return true;
}

void ShutdownToolkit() {
  RemoveAllTrayIcons();
  Gadgets().clear();
  for (auto& [number, window] : Windows()) delete window;
  Windows().clear();
  Images().clear();
  Queue().clear();
  delete Application();
  Application() = nullptr;
}

void ExitProgram(int code) {
  if (Application() != nullptr) ShutdownToolkit();
  CloseAllSoundDevices();
  std::fflush(nullptr);
  std::exit(code);
}

bool OpenWindow(int window, const std::u16string& title, int width, int height, WindowFrame frame) {
  if (Application() == nullptr || width <= 0 || height <= 0) return false;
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
  Windows()[window] = widget;
  LastOpened() = window;
  widget->show();
  widget->raise();
  widget->activateWindow();
  return true;
}

void CloseNumberedWindow(int window) {
  QWidget* widget = WindowWidget(window);
  if (widget == nullptr) return;
  for (auto it = Gadgets().begin(); it != Gadgets().end();) {
    it = it->second.window == window ? Gadgets().erase(it) : std::next(it);
  }
  Windows().erase(window);
  delete widget;  // its gadgets are its children
}

void HideNumberedWindow(int window) {
  if (QWidget* widget = WindowWidget(window)) widget->hide();
}

void ShowNumberedWindow(int window) {
  // A hidden window keeps its state, so a minimized one comes back minimized.
  if (QWidget* widget = WindowWidget(window)) widget->show();
}

void RestoreNumberedWindow(int window) {
  QWidget* widget = WindowWidget(window);
  if (widget == nullptr) return;
  static_cast<NumberedWindow*>(widget)->RestoreNormal();
  widget->show();
  widget->raise();
  widget->activateWindow();
}

void RedrawNumberedWindow(int window) {
  if (QWidget* widget = WindowWidget(window)) widget->repaint();
}

int PollEvent() {
  if (Application() != nullptr) QCoreApplication::processEvents(QEventLoop::AllEvents);
  return Queue().empty() ? 0 : TakeEvent();
}

int WaitEvent() {
  while (Queue().empty()) {
    if (Application() == nullptr) return CloseEvent;  // nothing could ever arrive
    QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
  }
  return TakeEvent();
}

int EventGadget() { return LastGadget(); }

}  // namespace platform
