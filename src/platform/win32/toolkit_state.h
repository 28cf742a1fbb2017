// What the toolkit's files share: the numbered windows, gadgets and images, the
// font, the display's DPI, the tray icons, the media controls and the one event queue,
// all in one Toolkit reached through State().
#pragma once

#include <windows.h>

#include <map>
#include <string>
#include <vector>

#include "platform/media_controls.h"
#include "platform/toolkit.h"
#include "platform/toolkit_common/event_queue.h"
#include "platform/toolkit_common/gadget_kind.h"

namespace platform::win32_backend {

using toolkit_common::GadgetKind;

struct Gadget {
  HWND handle = nullptr;
  int window = 0;
  GadgetKind kind = GadgetKind::StaticText;
  int image = 0;             // image button: the image number it shows
  COLORREF hoverColour = 0;  // link text
  bool underlined = false;   // link text
  bool hovered = false;      // link text: the pointer is over it now
  bool hasTooltip = false;   // registered with its window's tooltip control
};

struct Window {
  HWND handle = nullptr;
  HWND tooltips = nullptr;  // created with the first tooltip of one of its gadgets
  bool minimized = false;   // so that one minimizing raises one MinimizeEvent
};

struct Image {
  HBITMAP bitmap = nullptr;
  int width = 0;
  int height = 0;
};

struct TrayIcon {
  HWND owner = nullptr;
  std::u16string tooltip;
};

// The media keys taken for one window, and what the core last said plays.
struct MediaControls {
  HWND window = nullptr;     // takes WM_HOTKEY and WM_APPCOMMAND while set
  std::vector<int> hotKeys;  // the identifiers registered on it, the virtual keys themselves
  std::u16string path;       // empty between tracks
  double length = 0.0;
  double position = 0.0;
  bool paused = false;
};

struct Toolkit {
  HINSTANCE instance = nullptr;
  bool started = false;
  int dpiX = 96;
  int dpiY = 96;
  HFONT font = nullptr;
  bool ownsFont = false;    // false for the stock DEFAULT_GUI_FONT
  UINT taskbarCreated = 0;  // the shell's broadcast when it re-creates the tray
  std::map<int, Window> windows;
  std::map<int, Gadget> gadgets;
  std::map<int, Image> images;
  int nextImage = 1;
  std::map<int, TrayIcon> trayIcons;
  HICON programIcon = nullptr;   // loaded with the first tray icon, kept until shutdown
  bool ownsProgramIcon = false;  // false for the stock IDI_APPLICATION
  toolkit_common::EventQueue events;
  MediaControls media;
};

Toolkit& State();

bool FindWindowNumber(HWND handle, int* number);
Window* FindNumberedWindow(int number);
Gadget* FindGadget(int number);
Gadget* FindGadgetOfHandle(HWND handle, int* number);

// toolkit_events.cpp
// Appends an event about the gadget, tray icon or window `number` by the queue's rules
// (toolkit_common/event_queue.h): not when the same event is the last one still pending.
void QueueEvent(int code, int number);
void QueueMediaEvent(platform::MediaCommand command, double position = 0.0);
void ClearEvents();

// toolkit_windows.cpp: the class name of the window class shared by the numbered windows.
extern const wchar_t kWindowClass[];

// link_text.cpp
extern const wchar_t kLinkClass[];
bool RegisterLinkClass(HINSTANCE instance);

// image_button.cpp
void DrawImageButton(const DRAWITEMSTRUCT& item);

// fonts.cpp
void CreateFonts();
void DeleteFonts();

// toolkit_dialogs.cpp: the folder the browser is told to select for an initial folder.
std::u16string BrowserStartFolder(const std::u16string& folder);

// media_controls.cpp: true for a message of the media keys that `handle` takes,
// with the window procedure's answer in `result`.
bool HandleMediaMessage(HWND handle, UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result);

// toolkit_tray.cpp
void HandleTrayMessage(HWND owner, WPARAM wParam, LPARAM lParam);
void ShowTrayIconsAgain(HWND owner);
void RemoveTrayIconsOf(HWND owner);
void ShutdownTray();

}  // namespace platform::win32_backend
