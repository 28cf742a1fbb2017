// The toolkit's one event queue and its rules, kept by both backends and by the
// scripted platform the core tests run on, so that those tests meet the queue the
// program lives with: toolkit.h's "an event identical to the last one still pending is
// not queued a second time", and the desktop's seeks merged while they wait.
#pragma once

#include <cstddef>
#include <deque>

#include "platform/media_controls.h"

namespace platform::toolkit_common {

struct ToolkitEvent {
  int code = 0;    // GadgetEvent, TrayEvent, MinimizeEvent, CloseEvent or MediaEvent
  int gadget = 0;  // a GadgetEvent's gadget, a TrayEvent's tray icon; for another event
                   // the window it is about where the backend knows it, else 0
  MediaCommand command = MediaCommand::PlayPause;  // a MediaEvent's
  double position = 0.0;                           // a MediaEvent's SeekTo target, in ms
};

bool operator==(const ToolkitEvent& a, const ToolkitEvent& b);

class EventQueue {
 public:
  // Appends the event unless an identical one is the last still pending. A seek queued
  // right after a seek still pending replaces that one's target instead: a drag along
  // the desktop's seek bar sends many, and only where the user let go counts.
  void Push(const ToolkitEvent& event);

  bool Empty() const { return pending_.empty(); }
  std::size_t Size() const { return pending_.size(); }
  void Clear() { pending_.clear(); }

  // Removes the first pending event (there must be one) and returns it; what
  // EventGadget, EventMediaCommand and EventMediaPosition report comes from it.
  ToolkitEvent Take();

  // Of the last GadgetEvent handed out; -1 before the first, 0 being a gadget number.
  int LastGadget() const { return lastGadget_; }
  // Of the last MediaEvent handed out.
  MediaCommand LastMediaCommand() const { return lastMedia_.command; }
  double LastMediaPosition() const { return lastMedia_.position; }

 private:
  std::deque<ToolkitEvent> pending_;
  int lastGadget_ = -1;
  ToolkitEvent lastMedia_;
};

}  // namespace platform::toolkit_common
