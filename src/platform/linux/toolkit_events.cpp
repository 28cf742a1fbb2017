// toolkit.h: the one event queue, PollEvent, WaitEvent and EventGadget, and the
// repainting while the main thread waits for another; media_controls.h's
// EventMediaCommand and EventMediaPosition. Widgets append toolkit events while Qt
// delivers their input, by the queue's rules (toolkit_common/event_queue.h); PollEvent
// lets Qt process what is pending and hands out the first queued event. Unlike the
// Windows backend there are no window messages to report, so PollEvent returns 0 or one
// of the event codes.
#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>
#include <QTimer>

#include <atomic>
#include <chrono>
#include <thread>

#include "platform/linux/toolkit_state.h"
#include "platform/media_controls.h"
#include "platform/toolkit.h"

namespace platform {

namespace linux_backend {

void QueueEvent(int code, int gadget) { State().events.Push({code, gadget}); }

void QueueMediaEvent(MediaCommand command, double position) {
  State().events.Push({MediaEvent, 0, command, position});
}

void ClearEvents() { State().events.Clear(); }

}  // namespace linux_backend

using linux_backend::State;

int PollEvent() {
  if (State().application != nullptr) QCoreApplication::processEvents(QEventLoop::AllEvents);
  return State().events.Empty() ? 0 : State().events.Take().code;
}

int WaitEvent() {
  while (State().events.Empty()) {
    if (State().application == nullptr) return CloseEvent;  // nothing could ever arrive
    QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
  }
  return State().events.Take().code;
}

int EventGadget() { return State().events.LastGadget(); }

MediaCommand EventMediaCommand() { return State().events.LastMediaCommand(); }

double EventMediaPosition() { return State().events.LastMediaPosition(); }

namespace {

std::atomic<bool> paintWaitWoken{false};

}  // namespace

void PaintUntilWoken(int milliseconds) {
  if (State().application == nullptr) {
    // Nothing to paint; the wait is only the caller's.
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
    while (!paintWaitWoken.exchange(false) && std::chrono::steady_clock::now() < end)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return;
  }
  // Qt keeps the window system's input (keys, buttons, pointer, close requests) aside
  // while user input is excluded, so it still reaches the program's queue in its order,
  // at the next poll; expose and paint events are handled here.
  QElapsedTimer waited;
  waited.start();
  // Lets the wait below see its deadline when nothing else arrives. Armed again on every
  // pass: a timer may fire a little early, and a wait that then found nothing left to
  // wake it would go on until some other event came.
  QTimer deadline;
  deadline.setSingleShot(true);
  deadline.setTimerType(Qt::PreciseTimer);
  for (;;) {
    const qint64 left = milliseconds - waited.elapsed();
    if (paintWaitWoken.exchange(false) || left <= 0) break;
    deadline.start(static_cast<int>(left));
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents |
                                    QEventLoop::WaitForMoreEvents);
  }
  // The input set aside is looked at again only once the event loop is woken (or the
  // window system sends more): without this, a click made during the wait would lie
  // unseen by the next polls until the user moved the pointer.
  if (QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance())
    dispatcher->wakeUp();
}

void WakePainting() {
  paintWaitWoken = true;
  // Ends a processEvents waiting for more events, or else makes the next one return.
  if (QCoreApplication* application = QCoreApplication::instance()) {
    if (QAbstractEventDispatcher* dispatcher =
            QAbstractEventDispatcher::instance(application->thread()))
      dispatcher->wakeUp();
  }
}

}  // namespace platform
