// toolkit.h: the one event queue, PollEvent, WaitEvent and EventGadget, and
// media_controls.h's EventMediaCommand and EventMediaPosition. Widgets append
// toolkit events while Qt delivers their input; PollEvent lets Qt process what is
// pending and hands out the first queued event. Unlike the Windows backend there are
// no window messages to report, so PollEvent returns 0 or one of the event codes.
#include <QCoreApplication>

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

}  // namespace platform
