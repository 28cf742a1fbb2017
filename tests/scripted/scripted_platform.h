// The scripted platform: every seam function of toolkit.h, sound.h, shell.h,
// system.h and media_controls.h in memory, with the controls a test uses to drive it and read it
// back. The directory listing is the real POSIX one (shufflo_posix) on real folders; the INI store
// and the registry are in scripted_stores.h.
//
// Time is virtual: platform::SleepMilliseconds advances the clock and nothing
// else does, so a 200-second track plays in microseconds. Events come from a queue
// the test fills, now or at a virtual time or after the Nth MCI open, which is how a
// test ends the program's endless loop. platform::ExitProgram throws ProgramExit.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/media_controls.h"
#include "platform/toolkit.h"
#include "platform/toolkit_common/event_queue.h"
#include "platform/toolkit_common/gadget_kind.h"

namespace scripted {

// Thrown by platform::ExitProgram; the test catches it to see how the program ended.
struct ProgramExit {
  int code;
};

// Thrown by platform::WaitEvent when nothing is queued and nothing is scheduled:
// a real program would wait for ever, a test would hang.
struct NothingToWaitFor {};

// Clears every scripted record and control, the in-memory stores (ResetStores) and
// the core's program-wide state. Call it at the start of every test.
void Reset();

// Defined with the in-memory INI and registry (scripted_stores.h): empties both.
void ResetStores();

// ---------------------------------------------------------------- clock

std::uint64_t Now();  // virtual milliseconds since Reset
int SleepCount();     // calls of platform::SleepMilliseconds
std::uint64_t SleptMilliseconds();

// ---------------------------------------------------------------- events

// The event as the real toolkits queue it: code, gadget (or tray icon), media command
// and seek target.
using Event = platform::toolkit_common::ToolkitEvent;

inline Event Gadget(int gadget) { return {platform::GadgetEvent, gadget}; }
inline Event Tray(int icon = 0) { return {platform::TrayEvent, icon}; }
inline Event Minimize() { return {platform::MinimizeEvent, 0}; }
inline Event Close() { return {platform::CloseEvent, 0}; }
inline Event Media(platform::MediaCommand command, double position = 0) {
  return {platform::MediaEvent, 0, command, position};
}

// Queued at once, by the real toolkits' queue (toolkit_common/event_queue.h): an event
// identical to the last one still pending is not queued a second time, and a seek right
// after a seek still pending replaces its target.
void PostEvent(Event event);
// Queued when the virtual clock reaches `time` (checked by every poll and wait).
void PostEventAt(std::uint64_t time, Event event);
// Queued right after the Nth MCI open command (counted from 1 since Reset),
// whether that open succeeds or not.
void PostEventAfterOpen(int openNumber, Event event);
// Calls `action` for every event a poll or a wait hands out, before the caller sees
// it (to post a follow-up, read gadget texts at that moment, ...). Until Reset.
void OnEventDelivered(std::function<void(const Event&)> action);

int PendingEventCount();
int PollCount();  // calls of platform::PollEvent
int WaitCount();  // calls of platform::WaitEvent

// ---------------------------------------------------------------- windows and gadgets

struct WindowRecord {
  int window = 0;
  std::u16string title;
  int width = 0;
  int height = 0;
  platform::WindowFrame frame = platform::WindowFrame::Main;
  bool open = false;
  bool visible = false;
  bool minimized = false;  // window 0: set when a MinimizeEvent is handed out
  int redraws = 0;
  int openings = 0;  // how often this number was opened since Reset
};

using platform::toolkit_common::GadgetKind;

struct GadgetRecord {
  int window = 0;
  int gadget = 0;
  GadgetKind kind = GadgetKind::StaticText;
  platform::GadgetRect rect{};
  std::u16string text;
  std::u16string tooltip;
  bool hasTooltip = false;
  std::uint32_t hoverColour = 0;
  bool underlined = false;
  int minimum = 0;
  int maximum = 0;
  int image = 0;
  int state = 0;
};

// Makes the next OpenWindow of this number fail (until Reset).
void FailOpenWindow(int window);
// Makes InitToolkit fail (until Reset).
void FailToolkitStart();
// Makes LoadBmpImage refuse every image (until Reset).
void FailImageLoading();

// Every window ever opened, by number (the last opening of a number wins).
const WindowRecord* FindWindow(int window);
// The gadget as it is now; null when it does not exist (never made or its window closed).
const GadgetRecord* FindGadget(int gadget);
// Gadget numbers in the order of their creation, over every window since Reset.
const std::vector<int>& GadgetCreationOrder();
// Every text a gadget was given after its creation, in order (SetGadgetText).
const std::vector<std::u16string>& TextHistory(int gadget);
// Every state the program asked for after the gadget's creation, in order, as asked
// (SetGadgetState; a trackbar shows it clamped to its range, as a real one does).
const std::vector<int>& StateHistory(int gadget);

// What the user does to a gadget without an event: drag a trackbar's thumb, tick
// a check box, type into a field. Raises nothing; post the event yourself.
void SetStateAsUser(int gadget, int state);
void SetTextAsUser(int gadget, const std::u16string& text);

bool ToolkitInitialised();
int ShutdownCount();

// ---------------------------------------------------------------- loaded images

struct ImageRecord {
  int image = 0;
  std::vector<std::uint8_t> bytes;
};
const std::vector<ImageRecord>& LoadedImages();

// ---------------------------------------------------------------- tray

void SetNotificationArea(bool present);  // true after Reset
bool TrayIconShown(int icon);
std::u16string TrayTooltip(int icon);
int TrayIconOwner(int icon);
int TrayAddCount();
int TrayRemoveCount();

// ---------------------------------------------------------------- message boxes and requesters

struct MessageRecord {
  std::u16string title;
  std::u16string text;
};
const std::vector<MessageRecord>& MessagesShown();
// Runs while the box is "open", before ShowMessage returns (the user reading it).
void OnMessageShown(std::function<void(const MessageRecord&)> action);
// Runs on each redraw of an open window, with the window's number.
void OnRedraw(std::function<void(int window)> action);
// Calls of platform::PaintUntilWoken (the main thread repainting while it waits).
int PaintWaitCount();
// Runs at the start of each PaintUntilWoken, on the waiting thread.
void OnPaintWait(std::function<void()> action);
// Runs before each listing of a folder, on the thread that lists it (the scan's own
// and its workers); nullptr for none. The folder is listed once it returns.
void OnListFolder(std::function<void(const std::u16string& folder)> action);
// What platform::ShortPathName answers for this path ("" for every path after Reset).
void SetShortPathName(const std::u16string& path, const std::u16string& shortName);

struct FolderRequest {
  std::u16string prompt;
  std::u16string initialFolder;
};
// The answers of the next folder requesters, in order; "" is a cancel. When none is
// left, a requester answers "" (cancel).
void QueueFolderAnswer(const std::u16string& folder);
const std::vector<FolderRequest>& FolderRequests();

// ---------------------------------------------------------------- sound (simulated MCI device)

// A playable file of this path and length; it opens under any alias.
void AddTrack(const std::u16string& path, std::int32_t lengthMs);
// A file that MCI refuses to open (answer 277, as for an undecodable file).
void AddUnopenableTrack(const std::u16string& path);
// The track's "status ... position" stays at this value while playing (a device
// that never advances), instead of following the clock; an open device too.
void FreezePosition(const std::u16string& path, std::int32_t positionMs);
// The track's data ends at this position, short of its length: from there its device
// reads mode "stopped" and position 0, as one under Wine does at the end of a cut file.
void StopShortAt(const std::u16string& path, std::int32_t positionMs);
// An open of this path started through platform::StartMciString does not return: for
// good, or until the virtual clock has moved on by returnsAfterMs, when it opens as any
// open would. A plain SendMciString open is not held up.
void HangOpen(const std::u16string& path, std::optional<std::uint64_t> returnsAfterMs);
// How many started opens were given up before they returned.
int AbandonedOpens();
// The next status query answers exactly this text instead of the device's number;
// nullopt: it writes nothing at all into the buffer.
void QueueStatusReply(std::optional<std::u16string> reply);

struct MciCall {
  std::u16string command;
  int replyLength = 0;         // as passed
  bool hadReply = false;       // a non-null buffer was passed
  bool replyWasBlank = false;  // the buffer held replyLength spaces and a NUL on entry
  int result = 0;
  std::uint64_t time = 0;  // the virtual clock when it was sent
};
const std::vector<MciCall>& MciLog();
// Just the command texts, in order.
std::vector<std::u16string> MciCommands();
void ClearMciLog();
int MciOpenCount();

// The device as it is now: whether the alias is open and playing, and its position.
bool MciAliasOpen(const std::u16string& alias);
bool MciPlaying(const std::u16string& alias);
std::int32_t MciPositionNow(const std::u16string& alias);
// Moves the device's position (the simulated device ignores the clock for a moment).
void SetMciPosition(const std::u16string& alias, std::int32_t positionMs);

// ---------------------------------------------------------------- media controls

// What the core told the desktop, in order: ReportNowPlaying and ReportSeeked calls
// (ReportPosition comes too often to keep each; see LastReportedPosition).
struct MediaReport {
  enum Kind { NowPlaying, Seeked } kind = NowPlaying;
  std::u16string path;  // NowPlaying
  double length = 0;    // NowPlaying
  bool paused = false;  // NowPlaying
  double position = 0;  // Seeked
};
const std::vector<MediaReport>& MediaReports();
int PositionReportCount();
double LastReportedPosition();
// The window StartMediaControls was given, -1 while not started or after the stop.
int MediaControlsWindow();
int MediaControlsStarts();
int MediaControlsStops();

// ---------------------------------------------------------------- shell and system

void SetSpecialFolder(int folder, const std::u16string& path);  // none after Reset
void SetProgramFileName(const std::u16string& path);  // "/opt/shufflo/shufflo" after Reset

struct ShellCall {
  enum Kind { ShowFile, OpenAddress } kind;
  std::u16string target;         // the file shown or the address opened
  std::u16string workingFolder;  // ShowFile only
};
const std::vector<ShellCall>& ShellCalls();

void SetRandomSeed(std::uint32_t seed);  // 12345 after Reset
int RandomSeedCalls();
// The texts platform::ReportProblem was given, in order (the lines a real backend writes
// after "shufflo: ").
const std::vector<std::u16string>& ProblemLines();

}  // namespace scripted
