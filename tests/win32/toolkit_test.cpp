// The Win32 toolkit on a real (virtual) display: windows and gadgets as controls
// numbered by gadget, the event queue, link and image button drawing, tooltips, the
// tray callback and the two modal requesters.
#include <windows.h>
#include <commctrl.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "bmp_file.h"
#include "dpi_scale.h"
#include "platform/toolkit.h"
#include "test_support.h"
#include "tray_message.h"

namespace {

using platform::GadgetRect;

// ---- pure arithmetic -----------------------------------------------------------

TEST(ScaleByDpi, RoundsAsMulDivDoes) {
  struct Row {
    // Each row gives value * dpi / 96, rounded with halves away from zero. For example, 55 * 144 /
    // 96 = 82.5 gives 83, and -3 * 144 / 96 = -4.5 gives -5. At 96 DPI a value stays as it is.
    int value, dpi, expected;
  } rows[] = {
      {385, 144, 578}, {90, 144, 135},  {385, 96, 385}, {55, 144, 83},  // 82.5 -> 83
      {25, 120, 31},   {15, 120, 19},   {19, 144, 29},  {-3, 144, -5},  // halves away from zero
      {0, 192, 0},     {340, 192, 680},
  };
  for (const Row& row : rows)
    EXPECT_EQ(platform::win32_backend::ScaleByDpi(row.value, row.dpi), row.expected)
        << row.value << " at " << row.dpi << " DPI";
}

// A BMP file image: 24 bits, bottom-up, every pixel `fill` but the top left one `corner`.
std::vector<std::uint8_t> MakeBmp(int width, int height, COLORREF fill, COLORREF corner) {
  // Each row of 24-bit pixels is padded to a multiple of 4 bytes. For width 20: 20 * 24 = 480
  // bits, (480 + 31) / 32 * 4 = 60 bytes, with no padding needed.
  const int stride = ((width * 24 + 31) / 32) * 4;
  const std::uint32_t pixels = static_cast<std::uint32_t>(stride * height);
  // 54 bytes = a 14-byte file header plus a 40-byte info header. There is no colour table at 24
  // bits.
  std::vector<std::uint8_t> bytes(54 + pixels, 0);
  // Writes v little-endian, low byte first.
  auto put32 = [&](std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
  };
  bytes[0] = 'B';
  bytes[1] = 'M';
  // Offsets: 2 is the file size, 10 the pixel offset, 14 the info header size, 18 the width, 22
  // the height (positive means bottom-up), 26 the planes, 28 the bits per pixel and 34 the image
  // size. Compression, at 30, stays 0.
  put32(2, static_cast<std::uint32_t>(bytes.size()));
  put32(10, 54);
  put32(14, 40);
  put32(18, static_cast<std::uint32_t>(width));
  put32(22, static_cast<std::uint32_t>(height));
  bytes[26] = 1;
  bytes[28] = 24;
  put32(34, pixels);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      // The last row in the file is the top row of the picture.
      const COLORREF colour = (x == 0 && y == height - 1) ? corner : fill;
      // Each pixel is stored in blue, green, red order.
      std::uint8_t* p = &bytes[54 + static_cast<std::size_t>(y * stride + x * 3)];
      p[0] = GetBValue(colour);
      p[1] = GetGValue(colour);
      p[2] = GetRValue(colour);
    }
  }
  return bytes;
}

TEST(ParseBmp, AcceptsWholeImagesAndRefusesBrokenOnes) {
  const std::vector<std::uint8_t> gear = MakeBmp(20, 20, RGB(236, 233, 216), RGB(255, 0, 0));
  // 54 + 60 * 20 = 1254.
  ASSERT_EQ(gear.size(), 1254u) << "the size of the configuration button's picture";
  platform::win32_backend::BmpLayout layout = {};
  ASSERT_TRUE(platform::win32_backend::ParseBmp(gear.data(), gear.size(), &layout));
  EXPECT_EQ(layout.width, 20);
  EXPECT_EQ(layout.height, 20);
  EXPECT_FALSE(layout.topDown);
  EXPECT_EQ(layout.pixelOffset, 54u);
  // 60 bytes a row times 20 rows.
  EXPECT_EQ(layout.pixelSize, 1200u);

  struct Row {
    const char* what;
    std::function<void(std::vector<std::uint8_t>&)> damage;
    bool accepted;
  } rows[] = {
      {"unchanged", [](std::vector<std::uint8_t>&) {}, true},
      {"one byte short", [](std::vector<std::uint8_t>& b) { b.pop_back(); }, false},
      {"headers only", [](std::vector<std::uint8_t>& b) { b.resize(54); }, false},
      {"no signature", [](std::vector<std::uint8_t>& b) { b[0] = 'X'; }, false},
      {"pixels beyond the end", [](std::vector<std::uint8_t>& b) { b[10] = 60; }, false},
      {"pixels inside the header", [](std::vector<std::uint8_t>& b) { b[10] = 40; }, false},
      {"width 0", [](std::vector<std::uint8_t>& b) { b[18] = 0; }, false},
      {"height 0", [](std::vector<std::uint8_t>& b) { b[22] = 0; }, false},
      {"top-down",
       [](std::vector<std::uint8_t>& b) {
         // The height becomes 0xFFFFFFEC, which is -20. A negative height marks a top-down image,
         // and it is still accepted.
         b[22] = 0xEC;
         b[23] = b[24] = b[25] = 0xFF;
       },
       true},
      {"run-length compressed", [](std::vector<std::uint8_t>& b) { b[30] = 1; }, false},
      {"7 bits a pixel", [](std::vector<std::uint8_t>& b) { b[28] = 7; }, false},
      {"old 12-byte header", [](std::vector<std::uint8_t>& b) { b[14] = 12; }, false},
      {"two planes", [](std::vector<std::uint8_t>& b) { b[26] = 2; }, false},
      {"huge width", [](std::vector<std::uint8_t>& b) { b[21] = 0x7F; }, false},
  };
  for (Row& row : rows) {
    std::vector<std::uint8_t> bytes = gear;
    row.damage(bytes);
    EXPECT_EQ(platform::win32_backend::ParseBmp(bytes.data(), bytes.size(), &layout), row.accepted)
        << row.what;
  }
  // Null data is refused even with a plausible size.
  EXPECT_FALSE(platform::win32_backend::ParseBmp(nullptr, 1254, &layout));
}

