// The scripted toolkit: windows, gadgets, the event queue, tray icons, the message
// box and the folder requester, all as records a test reads. Nothing is drawn.
#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <set>

#include "platform/toolkit.h"
#include "scripted/scripted_internal.h"
#include "scripted/scripted_platform.h"

namespace scripted {

namespace {

// Owner window and tooltip of one shown tray icon, keyed by icon number in Toolkit::tray.
struct TrayRecord {
  int owner = 0;
  std::u16string tooltip;
};

// An event scheduled for a virtual clock time; QueueDueEvents moves it to the queue once the clock
// reaches that time.
struct Timed {
  std::uint64_t time;
  Event event;
};

// Everything the scripted toolkit keeps, rebuilt by ResetToolkit; window records outlive closing,
// with open cleared, so a test can still read them.
struct Toolkit {
  bool initialised = false;
  bool failStart = false;
  int shutdowns = 0;
  std::map<int, WindowRecord> windows;
  // Numbers that OpenWindow refuses every time until the toolkit is reset.
  std::set<int> failingWindows;
  std::map<int, GadgetRecord> gadgets;
  // Appended on every successful Create, repeats included, and not pruned when gadgets are
  // destroyed.
  std::vector<int> creationOrder;
  // Only SetGadgetText calls are recorded; creation text and SetTextAsUser are not.
  std::map<int, std::vector<std::u16string>> textHistory;
  // The values SetGadgetState was given, before clamping or normalising.
  std::map<int, std::vector<int>> stateHistory;
  bool failImages = false;
  std::vector<ImageRecord> images;
  // Starts at 1 so that 0 can mean failure from LoadBmpImage.
  int nextImage = 1;

  platform::toolkit_common::EventQueue queue;
  std::vector<Timed> timed;  // kept in posting order; due ones move to the queue
  // Events waiting for the open with that number; OpenCommandSent moves them to the queue.
  std::multimap<int, Event> afterOpen;
  // Called with each event as HandOut gives it to the program.
  std::function<void(const Event&)> onDelivered;
  int polls = 0;
  int waits = 0;

  bool notificationArea = true;
  std::map<int, TrayRecord> tray;
  int trayAdds = 0;
  int trayRemoves = 0;

