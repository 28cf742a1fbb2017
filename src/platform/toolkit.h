// Windows, gadgets, the event queue, the tray icon and the two requesters.
//
// Windows and gadgets are addressed by number. Gadget numbers are global to the
// program (not per window), and a backend uses them as its control identifiers.
// Every position and size is given in 1/96 inch, relative to the client area's
// top left corner; the backend scales x and width by the horizontal DPI / 96 and
// y and height by the vertical DPI / 96.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace platform {

// Event codes returned by PollEvent and WaitEvent.
constexpr int GadgetEvent = 13100;    // a gadget was used; EventGadget() tells which
constexpr int TrayEvent = 13102;      // a click or double-click, either button, on the tray icon
constexpr int MinimizeEvent = 13107;  // the main window became minimized, by whatever means
constexpr int CloseEvent =
    13116;  // a close request to a window; the window is never destroyed by it

// Starts the toolkit. Called once, first thing.
bool InitToolkit();

// Destroys every window and gadget, frees the images and removes a tray icon still shown.
void ShutdownToolkit();

// Ends the process with this exit code. Never returns.
[[noreturn]] void ExitProgram(int code);

enum class WindowFrame {
  Main,       // title bar, system menu, close and minimize boxes; no maximize, no sizing border
  TitleOnly,  // a title bar and nothing else: no system menu, no boxes, no sizing border
};

// Opens a top-level window with a client area of width x height, centred on the
// primary screen (a coordinate becomes 0 when the window is larger than the screen),
// shown at once, activated, on the button-face colour. The Main frame carries the
// program's icon. Returns false when the window cannot be opened.
bool OpenWindow(int window, const std::u16string& title, int width, int height, WindowFrame frame);

// Destroys the window and its gadgets. An unknown number does nothing.
void CloseNumberedWindow(int window);

// Hides the window and its taskbar button; a minimized window stays minimized. Where the
// window manager puts a hidden window back on the screen all the same, a TrayEvent follows
// as for a click on the tray icon, so that the program shows it again.
void HideNumberedWindow(int window);

// Shows the window again in the state it had when hidden.
void ShowNumberedWindow(int window);

// Brings a minimized window back to its normal size and place.
void RestoreNumberedWindow(int window);

// Invalidates the whole window and repaints it and its gadgets before returning.
void RedrawNumberedWindow(int window);

// For the main thread while another thread does a long job: repaints whatever of the
// program's windows needs it (a window uncovered, say) and handles nothing else, user
// input staying queued for PollEvent and WaitEvent. Returns once WakePainting has been
// called since the last return, or after `milliseconds`.
void PaintUntilWoken(int milliseconds);

// Ends the PaintUntilWoken under way, or else the next one. Callable from any thread.
void WakePainting();

struct GadgetRect {
  int x;
  int y;
  int width;
  int height;
};

// Gadget creation. Each call makes one gadget in an open window, in the system's
// message font. A gadget that cannot be created is not reported.

// One line of text drawn from its top left corner, hand cursor, window-text colour,
// hoverColour (0x00BBGGRR) while the pointer is over it; underlined in the current
// colour when asked. A left-button release over it raises a GadgetEvent.
void CreateLinkText(int window, int gadget, GadgetRect rect, const std::u16string& text,
                    std::uint32_t hoverColour, bool underlined);

// A push button that can take the focus; a click raises a GadgetEvent.
void CreatePushButton(int window, int gadget, GadgetRect rect, const std::u16string& text);

// A push button without text showing the image centred at its own pixel size.
void CreateImageButton(int window, int gadget, GadgetRect rect, int image);

// A horizontal trackbar from minimum to maximum with ticks at its two ends only.
// Every scroll notification (drag steps, release, clicks, keys) raises a GadgetEvent.
void CreateTrackbar(int window, int gadget, GadgetRect rect, int minimum, int maximum);

// Left-aligned text, wrapped at word boundaries; an ampersand shows as itself.
void CreateStaticText(int window, int gadget, GadgetRect rect, const std::u16string& text);

// A single-line editable field with a sunken border that scrolls horizontally.
void CreateEditField(int window, int gadget, GadgetRect rect, const std::u16string& text);

// A two-state check box; its text may be empty (the box is then centred).
void CreateCheckBox(int window, int gadget, GadgetRect rect, const std::u16string& text);

// Replaces a gadget's text (link, button, static text, edit field). Unknown numbers do nothing.
void SetGadgetText(int gadget, const std::u16string& text);

// The gadget's current text, as the user sees it ("" for an unknown number).
std::u16string GadgetText(int gadget);

// Trackbar: the thumb position, a value outside the range showing at the nearer end.
// Check box: 0 or 1. Setting a state raises no event.
void SetGadgetState(int gadget, int state);
int GadgetState(int gadget);

// Adds the gadget's tooltip or replaces its text.
void SetGadgetTooltip(int gadget, const std::u16string& text);

// Loads a picture from a complete BMP file image in memory. Returns an image number
// greater than 0, or 0 when the bytes cannot be loaded.
int LoadBmpImage(const std::uint8_t* bytes, std::size_t size);

// Returns 0 at once when nothing is pending. Otherwise a nonzero code: one of the
// event codes above, or the number of a window message the poll has just dispatched.
// An event identical to the last one still pending is not queued a second time.
int PollEvent();

// Waits without time-out for the next event of any of the program's windows and
// returns its code (never 0).
int WaitEvent();

// The gadget number of the last GadgetEvent returned by PollEvent or WaitEvent.
int EventGadget();

// True when the desktop has a notification area that can show the tray icon.
bool HasNotificationArea();

// Shows tray icon `icon` with the program's icon, owned by the window `ownerWindow`.
// From then on every click or double-click on it raises a TrayEvent; when the shell
// re-creates its notification area the icon is added again with its tooltip.
void AddTrayIcon(int icon, int ownerWindow);

// Sets the tooltip of a shown tray icon; at most its first 63 characters are used.
void SetTrayTooltip(int icon, const std::u16string& text);

// Takes the tray icon away; a number that is not shown does nothing.
void RemoveTrayIcon(int icon);

// A modal box with a title, a text and a single OK button, no icon, owned by the
// program's foreground window if it has one. Returns when it is closed.
void ShowMessage(const std::u16string& title, const std::u16string& text);

// The modal folder chooser, owned by the program's foreground window, opening at
// `initialFolder` (none when empty or missing). Returns the chosen folder's full
// path as the system gives it, or "" on cancel or for a folder with no file path.
std::u16string RequestFolder(const std::u16string& prompt, const std::u16string& initialFolder);

}  // namespace platform
