// Checking a BMP file image in memory before GDI is given pointers into it, so that
// a short or inconsistent image is refused instead of read past its end.
#pragma once

#include <cstddef>
#include <cstdint>

namespace platform::win32_backend {

struct BmpLayout {
  std::size_t infoOffset;   // BITMAPINFOHEADER (and colour table or masks) start here
  std::size_t infoSize;     // header plus colour table or masks, in bytes
  std::size_t pixelOffset;  // where the rows start
  std::size_t pixelSize;    // all rows, each padded to 4 bytes
  int width;
  int height;  // always positive; topDown tells the row order
  bool topDown;
  int bitsPerPixel;
};

// True when bytes hold an uncompressed (or bit-field) BMP whose headers, colour table
// and every pixel row lie inside size bytes.
bool ParseBmp(const std::uint8_t* bytes, std::size_t size, BmpLayout* layout);

}  // namespace platform::win32_backend