  std::vector<MessageRecord> messages;
  std::function<void(const MessageRecord&)> onMessage;
  std::function<void(int)> onRedraw;
  int paintWaits = 0;
  std::function<void()> onPaintWait;
  std::deque<std::u16string> folderAnswers;
  std::vector<FolderRequest> folderRequests;
};

// Function-local static, so every scripted call shares one Toolkit.
Toolkit& State() {
  static Toolkit state;
  return state;
}

// WakePainting comes from another thread: its flag lives apart from the rest, which
// only the program's main thread touches.
struct PaintWake {
  std::mutex mutex;
  std::condition_variable woken;
  // Set by WakePainting and cleared by PaintUntilWoken, so a wake that arrives before the wait
  // starts is not lost.
  bool pending = false;
};

PaintWake& Wake() {
  static PaintWake wake;
  return wake;
}

// Empty histories returned by reference for gadgets that never got an entry.
const std::vector<std::u16string> kNoTexts;
const std::vector<int> kNoStates;

void Enqueue(const Event& event) { State().queue.Push(event); }

// Example: events posted for 30, 10 and then 10 again, with the clock at 20: both 10s are queued
// in posting order and the 30 stays.
void QueueDueEvents() {
  auto& timed = State().timed;
  // Earliest first; equal times keep the order in which they were posted.
  std::stable_sort(timed.begin(), timed.end(),
                   [](const Timed& a, const Timed& b) { return a.time < b.time; });
  std::size_t due = 0;
  while (due < timed.size() && timed[due].time <= Now()) Enqueue(timed[due++].event);
  timed.erase(timed.begin(), timed.begin() + static_cast<std::ptrdiff_t>(due));
}

// Closed or unknown windows give nullptr, so the calls below ignore them.
WindowRecord* OpenWindowRecord(int window) {
  auto found = State().windows.find(window);
  return found == State().windows.end() || !found->second.open ? nullptr : &found->second;
}

// The queue must not be empty; PollEvent checks this, and WaitEvent either fills it or throws
// first.
int HandOut() {
  Toolkit& state = State();
  const Event event = state.queue.Take();
  // The window system has minimized the window by the time it reports it.
  if (event.code == platform::MinimizeEvent) {
    // Only window 0 is marked minimized, whichever window the event came from.
    if (WindowRecord* window = OpenWindowRecord(0)) window->minimized = true;
  }
  // The hook runs after the minimized flag is set, so it sees the window as the program will.
  if (state.onDelivered) state.onDelivered(event);
  return event.code;
}

GadgetRecord* GadgetNamed(int gadget) {
  auto found = State().gadgets.find(gadget);
  return found == State().gadgets.end() ? nullptr : &found->second;
}

// Erasing returns the next iterator, which keeps the loop valid while it removes entries.
void DestroyGadgetsOf(int window) {
  auto& gadgets = State().gadgets;
  for (auto it = gadgets.begin(); it != gadgets.end();) {
    it = it->second.window == window ? gadgets.erase(it) : std::next(it);
  }
}

void Create(int window, int gadget, GadgetKind kind, platform::GadgetRect rect,
            const std::u16string& text, GadgetRecord extra = {}) {
  // Without an open window the call leaves no record at all, not even in the creation order.
  if (OpenWindowRecord(window) == nullptr) return;  // no window, no gadget, no report
  extra.window = window;
  extra.gadget = gadget;
  extra.kind = kind;
  extra.rect = rect;
  extra.text = text;
  // A gadget number already in use is replaced, even if it belonged to another window.
  State().gadgets[gadget] = extra;
  State().creationOrder.push_back(gadget);
}

}  // namespace

namespace internal {

void ResetToolkit() {
  State() = Toolkit();
  // The wake flag sits behind its own mutex because WakePainting may set it from another thread.
  std::lock_guard<std::mutex> lock(Wake().mutex);
  Wake().pending = false;
}

// The scripted sound device calls this after each open it executes; events sharing a number keep
// the order in which they were posted.
void OpenCommandSent(int openNumber) {
  auto range = State().afterOpen.equal_range(openNumber);
  for (auto it = range.first; it != range.second; ++it) Enqueue(it->second);
  State().afterOpen.erase(range.first, range.second);
}

}  // namespace internal

void PostEvent(Event event) { Enqueue(event); }
// A time already past is queued at the next poll or wait.
void PostEventAt(std::uint64_t time, Event event) { State().timed.push_back({time, event}); }
void PostEventAfterOpen(int openNumber, Event event) {
  State().afterOpen.emplace(openNumber, event);
}
void OnEventDelivered(std::function<void(const Event&)> action) {
  State().onDelivered = std::move(action);
}
int PendingEventCount() { return static_cast<int>(State().queue.Size()); }
int PollCount() { return State().polls; }
int WaitCount() { return State().waits; }

void FailOpenWindow(int window) { State().failingWindows.insert(window); }
void FailToolkitStart() { State().failStart = true; }
void FailImageLoading() { State().failImages = true; }

const WindowRecord* FindWindow(int window) {
  auto found = State().windows.find(window);
  return found == State().windows.end() ? nullptr : &found->second;
}
const GadgetRecord* FindGadget(int gadget) { return GadgetNamed(gadget); }
const std::vector<int>& GadgetCreationOrder() { return State().creationOrder; }
const std::vector<std::u16string>& TextHistory(int gadget) {
  auto found = State().textHistory.find(gadget);
  return found == State().textHistory.end() ? kNoTexts : found->second;
}
const std::vector<int>& StateHistory(int gadget) {
  auto found = State().stateHistory.find(gadget);
  return found == State().stateHistory.end() ? kNoStates : found->second;
}

// Unlike SetGadgetState, this writes no history, clamps only trackbars and leaves a check box's
// value as given.
void SetStateAsUser(int gadget, int state) {
  if (GadgetRecord* record = GadgetNamed(gadget)) {
    record->state = record->kind == GadgetKind::Trackbar
                        ? std::clamp(state, record->minimum, record->maximum)
                        : state;
  }
}
void SetTextAsUser(int gadget, const std::u16string& text) {
  if (GadgetRecord* record = GadgetNamed(gadget)) record->text = text;
}

bool ToolkitInitialised() { return State().initialised; }
int ShutdownCount() { return State().shutdowns; }
const std::vector<ImageRecord>& LoadedImages() { return State().images; }

void SetNotificationArea(bool present) { State().notificationArea = present; }
bool TrayIconShown(int icon) { return State().tray.count(icon) != 0; }
std::u16string TrayTooltip(int icon) {
  auto found = State().tray.find(icon);
  return found == State().tray.end() ? std::u16string() : found->second.tooltip;
}
int TrayIconOwner(int icon) {
  auto found = State().tray.find(icon);
  return found == State().tray.end() ? -1 : found->second.owner;
}
int TrayAddCount() { return State().trayAdds; }
int TrayRemoveCount() { return State().trayRemoves; }

const std::vector<MessageRecord>& MessagesShown() { return State().messages; }
void OnMessageShown(std::function<void(const MessageRecord&)> action) {
  State().onMessage = std::move(action);
}
void OnRedraw(std::function<void(int window)> action) { State().onRedraw = std::move(action); }
int PaintWaitCount() { return State().paintWaits; }
void OnPaintWait(std::function<void()> action) { State().onPaintWait = std::move(action); }
void QueueFolderAnswer(const std::u16string& folder) { State().folderAnswers.push_back(folder); }
const std::vector<FolderRequest>& FolderRequests() { return State().folderRequests; }

}  // namespace scripted

