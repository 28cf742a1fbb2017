// The toolkit's event queue, the one both backends and the scripted platform keep:
// which events wait side by side and which are taken for one already waiting.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/media_controls.h"
#include "platform/toolkit.h"
#include "platform/toolkit_common/event_queue.h"

namespace {

using platform::MediaCommand;
using platform::toolkit_common::EventQueue;
using platform::toolkit_common::ToolkitEvent;

// Builders for the event kinds; each sets code and gadget, and media events also set command and
// position.
ToolkitEvent Gadget(int gadget) { return {platform::GadgetEvent, gadget}; }
ToolkitEvent Tray(int icon) { return {platform::TrayEvent, icon}; }
ToolkitEvent Close() { return {platform::CloseEvent, 0}; }
ToolkitEvent Media(MediaCommand command, double position = 0) {
  return {platform::MediaEvent, 0, command, position};
}

// Renders code/gadget/command/position for failure messages, since the event type prints no text
// of its own.
std::string Shown(const ToolkitEvent& event) {
  return std::to_string(event.code) + "/" + std::to_string(event.gadget) + "/" +
         std::to_string(static_cast<int>(event.command)) + "/" + std::to_string(event.position);
}

std::string Shown(const std::vector<ToolkitEvent>& events) {
  std::string text;
  for (const ToolkitEvent& event : events) text += " " + Shown(event);
  return text;
}

// An event equal to the one waiting last is dropped. A SeekTo right after a waiting SeekTo
// replaces it with the newer position, so 1000 then 500 leaves only 500. Anything in between keeps
// both, and events with different codes are never merged even when their gadget numbers match, as
// with gadget 0 and a close.
TEST(EventQueue, WhatWaitsAfterEachRunOfEvents) {
  const ToolkitEvent pause = Media(MediaCommand::Pause);
  struct Row {
    const char* what;
    std::vector<ToolkitEvent> queued;
    std::vector<ToolkitEvent> waiting;
  } rows[] = {
      {"a gadget twice", {Gadget(3), Gadget(3)}, {Gadget(3)}},
      {"two gadgets", {Gadget(3), Gadget(4)}, {Gadget(3), Gadget(4)}},
      {"a gadget again after another",
       {Gadget(3), Gadget(4), Gadget(3)},
       {Gadget(3), Gadget(4), Gadget(3)}},
      {"gadget 0 and a close", {Gadget(0), Close()}, {Gadget(0), Close()}},
      {"two tray icons", {Tray(0), Tray(1)}, {Tray(0), Tray(1)}},
      {"a close twice", {Close(), Close()}, {Close()}},
      {"a media command twice", {pause, pause}, {pause}},
      {"two media commands",
       {pause, Media(MediaCommand::Play)},
       {pause, Media(MediaCommand::Play)}},
      {"seeks in a row",
       {Media(MediaCommand::SeekTo, 1000), Media(MediaCommand::SeekTo, 500)},
       {Media(MediaCommand::SeekTo, 500)}},
      {"seeks with a command between",
       {Media(MediaCommand::SeekTo, 1000), pause, Media(MediaCommand::SeekTo, 500)},
       {Media(MediaCommand::SeekTo, 1000), pause, Media(MediaCommand::SeekTo, 500)}},
      {"a seek after a gadget",
       {Gadget(2), Media(MediaCommand::SeekTo, 7)},
       {Gadget(2), Media(MediaCommand::SeekTo, 7)}},
  };
  for (const Row& row : rows) {
    EventQueue queue;
    for (const ToolkitEvent& event : row.queued) queue.Push(event);
    std::vector<ToolkitEvent> waiting;
    while (!queue.Empty()) waiting.push_back(queue.Take());
    EXPECT_EQ(waiting, row.waiting)
        << row.what << ": expected" << Shown(row.waiting) << ", got" << Shown(waiting);
  }
}

// An event taken out no longer counts as pending: the same one queued then waits again.
TEST(EventQueue, OnlyPendingEventsAreCompared) {
  EventQueue queue;
  queue.Push(Gadget(3));
  // After this Take the queue is empty, so the same gadget pushed again has nothing to be compared
  // with and waits.
  queue.Take();
  queue.Push(Gadget(3));
  EXPECT_EQ(queue.Size(), 1u);
  // Pushed behind the waiting gadget, not behind another seek, so it waits as well and the size
  // becomes 2.
  queue.Push(Media(MediaCommand::SeekTo, 1000));
  queue.Take();
  queue.Take();
  // The earlier seek has already been taken, so this one does not replace anything and keeps its
  // own position.
  queue.Push(Media(MediaCommand::SeekTo, 2000));
  ASSERT_EQ(queue.Size(), 1u);
  EXPECT_EQ(queue.Take().position, 2000);
}

// EventGadget and EventMediaCommand report the last of their kind handed out, whatever
// came after it.
TEST(EventQueue, TheLastGadgetAndMediaCommandHandedOut) {
  EventQueue queue;
  // -1 marks that no gadget has been handed out yet.
  EXPECT_EQ(queue.LastGadget(), -1) << "none yet: 0 is a gadget's number";
  // The close and tray events taken after the gadget and the seek must not change what is reported
  // for either.
  for (const ToolkitEvent& event : {Gadget(5), Media(MediaCommand::SeekTo, 1500), Close(), Tray(2)})
    queue.Push(event);
  while (!queue.Empty()) queue.Take();
  EXPECT_EQ(queue.LastGadget(), 5);
  EXPECT_EQ(queue.LastMediaCommand(), MediaCommand::SeekTo);
  // The position of the last SeekTo taken, 1500.
  EXPECT_EQ(queue.LastMediaPosition(), 1500);
}

}  // namespace