TEST(ParseBmp, ReadsTheColourTableOfAPalettedImage) {
  // 8 bits a pixel, 2 colours in the table, 4 x 2 pixels: rows of 4 bytes.
  std::vector<std::uint8_t> bytes(54 + 8 + 8, 0);
  bytes[0] = 'B';
  bytes[1] = 'M';
  // The pixels start after the table: 54 + 8 = 62.
  bytes[10] = 62;
  bytes[14] = 40;
  bytes[18] = 4;
  bytes[22] = 2;
  bytes[26] = 1;
  bytes[28] = 8;
  bytes[46] = 2;  // colours used
  platform::win32_backend::BmpLayout layout = {};
  ASSERT_TRUE(platform::win32_backend::ParseBmp(bytes.data(), bytes.size(), &layout));
  // 48 = the 40-byte header plus the 8-byte table.
  EXPECT_EQ(layout.infoSize, 48u);
  EXPECT_EQ(layout.pixelSize, 8u);
  // With no count, the table would need 256 * 4 = 1024 bytes, far past the 70-byte file, so the
  // image is refused.
  bytes[46] = 0;  // no count: a full table of 256 colours, which the image does not hold
  EXPECT_FALSE(platform::win32_backend::ParseBmp(bytes.data(), bytes.size(), &layout));
}

// ---- windows and events ----------------------------------------------------------

struct Event {
  int code;
  // Filled only for GadgetEvent. Other events carry -1.
  int gadget;
  bool operator==(const Event& other) const { return code == other.code && gadget == other.gadget; }
};

std::ostream& operator<<(std::ostream& out, const Event& event) {
  return out << "{" << event.code << ", " << event.gadget << "}";
}

// Polls until nothing is pending and returns the toolkit events met on the way.
std::vector<Event> Drain() {
  std::vector<Event> events;
  // The guard stops after 10000 polls, so a queue that keeps refilling cannot hang the test. Codes
  // of plain dispatched messages are dropped.
  for (int code = platform::PollEvent(), guard = 0; code != 0 && guard < 10000;
       code = platform::PollEvent(), ++guard) {
    if (code == platform::GadgetEvent || code == platform::TrayEvent ||
        code == platform::MinimizeEvent || code == platform::CloseEvent)
      events.push_back(Event{code, code == platform::GadgetEvent ? platform::EventGadget() : -1});
  }
  return events;
}

// Keeps the queue running for a while, for timers and repaints.
void Pump(int milliseconds) {
  const DWORD end = ::GetTickCount() + static_cast<DWORD>(milliseconds);
  // The unsigned difference cast to int stays right even when GetTickCount wraps.
  while (static_cast<int>(end - ::GetTickCount()) > 0) {
    Drain();
    ::Sleep(5);
  }
}

const Event kGadget(int number) { return Event{platform::GadgetEvent, number}; }

class ToolkitTest : public ::testing::Test {
 protected:
  // The toolkit is set up once for the whole suite, while each test opens window 0 afresh.
  static void SetUpTestSuite() { ASSERT_TRUE(platform::InitToolkit()); }
  static void TearDownTestSuite() { platform::ShutdownToolkit(); }

  void SetUp() override {
    ASSERT_TRUE(platform::OpenWindow(0, u"Toolkit test", 385, 90, platform::WindowFrame::Main));
    // The toolkit names windows by number, so the handle is found by its class and title.
    main_ = ::FindWindowW(L"ShuffloWindow", L"Toolkit test");
    ASSERT_NE(main_, nullptr);
    HDC screen = ::GetDC(nullptr);
    // The screen's DPI, with ScaleByDpi, predicts the pixel sizes of rectangles given at 96 DPI.
    dpiX_ = ::GetDeviceCaps(screen, LOGPIXELSX);
    dpiY_ = ::GetDeviceCaps(screen, LOGPIXELSY);
    ::ReleaseDC(nullptr, screen);
    Drain();
  }
  void TearDown() override {
    // Both window numbers are closed whether or not a test opened them. Drain then clears anything
    // left in the queue.
    platform::CloseNumberedWindow(0);
    platform::CloseNumberedWindow(20);
    Drain();
  }

  RECT Scaled(GadgetRect r) const {
    // Position and size are scaled separately and then added, rather than scaling the far edge. At
    // 144 DPI, x 55 and width 270 give 83 + 405 = 488.
    return RECT{platform::win32_backend::ScaleByDpi(r.x, dpiX_),
                platform::win32_backend::ScaleByDpi(r.y, dpiY_),
                platform::win32_backend::ScaleByDpi(r.x, dpiX_) +
                    platform::win32_backend::ScaleByDpi(r.width, dpiX_),
                platform::win32_backend::ScaleByDpi(r.y, dpiY_) +
                    platform::win32_backend::ScaleByDpi(r.height, dpiY_)};
  }

  // A gadget's rectangle in its window's client coordinates.
  static RECT ClientRect(HWND control) {
    RECT r = {};
    ::GetWindowRect(control, &r);
    ::MapWindowPoints(nullptr, ::GetParent(control), reinterpret_cast<POINT*>(&r), 2);
    return r;
  }

  static std::wstring ClassOf(HWND handle) {
    wchar_t name[64] = {};
    ::GetClassNameW(handle, name, 64);
    return name;
  }

  static std::wstring TextOf(HWND handle) {
    wchar_t text[512] = {};
    ::SendMessageW(handle, WM_GETTEXT, 512, reinterpret_cast<LPARAM>(text));
    return text;
  }

