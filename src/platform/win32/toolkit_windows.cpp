// toolkit.h: the toolkit's start and shutdown, the numbered top-level windows, and
// the window procedure that turns their messages into events. Sizes are scaled by the
// display's DPI here (Qt does that by itself in the Linux backend). The event queue is
// in toolkit_events.cpp, gadgets, tray and dialogs in files of their own.
#include <windows.h>
#include <commctrl.h>
#include <ole2.h>

#include <algorithm>
#include <vector>

#include "dpi_scale.h"
#include "report_failure.h"
#include "sound_shutdown.h"
#include "toolkit_state.h"
#include "tray_message.h"
#include "wide_text.h"

namespace platform::win32_backend {

const wchar_t kWindowClass[] = L"ShuffloWindow";

namespace {

constexpr int kProgramIcon = 1;

DWORD FrameStyle(platform::WindowFrame frame) {
  // No WS_THICKFRAME and no WS_MAXIMIZEBOX: the size never changes, and the shell
  // shows the maximize box greyed next to the minimize box.
  return frame == platform::WindowFrame::Main
             ? WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX
             : WS_OVERLAPPED | WS_CAPTION;
}

void HandleSize(HWND handle, WPARAM kind) {
  int number = 0;
  if (!FindWindowNumber(handle, &number)) return;
  Window& window = State().windows[number];
  if (kind == SIZE_MINIMIZED) {
    // Showing a hidden minimized window can report SIZE_MINIMIZED again; only the
    // step into the minimized state is an event.
    if (!window.minimized) QueueEvent(platform::MinimizeEvent, number);
    window.minimized = true;
  } else if (kind == SIZE_RESTORED || kind == SIZE_MAXIMIZED) {
    window.minimized = false;
  }
}

void HandleCommand(WPARAM wParam, LPARAM lParam) {
  if (!lParam) return;  // menus and accelerators: the program has neither
  int number = 0;
  const Gadget* gadget = FindGadgetOfHandle(reinterpret_cast<HWND>(lParam), &number);
  if (!gadget || HIWORD(wParam) != BN_CLICKED) return;
  if (gadget->kind == GadgetKind::PushButton || gadget->kind == GadgetKind::ImageButton ||
      gadget->kind == GadgetKind::CheckBox)
    QueueEvent(platform::GadgetEvent, number);
}

void HandleScroll(LPARAM lParam) {
  int number = 0;
  const Gadget* gadget = FindGadgetOfHandle(reinterpret_cast<HWND>(lParam), &number);
  if (gadget && gadget->kind == GadgetKind::Trackbar) QueueEvent(platform::GadgetEvent, number);
}

LRESULT CALLBACK WindowProcedure(HWND handle, UINT message, WPARAM wParam, LPARAM lParam) {
  LRESULT result = 0;
  if (HandleMediaMessage(handle, message, wParam, lParam, &result)) return result;
  switch (message) {
    case WM_COMMAND:
      HandleCommand(wParam, lParam);
      return 0;
    case WM_HSCROLL:
      HandleScroll(lParam);
      return 0;
    case WM_CLOSE: {
      // A close request never destroys the window: the program decides what it means.
      int number = 0;
      if (FindWindowNumber(handle, &number)) QueueEvent(platform::CloseEvent, number);
      return 0;
    }
    case WM_SIZE:
      HandleSize(handle, wParam);
      break;
    case WM_DRAWITEM:
      DrawImageButton(*reinterpret_cast<const DRAWITEMSTRUCT*>(lParam));
      return TRUE;
    case WM_CTLCOLORSTATIC:
    case WM_CTLCOLORBTN: {
      // Static texts, check boxes and the trackbar on the window's own background.
      HDC context = reinterpret_cast<HDC>(wParam);
      ::SetTextColor(context, ::GetSysColor(COLOR_WINDOWTEXT));
      ::SetBkColor(context, ::GetSysColor(COLOR_BTNFACE));
      return reinterpret_cast<LRESULT>(::GetSysColorBrush(COLOR_BTNFACE));
    }
    case WM_SETFOCUS: {
      // Keys go to a gadget, not to the bare window.
      HWND first = ::GetNextDlgTabItem(handle, nullptr, FALSE);
      if (first) ::SetFocus(first);
      return 0;
    }
    default:
      if (message == kTrayCallbackMessage) {
        HandleTrayMessage(handle, wParam, lParam);
        return 0;
      }
      if (message == State().taskbarCreated && message != 0) {
        ShowTrayIconsAgain(handle);
        return 0;
      }
      break;
  }
  return ::DefWindowProcW(handle, message, wParam, lParam);
}

bool RegisterWindowClass(HINSTANCE instance) {
  WNDCLASSEXW windowClass = {};
  windowClass.cbSize = sizeof windowClass;
  windowClass.lpfnWndProc = WindowProcedure;
  windowClass.hInstance = instance;
  windowClass.hCursor = ::LoadCursorW(nullptr, IDC_ARROW);
  windowClass.hbrBackground = reinterpret_cast<HBRUSH>(static_cast<INT_PTR>(COLOR_BTNFACE + 1));
  windowClass.lpszClassName = kWindowClass;
  if (::RegisterClassExW(&windowClass)) return true;
  ReportFailure(u"RegisterClassExW(" + Quoted(FromWide(kWindowClass)) + u")", ::GetLastError());
  return false;
}

}  // namespace

Toolkit& State() {
  static Toolkit toolkit;
  return toolkit;
}

bool FindWindowNumber(HWND handle, int* number) {
  for (const auto& entry : State().windows) {
    if (entry.second.handle == handle) {
      *number = entry.first;
      return true;
    }
  }
  return false;
}

Window* FindNumberedWindow(int number) {
  auto found = State().windows.find(number);
  return found == State().windows.end() ? nullptr : &found->second;
}

Gadget* FindGadget(int number) {
  auto found = State().gadgets.find(number);
  return found == State().gadgets.end() ? nullptr : &found->second;
}

Gadget* FindGadgetOfHandle(HWND handle, int* number) {
  for (auto& entry : State().gadgets) {
    if (entry.second.handle == handle) {
      *number = entry.first;
      return &entry.second;
    }
  }
  return nullptr;
}

}  // namespace platform::win32_backend

