// toolkit.h and media_controls.h: the one event queue, PollEvent, WaitEvent, EventGadget
// and EventMediaCommand, and the repainting while the main thread waits for another.
// Window procedures append toolkit events while a message is dispatched, by the queue's
// rules (toolkit_common/event_queue.h); PollEvent hands them out first and otherwise
// dispatches at most one message without waiting, reporting that message's number (the
// Linux backend has no messages to report). WaitEvent dispatches until a toolkit event
// is queued, so it returns only event codes.
#include <windows.h>

#include "toolkit_state.h"

namespace platform::win32_backend {
namespace {

bool TakeEvent(int* code) {
  toolkit_common::EventQueue& events = State().events;
  if (events.Empty()) return false;
  *code = events.Take().code;
  return true;
}

// The windows are not dialogs, so Tab and Shift+Tab are walked here; IsDialogMessage
// would also turn Enter and Esc into IDOK (1) and IDCANCEL (2), which are gadget numbers.
bool MoveFocusByTab(const MSG& message) {
  if (message.message != WM_KEYDOWN || message.wParam != VK_TAB || !message.hwnd) return false;
  HWND top = ::GetAncestor(message.hwnd, GA_ROOT);
  int number = 0;
  if (!top || !FindWindowNumber(top, &number)) return false;
  const bool backwards = ::GetKeyState(VK_SHIFT) < 0;
  HWND next = ::GetNextDlgTabItem(top, ::GetFocus(), backwards ? TRUE : FALSE);
  if (next) ::SetFocus(next);
  return true;
}

void Dispatch(const MSG& message) {
  if (MoveFocusByTab(message)) return;
  ::TranslateMessage(&message);
  ::DispatchMessageW(&message);
}

// A dispatched message is reported by its number; the rare numbers that would read as
// "nothing pending" (WM_NULL) or as one of the event codes are moved out of their way.
int MessageCode(UINT message) {
  const int code = static_cast<int>(message);
  if (code == 0 || code == platform::GadgetEvent || code == platform::TrayEvent ||
      code == platform::MinimizeEvent || code == platform::CloseEvent ||
      code == platform::MediaEvent)
    return code | 0x40000000;
  return code;
}

}  // namespace

void QueueEvent(int code, int number) { State().events.Push({code, number}); }

void QueueMediaEvent(platform::MediaCommand command, double position) {
  State().events.Push({platform::MediaEvent, 0, command, position});
}

void ClearEvents() { State().events.Clear(); }

}  // namespace platform::win32_backend

namespace platform {

int PollEvent() {
  int code = 0;
  if (win32_backend::TakeEvent(&code)) return code;
  MSG message = {};
  if (!::PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) return 0;
  win32_backend::Dispatch(message);
  return win32_backend::MessageCode(message.message);
}

int WaitEvent() {
  int code = 0;
  while (!win32_backend::TakeEvent(&code)) {
    MSG message = {};
    // 0 is WM_QUIT, which this program never posts; -1 cannot happen without a window filter.
    if (::GetMessageW(&message, nullptr, 0, 0) <= 0) continue;
    win32_backend::Dispatch(message);
  }
  return code;
}

int EventGadget() { return win32_backend::State().events.LastGadget(); }

MediaCommand EventMediaCommand() { return win32_backend::State().events.LastMediaCommand(); }

double EventMediaPosition() { return win32_backend::State().events.LastMediaPosition(); }

namespace {

// Set by WakePainting, taken by the wait it ends (auto-reset).
HANDLE PaintWaitWakeUp() {
  static const HANDLE event = ::CreateEventW(nullptr, FALSE, FALSE, nullptr);
  return event;
}

}  // namespace

void PaintUntilWoken(int milliseconds) {
  // Only WM_PAINT is taken from the queue: input and every other posted message wait
  // for PollEvent in their order. Messages sent by other threads and programs are
  // handled inside PeekMessageW as always.
  const HANDLE wakeUp = PaintWaitWakeUp();
  const ULONGLONG end = ::GetTickCount64() + static_cast<ULONGLONG>(milliseconds);
  for (;;) {
    MSG message = {};
    while (::PeekMessageW(&message, nullptr, WM_PAINT, WM_PAINT, PM_REMOVE))
      ::DispatchMessageW(&message);
    const ULONGLONG now = ::GetTickCount64();
    if (now >= end) return;
    const DWORD waited = ::MsgWaitForMultipleObjects(wakeUp ? 1 : 0, &wakeUp, FALSE,
                                                     static_cast<DWORD>(end - now), QS_PAINT);
    if (waited != WAIT_OBJECT_0 + (wakeUp ? 1 : 0)) return;  // woken, timed out or failed
  }
}

void WakePainting() {
  if (const HANDLE wakeUp = PaintWaitWakeUp()) ::SetEvent(wakeUp);
}

}  // namespace platform