  HWND main_ = nullptr;
  int dpiX_ = 96;
  int dpiY_ = 96;
};

TEST_F(ToolkitTest, TheMainFrameHasAFixedScaledCentredClientArea) {
  RECT client = {};
  ::GetClientRect(main_, &client);
  // It is the client area, not the whole window, that has the given 385 x 90 after scaling.
  EXPECT_EQ(client.right, platform::win32_backend::ScaleByDpi(385, dpiX_));
  EXPECT_EQ(client.bottom, platform::win32_backend::ScaleByDpi(90, dpiY_));

  const LONG_PTR style = ::GetWindowLongPtrW(main_, GWL_STYLE);
  EXPECT_TRUE(style & WS_CAPTION);
  EXPECT_TRUE(style & WS_SYSMENU);
  EXPECT_TRUE(style & WS_MINIMIZEBOX);
  EXPECT_FALSE(style & WS_MAXIMIZEBOX) << "no maximize";
  EXPECT_FALSE(style & WS_THICKFRAME) << "no sizing border";
  EXPECT_TRUE(::IsWindowVisible(main_));
  EXPECT_EQ(::GetWindow(main_, GW_OWNER), nullptr);
  EXPECT_NE(::SendMessageW(main_, WM_GETICON, ICON_SMALL, 0), 0) << "the program's icon";

  RECT outer = {};
  ::GetWindowRect(main_, &outer);
  // Centred with integer division: left = (screen width - window width) / 2.
  EXPECT_EQ(outer.left, (::GetSystemMetrics(SM_CXSCREEN) - (outer.right - outer.left)) / 2);
  EXPECT_EQ(outer.top, (::GetSystemMetrics(SM_CYSCREEN) - (outer.bottom - outer.top)) / 2);
}

TEST_F(ToolkitTest, TheTitleOnlyFrameHasNoBoxesAndOwnsNothing) {
  ASSERT_TRUE(platform::OpenWindow(20, u"Second", 340, 74, platform::WindowFrame::TitleOnly));
  HWND second = ::FindWindowW(L"ShuffloWindow", L"Second");
  ASSERT_NE(second, nullptr);
  const LONG_PTR style = ::GetWindowLongPtrW(second, GWL_STYLE);
  EXPECT_TRUE(style & WS_CAPTION);
  // A title bar with none of the system, minimize or maximize boxes and no sizing border.
  EXPECT_FALSE(style & (WS_SYSMENU | WS_MINIMIZEBOX | WS_MAXIMIZEBOX | WS_THICKFRAME));
  EXPECT_EQ(::GetWindow(second, GW_OWNER), nullptr) << "independent of the main window";
  RECT client = {};
  ::GetClientRect(second, &client);
  EXPECT_EQ(client.right, platform::win32_backend::ScaleByDpi(340, dpiX_));
  EXPECT_EQ(client.bottom, platform::win32_backend::ScaleByDpi(74, dpiY_));

  platform::CloseNumberedWindow(20);
  EXPECT_FALSE(::IsWindow(second));
  EXPECT_TRUE(::IsWindow(main_)) << "closing one window leaves the other";
}

TEST_F(ToolkitTest, GadgetsAreControlsWhoseIdentifierIsTheGadgetNumber) {
  struct Row {
    int number;
    GadgetRect rect;
    std::wstring className;
    std::wstring text;
    LONG_PTR styleBits;
    LONG_PTR exStyleBits;
  } rows[] = {
      {1, {10, 10, 340, 15}, L"ShuffloLinkText", L"Searching ...", 0, 0},
      {2, {165, 48, 55, 20}, L"Button", L"Skip", WS_TABSTOP, 0},
      {7, {55, 28, 270, 20}, L"msctls_trackbar32", L"", WS_TABSTOP | TBS_HORZ, 0},
      {6, {265, 70, 130, 19}, L"Static", L"Version 3.2 & more", SS_NOPREFIX, 0},
      {22,
       {8, 21, 256, 19},
       L"Edit",
       L"C:\\Music\\",
       WS_TABSTOP | ES_AUTOHSCROLL,
       WS_EX_CLIENTEDGE},
      {24, {9, 48, 19, 21}, L"Button", L"", WS_TABSTOP | BS_AUTOCHECKBOX | BS_CENTER, 0},
  };
  // The create calls use the rows' own rectangles, so each control can be compared with its row
  // below.
  platform::CreateLinkText(0, 1, rows[0].rect, u"Searching ...", RGB(0, 0, 255), false);
  platform::CreatePushButton(0, 2, rows[1].rect, u"Skip");
  platform::CreateTrackbar(0, 7, rows[2].rect, 1, 1000);
  platform::CreateStaticText(0, 6, rows[3].rect, u"Version 3.2 & more");
  platform::CreateEditField(0, 22, rows[4].rect, u"C:\\Music\\");
  platform::CreateCheckBox(0, 24, rows[5].rect, u"");

  for (const Row& row : rows) {
    HWND control = ::GetDlgItem(main_, row.number);
    ASSERT_NE(control, nullptr) << "gadget " << row.number;
    EXPECT_EQ(ClassOf(control), row.className) << "gadget " << row.number;
    EXPECT_EQ(TextOf(control), row.text) << "gadget " << row.number;
    EXPECT_EQ(platform::GadgetText(row.number), U16(row.text)) << "gadget " << row.number;
    const LONG_PTR style = ::GetWindowLongPtrW(control, GWL_STYLE);
    // Only the listed bits must be set. Any other style bits may be there too.
    EXPECT_EQ(style & row.styleBits, row.styleBits) << "gadget " << row.number;
    EXPECT_EQ(::GetWindowLongPtrW(control, GWL_EXSTYLE) & row.exStyleBits, row.exStyleBits)
        << "gadget " << row.number;
    const RECT want = Scaled(row.rect);
    const RECT got = ClientRect(control);
    EXPECT_TRUE(::EqualRect(&want, &got))
        << "gadget " << row.number << " at " << got.left << "," << got.top << " "
        << got.right - got.left << "x" << got.bottom - got.top;
    // Gadget 7 is the trackbar.
    if (row.number != 7) {  // a trackbar shows no text and keeps no font
      EXPECT_NE(::SendMessageW(control, WM_GETFONT, 0, 0), 0) << "gadget " << row.number;
    }
  }
  const LONG_PTR staticStyle = ::GetWindowLongPtrW(::GetDlgItem(main_, 6), GWL_STYLE);
  // SS_LEFT, as opposed to SS_LEFTNOWORDWRAP, is the type that wraps at words.
  EXPECT_EQ(staticStyle & SS_TYPEMASK, SS_LEFT) << "left-aligned, wrapping at words";
  EXPECT_EQ(::SendMessageW(::GetDlgItem(main_, 7), TBM_GETRANGEMIN, 0, 0), 1);
  EXPECT_EQ(::SendMessageW(::GetDlgItem(main_, 7), TBM_GETRANGEMAX, 0, 0), 1000);
  EXPECT_EQ(platform::GadgetState(7), 1) << "the thumb starts at the left end";
  // Only the two end ticks: a count of 2 means no ticks between them.
  EXPECT_EQ(::SendMessageW(::GetDlgItem(main_, 7), TBM_GETNUMTICS, 0, 0), 2)
      << "ticks at the two ends only";

  platform::SetGadgetText(2, u"Resume");
  EXPECT_EQ(TextOf(::GetDlgItem(main_, 2)), L"Resume");
  platform::SetGadgetText(1, u"Playing Song.mp3");
  EXPECT_EQ(TextOf(::GetDlgItem(main_, 1)), L"Playing Song.mp3");
  // An unknown number changes nothing and reads back as empty.
  platform::SetGadgetText(99, u"nothing");  // unknown numbers do nothing
  EXPECT_EQ(platform::GadgetText(99), u"");
  EXPECT_TRUE(Drain().empty()) << "creating and changing gadgets raises no event";
}

