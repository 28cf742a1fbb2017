/*
 * Holds pending toolkit events first in, first out. Push folds repeats into the last pending
 * event, and Take records what it hands out for the Last queries.
 */
#include "platform/toolkit_common/event_queue.h"

#include "platform/toolkit.h"

namespace platform::toolkit_common {

namespace {

bool IsSeek(const ToolkitEvent& event) {
  return event.code == MediaEvent && event.command == MediaCommand::SeekTo;
}

}  // namespace

bool operator==(const ToolkitEvent& a, const ToolkitEvent& b) {
  return a.code == b.code && a.gadget == b.gadget && a.command == b.command &&
         a.position == b.position;
}

void EventQueue::Push(const ToolkitEvent& event) {
  if (!pending_.empty()) {
    ToolkitEvent& last = pending_.back();
    // Only the newest pending event is compared, so seeks separated by any other event each stay
    // queued.
    if (IsSeek(last) && IsSeek(event) && last.gadget == event.gadget) {
      last.position = event.position;
      return;
    }
    if (last == event) return;
  }
  pending_.push_back(event);
}

ToolkitEvent EventQueue::Take() {
  const ToolkitEvent event = pending_.front();
  pending_.pop_front();
  if (event.code == GadgetEvent) lastGadget_ = event.gadget;
  if (event.code == MediaEvent) lastMedia_ = event;
  return event;
}

}  // namespace platform::toolkit_common