namespace platform {

bool InitToolkit() {
  win32_backend::Toolkit& toolkit = win32_backend::State();
  if (toolkit.started) return true;
  toolkit.instance = ::GetModuleHandleW(nullptr);

  INITCOMMONCONTROLSEX controls = {};
  controls.dwSize = sizeof controls;
  controls.dwICC = ICC_STANDARD_CLASSES | ICC_BAR_CLASSES | ICC_WIN95_CLASSES;
  ::InitCommonControlsEx(&controls);
  // The folder browser's new dialog style needs OLE on this thread.
  ::OleInitialize(nullptr);

  HDC screen = ::GetDC(nullptr);
  if (screen) {
    toolkit.dpiX = ::GetDeviceCaps(screen, LOGPIXELSX);
    toolkit.dpiY = ::GetDeviceCaps(screen, LOGPIXELSY);
    ::ReleaseDC(nullptr, screen);
  }
  if (toolkit.dpiX <= 0) toolkit.dpiX = win32_backend::kBaseDpi;
  if (toolkit.dpiY <= 0) toolkit.dpiY = win32_backend::kBaseDpi;

  win32_backend::CreateFonts();
  toolkit.taskbarCreated = ::RegisterWindowMessageW(L"TaskbarCreated");
  if (!win32_backend::RegisterWindowClass(toolkit.instance) ||
      !win32_backend::RegisterLinkClass(toolkit.instance))
    return false;
  toolkit.started = true;
  return true;
}

void ShutdownToolkit() {
  win32_backend::Toolkit& toolkit = win32_backend::State();
  win32_backend::ShutdownTray();
  std::vector<int> numbers;
  for (const auto& entry : toolkit.windows) numbers.push_back(entry.first);
  for (int number : numbers) CloseNumberedWindow(number);
  for (const auto& entry : toolkit.images) ::DeleteObject(entry.second.bitmap);
  toolkit.images.clear();
  win32_backend::ClearEvents();
  win32_backend::DeleteFonts();
  if (toolkit.started) {
    ::UnregisterClassW(win32_backend::kWindowClass, toolkit.instance);
    ::UnregisterClassW(win32_backend::kLinkClass, toolkit.instance);
    ::OleUninitialize();
  }
  toolkit.started = false;
}

void ExitProgram(int code) {
  // An MCI call that has not returned (an open, or a command given up on) holds
  // whatever its decoder locked, and ExitProcess lets every DLL detach first
  // ("ExitProcess function": a DLL's detach code that takes a lock a terminated thread
  // held deadlocks; when the state of every thread is not known, TerminateProcess is
  // better). Nothing waits for that thread then.
  if (win32_backend::MciCallStillRunning())
    ::TerminateProcess(::GetCurrentProcess(), static_cast<UINT>(code));
  ::ExitProcess(static_cast<UINT>(code));
}

bool OpenWindow(int window, const std::u16string& title, int width, int height, WindowFrame frame) {
  win32_backend::Toolkit& toolkit = win32_backend::State();
  if (!toolkit.started) return false;
  CloseNumberedWindow(window);

  const DWORD style = win32_backend::FrameStyle(frame);
  RECT bounds = {0, 0, win32_backend::ScaleByDpi(width, toolkit.dpiX),
                 win32_backend::ScaleByDpi(height, toolkit.dpiY)};
  ::AdjustWindowRectEx(&bounds, style, FALSE, 0);
  const int outerWidth = bounds.right - bounds.left;
  const int outerHeight = bounds.bottom - bounds.top;
  const int left = std::max(0, (::GetSystemMetrics(SM_CXSCREEN) - outerWidth) / 2);
  const int top = std::max(0, (::GetSystemMetrics(SM_CYSCREEN) - outerHeight) / 2);

  HWND handle =
      ::CreateWindowExW(0, win32_backend::kWindowClass, win32_backend::Wide(title), style, left,
                        top, outerWidth, outerHeight, nullptr, nullptr, toolkit.instance, nullptr);
  if (!handle) {
    win32_backend::ReportFailure(u"CreateWindowExW(" + win32_backend::Quoted(title) + u")",
                                 ::GetLastError());
    return false;
  }
  toolkit.windows[window].handle = handle;

  if (frame == WindowFrame::Main) {
    HICON icon = ::LoadIconW(toolkit.instance, MAKEINTRESOURCEW(win32_backend::kProgramIcon));
    if (icon) {
      ::SendMessageW(handle, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(icon));
      ::SendMessageW(handle, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(icon));
    }
  }
  ::ShowWindow(handle, SW_SHOWNORMAL);
  ::SetForegroundWindow(handle);
  ::UpdateWindow(handle);
  return true;
}

void CloseNumberedWindow(int window) {
  win32_backend::Toolkit& toolkit = win32_backend::State();
  auto found = toolkit.windows.find(window);
  if (found == toolkit.windows.end()) return;
  HWND handle = found->second.handle;
  win32_backend::RemoveTrayIconsOf(handle);
  // Its hot keys would otherwise stay taken, by nobody, until the program ends.
  if (toolkit.media.window == handle) StopMediaControls();
  for (auto gadget = toolkit.gadgets.begin(); gadget != toolkit.gadgets.end();) {
    gadget = gadget->second.window == window ? toolkit.gadgets.erase(gadget) : std::next(gadget);
  }
  toolkit.windows.erase(found);
  // The gadgets and the tooltip window go with their parent and owner.
  ::DestroyWindow(handle);
}

void HideNumberedWindow(int window) {
  if (const win32_backend::Window* found = win32_backend::FindNumberedWindow(window))
    ::ShowWindow(found->handle, SW_HIDE);
}

void ShowNumberedWindow(int window) {
  // SW_SHOW keeps the window's state: a window hidden while minimized comes back minimized.
  if (const win32_backend::Window* found = win32_backend::FindNumberedWindow(window))
    ::ShowWindow(found->handle, SW_SHOW);
}

void RestoreNumberedWindow(int window) {
  if (const win32_backend::Window* found = win32_backend::FindNumberedWindow(window))
    ::ShowWindow(found->handle, SW_RESTORE);
}

void RedrawNumberedWindow(int window) {
  // Without WS_CLIPCHILDREN the gadgets are repainted in the same call.
  if (const win32_backend::Window* found = win32_backend::FindNumberedWindow(window))
    ::RedrawWindow(found->handle, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
}

}  // namespace platform