TEST_F(ToolkitTest, ClicksRaiseGadgetEventsAndAnEventStillPendingIsNotQueuedTwice) {
  platform::CreatePushButton(0, 2, {165, 48, 55, 20}, u"Skip");
  platform::CreatePushButton(0, 3, {270, 48, 55, 20}, u"Quit");
  platform::CreateCheckBox(0, 24, {9, 48, 19, 21}, u"");
  platform::CreateEditField(0, 22, {8, 21, 256, 19}, u"");
  platform::CreateStaticText(0, 8, {10, 30, 45, 15}, u"");
  HWND skip = ::GetDlgItem(main_, 2);
  HWND quit = ::GetDlgItem(main_, 3);

  ::SendMessageW(skip, BM_CLICK, 0, 0);
  EXPECT_EQ(Drain(), std::vector<Event>{kGadget(2)});

  ::SendMessageW(skip, BM_CLICK, 0, 0);
  ::SendMessageW(skip, BM_CLICK, 0, 0);
  ::SendMessageW(quit, BM_CLICK, 0, 0);
  ::SendMessageW(skip, BM_CLICK, 0, 0);
  // Four clicks with no poll in between give three events. The second Skip, right after its own
  // unpolled event, is dropped. The Skip after Quit is queued again, even though the first Skip is
  // still pending.
  const std::vector<Event> expected = {kGadget(2), kGadget(3), kGadget(2)};
  EXPECT_EQ(Drain(), expected);

  ::SendMessageW(::GetDlgItem(main_, 24), BM_CLICK, 0, 0);
  EXPECT_EQ(Drain(), std::vector<Event>{kGadget(24)});
  // An auto check box toggles itself on a click.
  EXPECT_EQ(platform::GadgetState(24), 1) << "the box ticks itself";
  platform::SetGadgetState(24, 0);
  EXPECT_EQ(platform::GadgetState(24), 0);
  EXPECT_TRUE(Drain().empty()) << "setting a state raises no event";

  ::SendMessageW(::GetDlgItem(main_, 22), WM_SETTEXT, 0, reinterpret_cast<LPARAM>(L"typed"));
  EXPECT_TRUE(Drain().empty()) << "typing in the field raises no event";
}

TEST_F(ToolkitTest, EveryTrackbarScrollRaisesAnEventButSettingItRaisesNone) {
  platform::CreateTrackbar(0, 7, {55, 28, 270, 20}, 1, 1000);
  HWND bar = ::GetDlgItem(main_, 7);
  struct Row {
    int set, shown;
  } rows[] = {{500, 500}, {1000, 1000}, {2000, 1000}, {0, 1}, {-5, 1}, {1, 1}};
  for (const Row& row : rows) {
    platform::SetGadgetState(7, row.set);
    EXPECT_EQ(platform::GadgetState(7), row.shown) << "set to " << row.set;
  }
  EXPECT_TRUE(Drain().empty()) << "TBM_SETPOS raises no event";

  ::SetFocus(bar);
  ::SendMessageW(bar, WM_KEYDOWN, VK_RIGHT, 0);
  ::SendMessageW(bar, WM_KEYUP, VK_RIGHT, 0);
  // An arrow key can bring more than one scroll notification. Only that there is at least one, and
  // that each is gadget 7, is checked.
  const std::vector<Event> events = Drain();
  ASSERT_FALSE(events.empty()) << "an arrow key scrolls";
  for (const Event& event : events) EXPECT_EQ(event, kGadget(7));
  // One step right from 1 gives 2.
  EXPECT_EQ(platform::GadgetState(7), 2);

  ::SendMessageW(bar, WM_KEYDOWN, VK_END, 0);
  // The End key moves the thumb to the maximum with exactly one event.
  EXPECT_EQ(Drain(), std::vector<Event>{kGadget(7)});
  EXPECT_EQ(platform::GadgetState(7), 1000);
}

