// toolkit.h: creating the gadgets of a numbered window and reading or changing them,
// one common control per gadget. The link text's window class is in link_text.cpp,
// the image button's drawing and LoadBmpImage in image_button.cpp. The gadget number
// is the control identifier, so GetDlgItem finds a gadget by its number.
#include <windows.h>
#include <commctrl.h>

#include <string>

#include "dpi_scale.h"
#include "report_failure.h"
#include "toolkit_state.h"
#include "wide_text.h"

namespace platform::win32_backend {
namespace {

// Every tooltip message for a gadget uses this same description: the tool is named by the
// control's own handle (TTF_IDISHWND), and its parent is the window. Adding, updating and deleting
// therefore all match the same tool. With TTF_SUBCLASS the tooltip control watches the gadget's
// mouse messages itself, so nothing has to relay them.
TOOLINFOW ToolOf(const Gadget& gadget) {
  TOOLINFOW tool = {};
  // The version 2 size is understood by every common-controls version.
  tool.cbSize = TTTOOLINFOW_V2_SIZE;
  tool.uFlags = TTF_SUBCLASS | TTF_IDISHWND;
  tool.hwnd = ::GetParent(gadget.handle);
  tool.uId = reinterpret_cast<UINT_PTR>(gadget.handle);
  return tool;
}

// Creates the control, replacing a gadget of the same number, and records it.
Gadget* MakeGadget(int window, int number, GadgetKind kind, const wchar_t* className,
                   const std::u16string& text, DWORD style, DWORD extendedStyle,
                   platform::GadgetRect rect) {
  Toolkit& toolkit = State();
  const Window* parent = FindNumberedWindow(window);
  if (!parent) return nullptr;
  // Gadgets are keyed by number alone, across all windows, so reusing a number removes the old
  // gadget even when it lives in another window.
  if (Gadget* old = FindGadget(number)) {
    const Window* oldParent = FindNumberedWindow(old->window);
    // The tool is deleted before DestroyWindow because ToolOf asks GetParent of the handle, which
    // gives nothing once the control is gone, so the tool would no longer match.
    if (old->hasTooltip && oldParent && oldParent->tooltips) {
      TOOLINFOW tool = ToolOf(*old);
      ::SendMessageW(oldParent->tooltips, TTM_DELTOOLW, 0, reinterpret_cast<LPARAM>(&tool));
    }
    ::DestroyWindow(old->handle);
    // The old entry goes before creation is tried, so a failed creation leaves no gadget of that
    // number at all.
    toolkit.gadgets.erase(number);
  }
  // The control identifier carries the gadget number. ScaleByDpi takes the horizontal dpi for x
  // and width and the vertical dpi for y and height.
  HWND handle = ::CreateWindowExW(
      extendedStyle, className, Wide(text), WS_CHILD | WS_VISIBLE | style,
      ScaleByDpi(rect.x, toolkit.dpiX), ScaleByDpi(rect.y, toolkit.dpiY),
      ScaleByDpi(rect.width, toolkit.dpiX), ScaleByDpi(rect.height, toolkit.dpiY), parent->handle,
      reinterpret_cast<HMENU>(static_cast<INT_PTR>(number)), toolkit.instance, nullptr);
  // Callers get nullptr and skip the settings they would have made on the gadget.
  if (!handle) {
    ReportFailure(u"CreateWindowExW(" + Quoted(FromWide(className)) + u") for gadget " +
                      FromWide(std::to_wstring(number).c_str()),
                  ::GetLastError());
    return nullptr;
  }
  ::SendMessageW(handle, WM_SETFONT, reinterpret_cast<WPARAM>(toolkit.font), FALSE);
  // A fresh entry, since any old one was erased; only these three fields are set here, and the
  // Create functions fill in the rest.
  Gadget& gadget = toolkit.gadgets[number];
  gadget.handle = handle;
  gadget.window = window;
  gadget.kind = kind;
  return &gadget;
}

HWND GadgetHandle(int number) {
  const Gadget* gadget = FindGadget(number);
  return gadget ? gadget->handle : nullptr;
}

// One tooltip control per window, made when the first of its gadgets gets a tooltip.
HWND TooltipsOf(int window) {
  Window* parent = FindNumberedWindow(window);
  if (!parent) return nullptr;
  // On failure the member stays null, so the next tooltip request tries again and reports again.
  if (!parent->tooltips) {
    parent->tooltips = ::CreateWindowExW(WS_EX_TOPMOST, TOOLTIPS_CLASSW, nullptr,
                                         WS_POPUP | TTS_ALWAYSTIP | TTS_NOPREFIX, CW_USEDEFAULT,
                                         CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT,
                                         parent->handle, nullptr, State().instance, nullptr);
    if (!parent->tooltips)
      ReportFailure(u"CreateWindowExW(\"" + FromWide(TOOLTIPS_CLASSW) + u"\")", ::GetLastError());
  }
  return parent->tooltips;
}

}  // namespace
}  // namespace platform::win32_backend

