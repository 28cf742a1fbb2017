// toolkit.h: the one event queue, PollEvent, WaitEvent and EventGadget, and the
// repainting while the main thread waits for another; media_controls.h's
// EventMediaCommand and EventMediaPosition. Widgets append toolkit events while Qt
// delivers their input; PollEvent lets Qt process what is pending and hands out the
// first queued event. Unlike the Windows backend there are no window messages to
// report, so PollEvent returns 0 or one of the event codes.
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

namespace {

int TakeEvent() {
  Toolkit& toolkit = State();
  const Event event = toolkit.events.front();
  toolkit.events.pop_front();
  if (event.code == GadgetEvent) toolkit.lastGadget = event.gadget;
  if (event.code == MediaEvent) toolkit.lastMedia = event;
  return event.code;
}

}  // namespace

void QueueEvent(int code, int gadget) {
  std::deque<Event>& events = State().events;
  if (!events.empty() && events.back().code == code && events.back().gadget == gadget) return;
  events.push_back(Event{code, gadget});
}

void QueueMediaEvent(int command, double position) {
  std::deque<Event>& events = State().events;
  const int seek = static_cast<int>(MediaCommand::SeekTo);
  if (!events.empty() && events.back().code == MediaEvent && events.back().gadget == command &&
      (command == seek || events.back().position == position)) {
    events.back().position = position;
    return;
  }
  events.push_back(Event{MediaEvent, command, position});
}

void ClearEvents() { State().events.clear(); }

}  // namespace linux_backend

using linux_backend::State;

int PollEvent() {
  if (State().application != nullptr) QCoreApplication::processEvents(QEventLoop::AllEvents);
  return State().events.empty() ? 0 : linux_backend::TakeEvent();
}

int WaitEvent() {
  while (State().events.empty()) {
    if (State().application == nullptr) return CloseEvent;  // nothing could ever arrive
    QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
  }
  return linux_backend::TakeEvent();
}

int EventGadget() { return State().lastGadget; }

MediaCommand EventMediaCommand() { return static_cast<MediaCommand>(State().lastMedia.gadget); }

double EventMediaPosition() { return State().lastMedia.position; }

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