TEST_F(ToolkitTest, ACloseRequestIsAnEventAndLeavesTheWindowOpen) {
  ::SendMessageW(main_, WM_CLOSE, 0, 0);
  // WM_CLOSE and SC_CLOSE both become one CloseEvent. The window is neither destroyed nor hidden.
  EXPECT_EQ(Drain(), (std::vector<Event>{{platform::CloseEvent, -1}}));
  EXPECT_TRUE(::IsWindow(main_));
  EXPECT_TRUE(::IsWindowVisible(main_));
  ::SendMessageW(main_, WM_SYSCOMMAND, SC_CLOSE, 0);
  EXPECT_EQ(Drain(), (std::vector<Event>{{platform::CloseEvent, -1}}));
  EXPECT_TRUE(::IsWindow(main_));
}

TEST_F(ToolkitTest, MinimizingRaisesOneEventAndHideShowRestoreKeepTheState) {
  const std::vector<Event> minimized = {{platform::MinimizeEvent, -1}};
  ::SendMessageW(main_, WM_SYSCOMMAND, SC_MINIMIZE, 0);
  EXPECT_EQ(Drain(), minimized);
  EXPECT_TRUE(::IsIconic(main_));

  // Hiding and showing keep the minimized state and raise no event.
  platform::HideNumberedWindow(0);
  EXPECT_FALSE(::IsWindowVisible(main_));
  EXPECT_TRUE(::IsIconic(main_)) << "hidden, still minimized";
  platform::ShowNumberedWindow(0);
  EXPECT_TRUE(::IsWindowVisible(main_));
  EXPECT_TRUE(::IsIconic(main_)) << "shown again as it was";
  EXPECT_TRUE(Drain().empty()) << "showing a minimized window is no new minimizing";

  platform::RestoreNumberedWindow(0);
  EXPECT_FALSE(::IsIconic(main_));
  RECT client = {};
  ::GetClientRect(main_, &client);
  EXPECT_EQ(client.right, platform::win32_backend::ScaleByDpi(385, dpiX_));
  EXPECT_TRUE(Drain().empty());

  ::ShowWindow(main_, SW_MINIMIZE);  // by another way than the minimize box
  // Minimizing by ShowWindow gives the same single event as the minimize command.
  EXPECT_EQ(Drain(), minimized);
  platform::RestoreNumberedWindow(0);
  Drain();
}

TEST_F(ToolkitTest, PollReportsDispatchedMessagesAndTheirEventsComeLater) {
  EXPECT_EQ(platform::PollEvent(), 0) << "nothing pending";
  ::PostMessageW(main_, WM_USER + 5, 0, 0);
  // A plain message comes back as its own code once it has been dispatched.
  EXPECT_EQ(platform::PollEvent(), WM_USER + 5);
  EXPECT_EQ(platform::PollEvent(), 0);

  ::PostMessageW(main_, WM_CLOSE, 0, 0);
  EXPECT_EQ(platform::PollEvent(), WM_CLOSE) << "the poll dispatched the request";
  // The event raised while dispatching WM_CLOSE comes on the next poll, not with the message
  // itself.
  EXPECT_EQ(platform::PollEvent(), platform::CloseEvent) << "its event follows";
  EXPECT_EQ(platform::PollEvent(), 0);

  ::PostMessageW(main_, WM_USER + 6, 0, 0);
  ::PostMessageW(main_, WM_CLOSE, 0, 0);
  // WaitEvent passes over WM_USER + 6 and returns the first toolkit event.
  EXPECT_EQ(platform::WaitEvent(), platform::CloseEvent) << "waiting skips plain messages";
}

// While another thread works, the main thread repaints and handles nothing else: what
// was posted, input included, waits for the poll in its order.
TEST_F(ToolkitTest, PaintingWhileWaitingPaintsOnlyAndEndsWhenWoken) {
  platform::CreatePushButton(0, 3, {270, 48, 55, 20}, u"Quit");
  HWND quit = ::GetDlgItem(main_, 3);
  ASSERT_NE(quit, nullptr);
  Drain();
  ::PostMessageW(quit, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(5, 5));
  ::PostMessageW(quit, WM_LBUTTONUP, 0, MAKELPARAM(5, 5));
  ::PostMessageW(main_, WM_CLOSE, 0, 0);
  ::InvalidateRect(main_, nullptr, TRUE);

  // The wake-up may come before the wait starts. The end of this test shows that an early wake-up
  // still ends the next wait.
  std::thread worker([] { platform::WakePainting(); });
  const ULONGLONG start = ::GetTickCount64();
  platform::PaintUntilWoken(60000);
  const ULONGLONG waited = ::GetTickCount64() - start;
  worker.join();
  // The 60 s deadline against a 30 s limit tells a wake-up apart from a time-out.
  EXPECT_LT(waited, 30000u) << "the wake-up from the other thread did not end the wait";

  RECT update = {};
  // GetUpdateRect returning false means nothing is left to paint.
  EXPECT_FALSE(::GetUpdateRect(main_, &update, FALSE)) << "the window was not repainted";
  MSG message = {};
  // PM_NOREMOVE leaves the click and the close request in the queue for the poll below.
  EXPECT_TRUE(::PeekMessageW(&message, nullptr, WM_LBUTTONDOWN, WM_LBUTTONDOWN, PM_NOREMOVE))
      << "the click was taken from the queue";
  EXPECT_TRUE(::PeekMessageW(&message, nullptr, WM_CLOSE, WM_CLOSE, PM_NOREMOVE))
      << "the close request was taken from the queue";

  std::vector<int> events;
  // Dispatching the button's down and up messages gives one GadgetEvent, followed by the
  // CloseEvent.
  for (int code = platform::PollEvent(); code != 0; code = platform::PollEvent()) {
    if (code == platform::GadgetEvent || code == platform::CloseEvent) events.push_back(code);
  }
  EXPECT_EQ(events, (std::vector<int>{platform::GadgetEvent, platform::CloseEvent}))
      << "the click and the close request, in their order, once polled";

  // A wake-up that comes first ends the next wait at once; without one the wait ends
  // at its deadline.
  platform::WakePainting();
  // This wait uses up the stored wake-up at once.
  platform::PaintUntilWoken(60000);
  const ULONGLONG before = ::GetTickCount64();
  // With no wake-up left, this 50 ms wait runs to its deadline. 40 ms leaves room for tick
  // granularity.
  platform::PaintUntilWoken(50);
  EXPECT_GE(::GetTickCount64() - before, 40u) << "one wake-up ended two waits";
}

