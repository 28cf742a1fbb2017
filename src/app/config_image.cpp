// The gear wheel of the configuration button, drawn at compile time: slate blue
// with a black outline on the beige of classic dialog faces, as a complete BMP file
// image the toolkit loads from memory.
#include <cstddef>

#include "app/main_window.h"

namespace {

constexpr int kSide = 20;
constexpr std::size_t kHeaderSize = 54;
constexpr std::size_t kRowBytes = kSide * 3;  // 60: already a multiple of 4, no padding
constexpr std::size_t kFileSize = kHeaderSize + kRowBytes * kSide;
static_assert(kFileSize == 1254, "a 20 x 20 24-bit BMP is 1,254 bytes");

struct Colour {
  std::uint8_t red, green, blue;
};
constexpr Colour kBackground{236, 233, 216};
constexpr Colour kGear{106, 90, 205};  // slate blue
constexpr Colour kOutline{0, 0, 0};

// Geometry in doubled coordinates around the centre (9.5, 9.5), so that every
// pixel centre has odd integer offsets and no square roots are needed.
constexpr bool InGear(int x, int y) {
  if (x < 0 || y < 0 || x >= kSide || y >= kSide) return false;
  int dx = 2 * x - (kSide - 1);
  int dy = 2 * y - (kSide - 1);
  int r2 = dx * dx + dy * dy;
  if (r2 <= 25) return false;  // the axle hole, radius 2.5
  if (r2 <= 169) return true;  // the wheel, radius 6.5
  if (r2 > 361) return false;  // tips of the teeth, radius 9.5
  // Eight teeth: bands along the two axes and the two diagonals.
  int adx = dx < 0 ? -dx : dx;
  int ady = dy < 0 ? -dy : dy;
  int diff = dx - dy < 0 ? dy - dx : dx - dy;
  int sum = dx + dy < 0 ? -(dx + dy) : dx + dy;
  return adx <= 3 || ady <= 3 || diff <= 4 || sum <= 4;
}

constexpr Colour PixelAt(int x, int y) {
  if (!InGear(x, y)) return kBackground;
  bool edge = !InGear(x - 1, y) || !InGear(x + 1, y) || !InGear(x, y - 1) || !InGear(x, y + 1);
  return edge ? kOutline : kGear;
}

constexpr void Put32(std::array<std::uint8_t, kFileSize>& bytes, std::size_t at,
                     std::uint32_t value) {
  for (std::size_t i = 0; i < 4; ++i) bytes[at + i] = static_cast<std::uint8_t>(value >> (8 * i));
}

constexpr std::array<std::uint8_t, kFileSize> DrawGearBitmap() {
  std::array<std::uint8_t, kFileSize> bytes{};
  bytes[0] = 'B';
  bytes[1] = 'M';
  Put32(bytes, 2, kFileSize);
  Put32(bytes, 10, kHeaderSize);
  Put32(bytes, 14, 40);  // BITMAPINFOHEADER
  Put32(bytes, 18, kSide);
  Put32(bytes, 22, kSide);  // positive: bottom row first
  bytes[26] = 1;            // planes
  bytes[28] = 24;           // bits per pixel; compression, resolution and colours stay 0
  Put32(bytes, 34, kRowBytes * kSide);
  for (int row = 0; row < kSide; ++row) {
    int y = kSide - 1 - row;
    for (int x = 0; x < kSide; ++x) {
      Colour colour = PixelAt(x, y);
      std::size_t at =
          kHeaderSize + static_cast<std::size_t>(row) * kRowBytes + static_cast<std::size_t>(x) * 3;
      bytes[at] = colour.blue;
      bytes[at + 1] = colour.green;
      bytes[at + 2] = colour.red;
    }
  }
  return bytes;
}

// Computed by the compiler: the bytes sit in the program's constant data.
constexpr std::array<std::uint8_t, kFileSize> kGearBitmap = DrawGearBitmap();

}  // namespace

extern const std::array<std::uint8_t, 1254> ConfigImage = kGearBitmap;
