// The link text gadget: one line of text with the hand cursor, drawn in the window
// text colour, or in its hover colour while the pointer is over it. The pointer's
// leaving is checked by a 20 ms timer, which notices it also when the pointer jumps
// straight onto another window or the window is hidden under it.
#include <windows.h>

#include <algorithm>
#include <string>

#include "report_failure.h"
#include "toolkit_state.h"
#include "wide_text.h"

namespace platform::win32_backend {

const wchar_t kLinkClass[] = L"ShuffloLinkText";

namespace {

constexpr UINT_PTR kLeaveTimer = 1;
constexpr UINT kLeaveCheckMilliseconds = 20;

Gadget* GadgetOf(HWND handle) {
  int number = 0;
  return FindGadgetOfHandle(handle, &number);
}

void SetHovered(HWND handle, bool hovered) {
  Gadget* gadget = GadgetOf(handle);
  if (!gadget || gadget->hovered == hovered) return;
  gadget->hovered = hovered;
  if (hovered) {
    ::SetTimer(handle, kLeaveTimer, kLeaveCheckMilliseconds, nullptr);
  } else {
    ::KillTimer(handle, kLeaveTimer);
  }
  ::InvalidateRect(handle, nullptr, TRUE);
}

bool PointerIsOver(HWND handle) {
  POINT pointer = {};
  return ::IsWindowVisible(handle) && ::GetCursorPos(&pointer) &&
         ::WindowFromPoint(pointer) == handle;
}

void Paint(HWND handle) {
  PAINTSTRUCT paint = {};
  HDC context = ::BeginPaint(handle, &paint);
  RECT area = {};
  ::GetClientRect(handle, &area);
  ::FillRect(context, &area, ::GetSysColorBrush(COLOR_BTNFACE));

  const Gadget* gadget = GadgetOf(handle);
  const Toolkit& toolkit = State();
  HGDIOBJ previous = ::SelectObject(context, toolkit.font);
  const COLORREF colour =
      gadget && gadget->hovered ? gadget->hoverColour : ::GetSysColor(COLOR_WINDOWTEXT);
  ::SetBkMode(context, TRANSPARENT);
  ::SetTextColor(context, colour);
  const int length = ::GetWindowTextLengthW(handle);
  if (length > 0) {
    std::wstring text(static_cast<size_t>(length) + 1, L'\0');
    const int copied = ::GetWindowTextW(handle, &text[0], length + 1);
    ::DrawTextW(context, text.c_str(), copied, &area,
                DT_LEFT | DT_TOP | DT_SINGLELINE | DT_NOPREFIX);
    if (gadget && gadget->underlined) {
      // Drawn here rather than by an underlined font, so that the line is exactly as
      // wide as the text and has the text's colour on every system.
      SIZE extent = {};
      TEXTMETRICW metrics = {};
      ::GetTextExtentPoint32W(context, text.c_str(), copied, &extent);
      ::GetTextMetricsW(context, &metrics);
      const int thickness = std::max(1, toolkit.dpiY / 96);
      RECT line = {0, metrics.tmAscent + thickness, std::min<LONG>(extent.cx, area.right), 0};
      line.bottom = line.top + thickness;
      HBRUSH brush = ::CreateSolidBrush(colour);
      ::FillRect(context, &line, brush);
      ::DeleteObject(brush);
    }
  }
  ::SelectObject(context, previous);
  ::EndPaint(handle, &paint);
}

LRESULT CALLBACK LinkProcedure(HWND handle, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_SETCURSOR:
      ::SetCursor(::LoadCursorW(nullptr, IDC_HAND));
      return TRUE;
    case WM_MOUSEMOVE:
      SetHovered(handle, true);
      return 0;
    case WM_TIMER:
      if (wParam == kLeaveTimer && !PointerIsOver(handle)) SetHovered(handle, false);
      return 0;
    case WM_LBUTTONUP: {
      int number = 0;
      if (FindGadgetOfHandle(handle, &number)) QueueEvent(platform::GadgetEvent, number);
      return 0;
    }
    case WM_SETTEXT: {
      const LRESULT result = ::DefWindowProcW(handle, message, wParam, lParam);
      ::InvalidateRect(handle, nullptr, TRUE);
      return result;
    }
    case WM_GETFONT:
      return reinterpret_cast<LRESULT>(State().font);
    case WM_SETFONT:
      return 0;  // always drawn in the toolkit's font
    case WM_ERASEBKGND:
      return TRUE;  // WM_PAINT fills the whole area
    case WM_PAINT:
      Paint(handle);
      return 0;
    case WM_DESTROY:
      ::KillTimer(handle, kLeaveTimer);
      return 0;
    default:
      return ::DefWindowProcW(handle, message, wParam, lParam);
  }
}

}  // namespace

bool RegisterLinkClass(HINSTANCE instance) {
  WNDCLASSEXW linkClass = {};
  linkClass.cbSize = sizeof linkClass;
  linkClass.lpfnWndProc = LinkProcedure;
  linkClass.hInstance = instance;
  linkClass.hCursor = ::LoadCursorW(nullptr, IDC_HAND);
  linkClass.lpszClassName = kLinkClass;
  if (::RegisterClassExW(&linkClass)) return true;
  ReportFailure(u"RegisterClassExW(" + Quoted(FromWide(kLinkClass)) + u")", ::GetLastError());
  return false;
}

}  // namespace platform::win32_backend