namespace platform {

using win32_backend::GadgetKind;

void CreateLinkText(int window, int gadget, GadgetRect rect, const std::u16string& text,
                    std::uint32_t hoverColour, bool underlined) {
  win32_backend::Gadget* made = win32_backend::MakeGadget(
      window, gadget, GadgetKind::LinkText, win32_backend::kLinkClass, text, 0, 0, rect);
  if (!made) return;
  // The top byte is dropped, leaving a COLORREF: 0xFF0000FF becomes 0x000000FF.
  made->hoverColour = static_cast<COLORREF>(hoverColour & 0x00FFFFFF);
  made->underlined = underlined;
}

void CreatePushButton(int window, int gadget, GadgetRect rect, const std::u16string& text) {
  win32_backend::MakeGadget(window, gadget, GadgetKind::PushButton, WC_BUTTONW, text,
                            WS_TABSTOP | BS_PUSHBUTTON, 0, rect);
}

void CreateImageButton(int window, int gadget, GadgetRect rect, int image) {
  win32_backend::Gadget* made = win32_backend::MakeGadget(
      window, gadget, GadgetKind::ImageButton, WC_BUTTONW, u"", WS_TABSTOP | BS_OWNERDRAW, 0, rect);
  if (made) made->image = image;
}

void CreateTrackbar(int window, int gadget, GadgetRect rect, int minimum, int maximum) {
  // Without TBS_AUTOTICKS the trackbar marks its first and last position only.
  win32_backend::Gadget* made =
      win32_backend::MakeGadget(window, gadget, GadgetKind::Trackbar, TRACKBAR_CLASSW, u"",
                                WS_TABSTOP | TBS_HORZ | TBS_BOTTOM, 0, rect);
  if (!made) return;
  // TBM_SETRANGE packs both ends into the 16-bit halves of one LPARAM, so it is used only when
  // each end fits 0..65535; 0..100 takes one message, while -10..10 or 0..100000 take two. In that
  // case only the second message redraws.
  if (minimum >= 0 && maximum >= 0 && minimum <= 0xFFFF && maximum <= 0xFFFF) {
    ::SendMessageW(made->handle, TBM_SETRANGE, TRUE, MAKELPARAM(minimum, maximum));
  } else {
    ::SendMessageW(made->handle, TBM_SETRANGEMIN, FALSE, minimum);
    ::SendMessageW(made->handle, TBM_SETRANGEMAX, TRUE, maximum);
  }
  ::SendMessageW(made->handle, TBM_SETPOS, TRUE, minimum);
}

void CreateStaticText(int window, int gadget, GadgetRect rect, const std::u16string& text) {
  win32_backend::MakeGadget(window, gadget, GadgetKind::StaticText, WC_STATICW, text,
                            SS_LEFT | SS_NOPREFIX, 0, rect);
}

void CreateEditField(int window, int gadget, GadgetRect rect, const std::u16string& text) {
  win32_backend::MakeGadget(window, gadget, GadgetKind::EditField, WC_EDITW, text,
                            WS_TABSTOP | ES_LEFT | ES_AUTOHSCROLL, WS_EX_CLIENTEDGE, rect);
}

void CreateCheckBox(int window, int gadget, GadgetRect rect, const std::u16string& text) {
  // A check box with no label is centred alone in its rectangle.
  const DWORD alignment = text.empty() ? BS_CENTER : 0;
  win32_backend::MakeGadget(window, gadget, GadgetKind::CheckBox, WC_BUTTONW, text,
                            WS_TABSTOP | BS_AUTOCHECKBOX | alignment, 0, rect);
}

void SetGadgetText(int gadget, const std::u16string& text) {
  if (HWND handle = win32_backend::GadgetHandle(gadget))
    ::SetWindowTextW(handle, win32_backend::Wide(text));
}

std::u16string GadgetText(int gadget) {
  HWND handle = win32_backend::GadgetHandle(gadget);
  if (!handle) return {};
  const int length = ::GetWindowTextLengthW(handle);
  if (length <= 0) return {};
  // One extra character for the terminator: "abc" has length 3 and needs a buffer of 4. The length
  // reported can exceed the text actually copied, so only the copied count is kept.
  std::wstring text(static_cast<size_t>(length) + 1, L'\0');
  const int copied = ::GetWindowTextW(handle, &text[0], length + 1);
  return win32_backend::FromWide(text.c_str(), static_cast<size_t>(copied > 0 ? copied : 0));
}

// Only trackbars and check boxes have a state; any other kind or an unknown number is ignored, and
// any nonzero state checks a box.
void SetGadgetState(int gadget, int state) {
  const win32_backend::Gadget* found = win32_backend::FindGadget(gadget);
  if (!found) return;
  if (found->kind == GadgetKind::Trackbar) {
    // The trackbar keeps the value inside its range and sends no WM_HSCROLL for it.
    ::SendMessageW(found->handle, TBM_SETPOS, TRUE, state);
  } else if (found->kind == GadgetKind::CheckBox) {
    ::SendMessageW(found->handle, BM_SETCHECK, state ? BST_CHECKED : BST_UNCHECKED, 0);
  }
}

// 0 comes back both for an unchecked box or a trackbar at 0 and for a gadget that has no state or
// does not exist.
int GadgetState(int gadget) {
  const win32_backend::Gadget* found = win32_backend::FindGadget(gadget);
  if (!found) return 0;
  if (found->kind == GadgetKind::Trackbar)
    return static_cast<int>(::SendMessageW(found->handle, TBM_GETPOS, 0, 0));
  if (found->kind == GadgetKind::CheckBox)
    return ::SendMessageW(found->handle, BM_GETCHECK, 0, 0) == BST_CHECKED ? 1 : 0;
  return 0;
}

void SetGadgetTooltip(int gadget, const std::u16string& text) {
  win32_backend::Gadget* found = win32_backend::FindGadget(gadget);
  if (!found) return;
  HWND tooltips = win32_backend::TooltipsOf(found->window);
  if (!tooltips) return;
  // lpszText takes a writable pointer, hence the local copy of the text.
  std::wstring tip(win32_backend::Wide(text));
  TOOLINFOW tool = win32_backend::ToolOf(*found);
  tool.lpszText = &tip[0];
  ::SendMessageW(tooltips, found->hasTooltip ? TTM_UPDATETIPTEXTW : TTM_ADDTOOLW, 0,
                 reinterpret_cast<LPARAM>(&tool));
  found->hasTooltip = true;
}

}  // namespace platform
