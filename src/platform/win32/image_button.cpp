// toolkit.h's LoadBmpImage: pictures loaded from BMP file images in memory, checked by
// bmp_file.h first; and the owner-drawn image button that shows one at its own pixel
// size, centred, nudged one pixel while pressed (Qt draws its own in the Linux backend).
#include <windows.h>

#include <cstring>
#include <vector>

#include "bmp_file.h"
#include "report_failure.h"
#include "toolkit_state.h"

namespace platform::win32_backend {

void DrawImageButton(const DRAWITEMSTRUCT& item) {
  if (item.CtlType != ODT_BUTTON) return;
  int number = 0;
  const Gadget* gadget = FindGadgetOfHandle(item.hwndItem, &number);
  if (!gadget) return;

  RECT face = item.rcItem;
  const bool pressed = (item.itemState & ODS_SELECTED) != 0;
  ::DrawFrameControl(item.hDC, &face, DFC_BUTTON, DFCS_BUTTONPUSH | (pressed ? DFCS_PUSHED : 0));

  auto image = State().images.find(gadget->image);
  if (image != State().images.end()) {
    const int shift = pressed ? 1 : 0;
    const int left = face.left + (face.right - face.left - image->second.width) / 2 + shift;
    const int top = face.top + (face.bottom - face.top - image->second.height) / 2 + shift;
    HDC source = ::CreateCompatibleDC(item.hDC);
    if (source) {
      HGDIOBJ previous = ::SelectObject(source, image->second.bitmap);
      ::BitBlt(item.hDC, left, top, image->second.width, image->second.height, source, 0, 0,
               SRCCOPY);
      ::SelectObject(source, previous);
      ::DeleteDC(source);
    }
  }
  if (item.itemState & ODS_FOCUS) {
    RECT focus = face;
    ::InflateRect(&focus, -3, -3);
    ::DrawFocusRect(item.hDC, &focus);
  }
}

}  // namespace platform::win32_backend

namespace platform {

int LoadBmpImage(const std::uint8_t* bytes, std::size_t size) {
  win32_backend::BmpLayout layout = {};
  if (!win32_backend::ParseBmp(bytes, size, &layout)) return 0;

  // Copies keep GDI's structures aligned; the image in memory need not be.
  std::vector<std::uint32_t> info((layout.infoSize + 3) / 4);
  std::memcpy(info.data(), bytes + layout.infoOffset, layout.infoSize);
  const auto* header = reinterpret_cast<const BITMAPINFO*>(info.data());

  void* pixels = nullptr;
  HBITMAP bitmap = ::CreateDIBSection(nullptr, header, DIB_RGB_COLORS, &pixels, nullptr, 0);
  if (!bitmap || !pixels) {
    win32_backend::ReportFailure(u"CreateDIBSection()", ::GetLastError());
    if (bitmap) ::DeleteObject(bitmap);
    return 0;
  }
  std::memcpy(pixels, bytes + layout.pixelOffset, layout.pixelSize);
  ::GdiFlush();

  win32_backend::Toolkit& toolkit = win32_backend::State();
  const int number = toolkit.nextImage++;
  toolkit.images[number] = win32_backend::Image{bitmap, layout.width, layout.height};
  return number;
}

}  // namespace platform