TEST_F(ToolkitTest, LinkTextIsAHandThatTurnsToItsHoverColourAndReportsTheRelease) {
  const COLORREF hover = RGB(0, 0, 255);
  platform::CreateLinkText(0, 1, {10, 10, 340, 15}, u"Playing Song.mp3", hover, false);
  platform::CreateLinkText(0, 5, {10, 70, 150, 19}, u"Playing Song.mp3", hover, true);
  HWND plain = ::GetDlgItem(main_, 1);
  HWND underlined = ::GetDlgItem(main_, 5);
  // Redraws the control at once, then counts its pixels of exactly that colour.
  auto count = [](HWND link, COLORREF colour) {
    ::RedrawWindow(link, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
    HDC context = ::GetDC(link);
    RECT area = {};
    ::GetClientRect(link, &area);
    int n = 0;
    for (int y = 0; y < area.bottom; ++y)
      for (int x = 0; x < area.right; ++x) n += ::GetPixel(context, x, y) == colour;
    ::ReleaseDC(link, context);
    return n;
  };
  const COLORREF text = ::GetSysColor(COLOR_WINDOWTEXT);
  const int plainText = count(plain, text);
  ASSERT_GT(plainText, 0) << "the text is drawn in the window-text colour";
  EXPECT_EQ(count(plain, hover), 0);
  // The underline adds text-colour pixels to the same text.
  EXPECT_GT(count(underlined, text), plainText) << "the underline adds a line of text colour";
  {
    // The longest run of text colour in a row is the underline: as wide as the text.
    count(underlined, text);
    HDC context = ::GetDC(underlined);
    RECT area = {};
    ::GetClientRect(underlined, &area);
    int longest = 0;
    for (int y = 0; y < area.bottom; ++y) {
      int run = 0;
      for (int x = 0; x < area.right; ++x) {
        run = ::GetPixel(context, x, y) == text ? run + 1 : 0;
        longest = std::max(longest, run);
      }
    }
    // Measuring with the control's own font gives the width it draws the text at.
    HGDIOBJ previous = ::SelectObject(
        context, reinterpret_cast<HGDIOBJ>(::SendMessageW(underlined, WM_GETFONT, 0, 0)));
    SIZE extent = {};
    ::GetTextExtentPoint32W(context, L"Playing Song.mp3", 16, &extent);
    ::SelectObject(context, previous);
    ::ReleaseDC(underlined, context);
    EXPECT_EQ(longest, extent.cx) << "the underline runs the width of the text";
  }

  RECT area = {};
  ::GetWindowRect(plain, &area);
  ::SetCursorPos(area.left + 5, area.top + 5);
  ::SendMessageW(plain, WM_MOUSEMOVE, 0, MAKELPARAM(5, 5));
  // TRUE means the control set the cursor itself.
  EXPECT_EQ(::SendMessageW(plain, WM_SETCURSOR, reinterpret_cast<WPARAM>(plain),
                           MAKELPARAM(HTCLIENT, WM_MOUSEMOVE)),
            TRUE);
  EXPECT_EQ(::GetCursor(), ::LoadCursorW(nullptr, IDC_HAND));
  EXPECT_GT(count(plain, hover), 0) << "hovered";
  // While hovered, the text is drawn only in the hover colour.
  EXPECT_EQ(count(plain, text), 0);

  ::SetCursorPos(0, 0);
  // Pumping lets the leave message arrive and be handled, after which the link redraws in the text
  // colour.
  Pump(150);
  EXPECT_EQ(count(plain, hover), 0) << "the pointer's leaving is noticed";
  EXPECT_EQ(count(plain, text), plainText);

  ::SendMessageW(plain, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(5, 5));
  EXPECT_TRUE(Drain().empty()) << "pressing is not enough";
  ::SendMessageW(plain, WM_LBUTTONUP, 0, MAKELPARAM(5, 5));
  EXPECT_EQ(Drain(), std::vector<Event>{kGadget(1)});
}

TEST_F(ToolkitTest, TheImageButtonShowsItsPictureCentredAndNudgedWhilePressed) {
  const COLORREF beige = RGB(236, 233, 216);
  const COLORREF red = RGB(255, 0, 0);
  const std::vector<std::uint8_t> bmp = MakeBmp(20, 20, beige, red);
  const int image = platform::LoadBmpImage(bmp.data(), bmp.size());
  ASSERT_GT(image, 0);
  // 100 bytes is shorter than the size its headers give, so it does not load. 0 marks a failure,
  // and a loaded image is above 0.
  EXPECT_EQ(platform::LoadBmpImage(bmp.data(), 100), 0) << "a cut image does not load";
  platform::CreateImageButton(0, 0, {355, 0, 25, 25}, image);
  HWND button = ::GetDlgItem(main_, 0);
  ASSERT_NE(button, nullptr);
  // Owner-drawn, so the toolkit paints the picture itself.
  EXPECT_EQ(::GetWindowLongPtrW(button, GWL_STYLE) & BS_TYPEMASK, BS_OWNERDRAW);

  RECT face = {};
  ::GetClientRect(button, &face);
  // Centred with integer division. On a 25 x 25 face, (25 - 20) / 2 = 2.
  const int left = (face.right - 20) / 2;  // the picture keeps its 20 x 20 pixels
  const int top = (face.bottom - 20) / 2;
  auto pixel = [&](int x, int y) {
    ::RedrawWindow(button, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
    HDC context = ::GetDC(button);
    const COLORREF colour = ::GetPixel(context, x, y);
    ::ReleaseDC(button, context);
    return colour;
  };
  EXPECT_EQ(pixel(left, top), red);
  EXPECT_EQ(pixel(left + 19, top + 19), beige);
  // The pixel just past the picture shows the face, not the picture's beige.
  EXPECT_NE(pixel(left + 20, top + 20), beige) << "nothing of the picture beyond 20 pixels";

  ::SendMessageW(button, BM_SETSTATE, TRUE, 0);
  EXPECT_EQ(pixel(left + 1, top + 1), red) << "one pixel right and down while pressed";
  // Shifted right, the picture no longer covers its first column, which now matches the face
  // further down it.
  EXPECT_EQ(pixel(left, top), pixel(left, top + 10)) << "the nudged picture leaves its old corner";
  ::SendMessageW(button, BM_SETSTATE, FALSE, 0);

  ::SendMessageW(button, BM_CLICK, 0, 0);
  EXPECT_EQ(Drain(), std::vector<Event>{kGadget(0)}) << "gadget number 0 is a gadget too";
}

HWND TooltipsOwnedBy(HWND owner) {
  // Enumerates this thread's top-level windows. Returning FALSE stops at the first tooltips window
  // with that owner.
  std::pair<HWND, HWND> search(owner, nullptr);
  ::EnumThreadWindows(
      ::GetCurrentThreadId(),
      [](HWND handle, LPARAM data) -> BOOL {
        auto* s = reinterpret_cast<std::pair<HWND, HWND>*>(data);
        wchar_t name[64] = {};
        ::GetClassNameW(handle, name, 64);
        if (std::wstring(name) == TOOLTIPS_CLASSW && ::GetWindow(handle, GW_OWNER) == s->first) {
          s->second = handle;
          return FALSE;
        }
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&search));
  return search.second;
}

TEST_F(ToolkitTest, ATooltipIsAddedOnceAndThenItsTextReplaced) {
  platform::CreateLinkText(0, 1, {10, 10, 340, 15}, u"Playing a.mp3", RGB(0, 0, 255), false);
  platform::CreateTrackbar(0, 7, {55, 28, 270, 20}, 1, 1000);
  platform::SetGadgetTooltip(7, u"Slide back or forward");
  platform::SetGadgetTooltip(1, u"C:\\Music\\a.mp3");
  platform::SetGadgetTooltip(1, u"C:\\Music\\b & c.mp3");
  HWND tooltips = TooltipsOwnedBy(main_);
  ASSERT_NE(tooltips, nullptr);
  // The second tip for gadget 1 replaced its text rather than adding a third tool.
  EXPECT_EQ(::SendMessageW(tooltips, TTM_GETTOOLCOUNT, 0, 0), 2);

  auto tipOf = [&](int gadget) {
    wchar_t text[256] = {};
    TOOLINFOW tool = {};
    // The tool is looked up by the main window and the control's handle, so it is found only if it
    // was added under that pair.
    tool.cbSize = TTTOOLINFOW_V2_SIZE;
    tool.hwnd = main_;
    tool.uId = reinterpret_cast<UINT_PTR>(::GetDlgItem(main_, gadget));
    tool.lpszText = text;
    ::SendMessageW(tooltips, TTM_GETTEXTW, 256, reinterpret_cast<LPARAM>(&tool));
    return std::wstring(text);
  };
  EXPECT_EQ(tipOf(7), L"Slide back or forward");
  EXPECT_EQ(tipOf(1), L"C:\\Music\\b & c.mp3");
}

TEST_F(ToolkitTest, TrayClicksAndDoubleClicksOfEitherButtonRaiseTrayEvents) {
  platform::AddTrayIcon(0, 0);
  platform::SetTrayTooltip(0, u"Restore Tunemixer");
  const Event tray = {platform::TrayEvent, -1};
  struct Row {
    UINT mouse;
    bool raises;
  } rows[] = {{WM_LBUTTONUP, true},     {WM_LBUTTONDBLCLK, true}, {WM_RBUTTONUP, true},
              {WM_RBUTTONDBLCLK, true}, {WM_LBUTTONDOWN, false},  {WM_RBUTTONDOWN, false},
              {WM_MOUSEMOVE, false}};
  for (const Row& row : rows) {
    ::SendMessageW(main_, platform::win32_backend::kTrayCallbackMessage, 0, row.mouse);
    EXPECT_EQ(Drain(), row.raises ? std::vector<Event>{tray} : std::vector<Event>{})
        << "mouse message " << row.mouse;
  }
  // The shell's re-created notification area gets the icon again; nothing is raised.
  ::SendMessageW(main_, ::RegisterWindowMessageW(L"TaskbarCreated"), 0, 0);
  EXPECT_TRUE(Drain().empty());

  platform::RemoveTrayIcon(0);
  // Removing an icon that is already gone is allowed.
  platform::RemoveTrayIcon(0);  // a second removal does nothing
  ::SendMessageW(main_, platform::win32_backend::kTrayCallbackMessage, 0, WM_LBUTTONUP);
  EXPECT_TRUE(Drain().empty()) << "a removed icon raises nothing";
  EXPECT_TRUE(platform::HasNotificationArea());
}

// Runs `inspect` on the first visible dialog box of `thread` once it shows, or on null
// after twenty seconds.
std::thread WhenDialogShows(DWORD thread, std::function<void(HWND)> inspect) {
  // This must run on another thread: the dialog's modal loop keeps the calling thread inside
  // ShowMessage or RequestFolder until the inspector ends it.
  return std::thread([thread, inspect] {
    HWND dialog = nullptr;
    for (int waited = 0; !dialog && waited < 20000; waited += 20) {
      ::Sleep(20);
      ::EnumThreadWindows(
          thread,
          [](HWND handle, LPARAM data) -> BOOL {
            wchar_t name[64] = {};
            ::GetClassNameW(handle, name, 64);
            // "#32770" is the system's dialog box class.
            if (std::wstring(name) == L"#32770" && ::IsWindowVisible(handle)) {
              *reinterpret_cast<HWND*>(data) = handle;
              return FALSE;
            }
            return TRUE;
          },
          reinterpret_cast<LPARAM>(&dialog));
    }
    inspect(dialog);
  });
}

std::vector<HWND> ChildrenOfClass(HWND parent, const std::wstring& className) {
  std::pair<std::wstring, std::vector<HWND>> search(className, {});
  ::EnumChildWindows(
      parent,
      [](HWND handle, LPARAM data) -> BOOL {
        auto* s = reinterpret_cast<std::pair<std::wstring, std::vector<HWND>>*>(data);
        wchar_t name[64] = {};
        ::GetClassNameW(handle, name, 64);
        // Class names compare case-insensitively, so "Button" also matches "BUTTON". Hidden
        // controls are skipped.
        if (_wcsicmp(name, s->first.c_str()) == 0 && ::IsWindowVisible(handle))
          s->second.push_back(handle);
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&search));
  return search.second;
}

TEST_F(ToolkitTest, TheMessageBoxHasOneOkButtonNoIconAndOurWindowAsOwner) {
  ::SetForegroundWindow(main_);
  ASSERT_EQ(::GetForegroundWindow(), main_);
  HWND owner = nullptr;
  std::wstring title;
  std::vector<std::wstring> texts;
  size_t buttons = 0;
  bool icon = false;
  // Started before ShowMessage, which does not return until the inspector presses OK. If no box
  // shows, the title stays empty.
  std::thread inspector = WhenDialogShows(::GetCurrentThreadId(), [&](HWND box) {
    if (!box) return;
    owner = ::GetWindow(box, GW_OWNER);
    title = TextOf(box);
    buttons = ChildrenOfClass(box, L"Button").size();
    for (HWND label : ChildrenOfClass(box, L"Static")) {
      // An icon is a static control of type SS_ICON that actually holds an icon.
      if ((::GetWindowLongPtrW(label, GWL_STYLE) & SS_TYPEMASK) == SS_ICON &&
          ::SendMessageW(label, STM_GETICON, 0, 0) != 0)
        icon = true;
      texts.push_back(TextOf(label));
    }
    ::SendMessageW(box, WM_COMMAND, IDOK, 0);
  });
  platform::ShowMessage(u"ERROR", u"No music files found in path specified!");
  inspector.join();
  ASSERT_FALSE(title.empty()) << "no message box showed within 20 s";
  EXPECT_EQ(title, L"ERROR");
  EXPECT_EQ(owner, main_);
  EXPECT_EQ(buttons, 1u);
  EXPECT_FALSE(icon);
  bool found = false;
  for (const std::wstring& text : texts)
    found = found || text == L"No music files found in path specified!";
  EXPECT_TRUE(found);
}

bool TreeHasSelection(HWND dialog) {
  for (HWND tree : ChildrenOfClass(dialog, WC_TREEVIEWW)) {
    // TVGN_CARET gives the selected item, or 0 when nothing is selected.
    if (::SendMessageW(tree, TVM_GETNEXTITEM, TVGN_CARET, 0) != 0) return true;
  }
  return false;
}

class FolderRequestTest : public ToolkitTest {
 protected:
  void SetUp() override {
    ToolkitTest::SetUp();
    // On a drive rather than in the profile: Wine's folder tree cannot open the
    // profile's Temp folder from a path.
    folder_ = L"C:\\shufflo-browse";
    ::CreateDirectoryW(folder_.c_str(), nullptr);
  }
  void TearDown() override {
    ::RemoveDirectoryW(folder_.c_str());
    ToolkitTest::TearDown();
  }

  // Opens the requester at `initial`, takes the prompt text it shows and ends it with `button`.
  std::u16string Request(const std::u16string& initial, int button, bool* promptShown) {
    ::SetForegroundWindow(main_);
    *promptShown = false;
    const std::wstring prompt = L"Select Directory for M4A:MP3:OGG:WMA";
    bool shown = false, selected = false;
    std::thread inspector = WhenDialogShows(::GetCurrentThreadId(), [&](HWND dialog) {
      if (!dialog) return;
      shown = true;
      // The initial folder is selected in the tree while the dialog initialises; Ok
      // before that would answer the tree's first folder instead.
      for (int waited = 0; waited < 5000 && !selected; waited += 20) {
        selected = TreeHasSelection(dialog);
        if (!selected) ::Sleep(20);
      }
      // The prompt is looked for among the dialog's visible static controls.
      for (HWND label : ChildrenOfClass(dialog, L"Static")) *promptShown |= TextOf(label) == prompt;
      ::SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(button, BN_CLICKED),
                     reinterpret_cast<LPARAM>(::GetDlgItem(dialog, button)));
    });
    const std::u16string chosen = platform::RequestFolder(U16(prompt), initial);
    inspector.join();
    EXPECT_TRUE(shown) << "no folder requester showed within 20 s";
    if (shown) {
      EXPECT_TRUE(selected) << "the requester selected no folder in its tree within 5 s";
    }
    return chosen;
  }

  std::wstring folder_;
};

TEST_F(FolderRequestTest, OkReturnsTheInitialFolderItWasOpenedAt) {
  bool prompt = false;
  // Opened with a trailing backslash, the answer has none. Paths compare case-insensitively.
  const std::u16string chosen = Request(U16(folder_ + L"\\"), IDOK, &prompt);
  EXPECT_TRUE(prompt) << "the prompt shows above the tree";
  EXPECT_EQ(_wcsicmp(W(chosen).c_str(), folder_.c_str()), 0)
      << "chose " << Narrow(chosen) << ", opened at " << Narrow(folder_);
}

TEST_F(FolderRequestTest, CancelReturnsNothing) {
  bool prompt = false;
  // Cancel gives the empty string.
  EXPECT_EQ(Request(U16(folder_), IDCANCEL, &prompt), u"");
}

}  // namespace