namespace platform {

using scripted::GadgetKind;
using scripted::GadgetRecord;

// Fails only when FailToolkitStart was called, and then keeps failing until reset.
bool InitToolkit() {
  if (scripted::State().failStart) return false;
  scripted::State().initialised = true;
  return true;
}

// Windows are closed but kept with their opening counts; gadget creation order, histories and the
// image counter survive, while gadgets, tray icons and images go.
void ShutdownToolkit() {
  auto& state = scripted::State();
  ++state.shutdowns;
  for (auto& [number, window] : state.windows) {
    window.open = false;
    window.visible = false;
  }
  state.gadgets.clear();
  state.tray.clear();
  state.images.clear();
  state.initialised = false;
}

// Throwing hands control back to the test, which catches ProgramExit with the code.
void ExitProgram(int code) { throw scripted::ProgramExit{code}; }

// Reopening rebuilds the record, resetting minimized and redraws, and keeps only the opening
// count; gadgets left from the earlier opening are destroyed first.
bool OpenWindow(int window, const std::u16string& title, int width, int height, WindowFrame frame) {
  auto& state = scripted::State();
  if (state.failingWindows.count(window) != 0) return false;
  scripted::DestroyGadgetsOf(window);
  scripted::WindowRecord& record = state.windows[window];
  int openings = record.openings;
  record = scripted::WindowRecord();
  record.window = window;
  record.title = title;
  record.width = width;
  record.height = height;
  record.frame = frame;
  record.open = true;
  record.visible = true;
  record.openings = openings + 1;
  return true;
}

void CloseNumberedWindow(int window) {
  if (scripted::WindowRecord* record = scripted::OpenWindowRecord(window)) {
    record->open = false;
    record->visible = false;
    scripted::DestroyGadgetsOf(window);
  }
}

void HideNumberedWindow(int window) {
  if (scripted::WindowRecord* record = scripted::OpenWindowRecord(window)) record->visible = false;
}

void ShowNumberedWindow(int window) {
  if (scripted::WindowRecord* record = scripted::OpenWindowRecord(window)) record->visible = true;
}

// Clears only the flag HandOut sets when a minimize event is delivered.
void RestoreNumberedWindow(int window) {
  if (scripted::WindowRecord* record = scripted::OpenWindowRecord(window))
    record->minimized = false;
}

// Counts the redraw before running the test's hook, so the hook sees the new count.
void RedrawNumberedWindow(int window) {
  if (scripted::WindowRecord* record = scripted::OpenWindowRecord(window)) {
    ++record->redraws;
    if (scripted::State().onRedraw) scripted::State().onRedraw(window);
  }
}

// The test's hook runs before the wait and may call WakePainting, making the wait end at once; on
// timeout or wake the flag is cleared.
void PaintUntilWoken(int milliseconds) {
  ++scripted::State().paintWaits;
  if (scripted::State().onPaintWait) scripted::State().onPaintWait();
  // Real time, not the virtual clock: the wait is for another thread.
  scripted::PaintWake& wake = scripted::Wake();
  std::unique_lock<std::mutex> lock(wake.mutex);
  wake.woken.wait_for(lock, std::chrono::milliseconds(milliseconds), [&] { return wake.pending; });
  wake.pending = false;
}

// The flag is set under the lock and notified after the lock is released, so the waiting thread
// can take the mutex as soon as it wakes.
void WakePainting() {
  scripted::PaintWake& wake = scripted::Wake();
  {
    std::lock_guard<std::mutex> lock(wake.mutex);
    wake.pending = true;
  }
  wake.woken.notify_all();
}

void CreateLinkText(int window, int gadget, GadgetRect rect, const std::u16string& text,
                    std::uint32_t hoverColour, bool underlined) {
  GadgetRecord extra;
  extra.hoverColour = hoverColour;
  extra.underlined = underlined;
  scripted::Create(window, gadget, GadgetKind::LinkText, rect, text, extra);
}

void CreatePushButton(int window, int gadget, GadgetRect rect, const std::u16string& text) {
  scripted::Create(window, gadget, GadgetKind::PushButton, rect, text);
}

void CreateImageButton(int window, int gadget, GadgetRect rect, int image) {
  GadgetRecord extra;
  extra.image = image;
  scripted::Create(window, gadget, GadgetKind::ImageButton, rect, u"", extra);
}

void CreateTrackbar(int window, int gadget, GadgetRect rect, int minimum, int maximum) {
  GadgetRecord extra;
  extra.minimum = minimum;
  extra.maximum = maximum;
  // A new trackbar starts at its minimum value.
  extra.state = minimum;
  scripted::Create(window, gadget, GadgetKind::Trackbar, rect, u"", extra);
}

void CreateStaticText(int window, int gadget, GadgetRect rect, const std::u16string& text) {
  scripted::Create(window, gadget, GadgetKind::StaticText, rect, text);
}

void CreateEditField(int window, int gadget, GadgetRect rect, const std::u16string& text) {
  scripted::Create(window, gadget, GadgetKind::EditField, rect, text);
}

void CreateCheckBox(int window, int gadget, GadgetRect rect, const std::u16string& text) {
  scripted::Create(window, gadget, GadgetKind::CheckBox, rect, text);
}

// Unknown gadgets are ignored and get no history entry.
void SetGadgetText(int gadget, const std::u16string& text) {
  if (GadgetRecord* record = scripted::GadgetNamed(gadget)) {
    record->text = text;
    scripted::State().textHistory[gadget].push_back(text);
  }
}

std::u16string GadgetText(int gadget) {
  const GadgetRecord* record = scripted::GadgetNamed(gadget);
  return record == nullptr ? std::u16string() : record->text;
}

// The history keeps the raw value: on a 0 to 100 trackbar, 150 is recorded as 150 and stored as
// 100; a check box stores any nonzero value as 1.
void SetGadgetState(int gadget, int state) {
  GadgetRecord* record = scripted::GadgetNamed(gadget);
  if (record == nullptr) return;
  scripted::State().stateHistory[gadget].push_back(state);
  switch (record->kind) {
    case GadgetKind::Trackbar:
      record->state = std::clamp(state, record->minimum, record->maximum);
      break;
    case GadgetKind::CheckBox:
      record->state = state != 0 ? 1 : 0;
      break;
    default:
      record->state = state;
  }
}

// An unknown gadget reads 0.
int GadgetState(int gadget) {
  const GadgetRecord* record = scripted::GadgetNamed(gadget);
  return record == nullptr ? 0 : record->state;
}

void SetGadgetTooltip(int gadget, const std::u16string& text) {
  if (GadgetRecord* record = scripted::GadgetNamed(gadget)) {
    record->tooltip = text;
    record->hasTooltip = true;
  }
}

// Refused when failing is switched on, when there are no bytes, when there are fewer than 54, or
// when the first two are not "BM".
int LoadBmpImage(const std::uint8_t* bytes, std::size_t size) {
  auto& state = scripted::State();
  if (state.failImages || bytes == nullptr || size < 54 || bytes[0] != 'B' || bytes[1] != 'M') {
    return 0;
  }
  // Bytes 2 to 5 read as a little-endian size: a 70 byte image carries 46 00 00 00, and any other
  // value is refused.
  std::uint32_t declared = static_cast<std::uint32_t>(bytes[2]) | (bytes[3] << 8) |
                           (bytes[4] << 16) | (static_cast<std::uint32_t>(bytes[5]) << 24);
  if (declared != size) return 0;
  int image = state.nextImage++;
  state.images.push_back({image, std::vector<std::uint8_t>(bytes, bytes + size)});
  return image;
}

// Never moves the clock; 0 means nothing was due.
int PollEvent() {
  auto& state = scripted::State();
  ++state.polls;
  scripted::QueueDueEvents();
  return state.queue.Empty() ? 0 : scripted::HandOut();
}

// With nothing queued and nothing scheduled the wait could never end, so it throws
// NothingToWaitFor; events waiting for an open do not count.
int WaitEvent() {
  auto& state = scripted::State();
  ++state.waits;
  scripted::QueueDueEvents();
  if (state.queue.Empty()) {
    if (state.timed.empty()) throw scripted::NothingToWaitFor{};
    // Waiting is the one other way virtual time passes: to the next scheduled event.
    std::uint64_t next = state.timed.front().time;
    for (const auto& timed : state.timed) next = std::min(next, timed.time);
    // Every event due at that time is queued together, so the queue is not empty when HandOut
    // runs.
    scripted::internal::AdvanceClockTo(next);
    scripted::QueueDueEvents();
  }
  return scripted::HandOut();
}

int EventGadget() { return scripted::State().queue.LastGadget(); }

MediaCommand EventMediaCommand() { return scripted::State().queue.LastMediaCommand(); }
double EventMediaPosition() { return scripted::State().queue.LastMediaPosition(); }

bool HasNotificationArea() { return scripted::State().notificationArea; }

// Adding an icon number already shown still counts as an add, and resets its tooltip to empty.
void AddTrayIcon(int icon, int ownerWindow) {
  auto& state = scripted::State();
  ++state.trayAdds;
  state.tray[icon] = scripted::TrayRecord{ownerWindow, u""};
}

void SetTrayTooltip(int icon, const std::u16string& text) {
  auto found = scripted::State().tray.find(icon);
  // Tooltips are cut to 63 units; an icon not shown is ignored.
  if (found != scripted::State().tray.end()) found->second.tooltip = text.substr(0, 63);
}

void RemoveTrayIcon(int icon) {
  auto& state = scripted::State();
  // Only removals of a shown icon are counted.
  if (state.tray.erase(icon) != 0) ++state.trayRemoves;
}

void ShowMessage(const std::u16string& title, const std::u16string& text) {
  auto& state = scripted::State();
  state.messages.push_back({title, text});
  // The hook receives the record as stored, after it has been added to the list.
  if (state.onMessage) state.onMessage(state.messages.back());
}

std::u16string RequestFolder(const std::u16string& prompt, const std::u16string& initialFolder) {
  auto& state = scripted::State();
  // The request is recorded even when no answer is queued, and then the result is an empty string.
  state.folderRequests.push_back({prompt, initialFolder});
  if (state.folderAnswers.empty()) return std::u16string();
  std::u16string answer = state.folderAnswers.front();
  state.folderAnswers.pop_front();
  return answer;
}

}  // namespace platform
