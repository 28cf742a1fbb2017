// The BMP checks of bmp_file.h: headers, colour table and rows read by hand, no GDI.
#include "bmp_file.h"

namespace platform::win32_backend {
namespace {

constexpr std::size_t kFileHeaderSize = 14;
constexpr std::uint32_t kUncompressed = 0;  // BI_RGB
constexpr std::uint32_t kBitFields = 3;     // BI_BITFIELDS
constexpr int kLargestSide = 32768;

std::uint32_t Read16(const std::uint8_t* p) {
  return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8;
}

std::uint32_t Read32(const std::uint8_t* p) { return Read16(p) | Read16(p + 2) << 16; }

}  // namespace

// Reads the little-endian file and info headers, accepts only 1, 4, 8, 16, 24 or 32 bits,
// uncompressed or with bit fields, then checks that the header, the colour table or masks, and
// every padded row all lie within size.
bool ParseBmp(const std::uint8_t* bytes, std::size_t size, BmpLayout* layout) {
  // The 14-byte file header plus the smallest, 40-byte info header must be present before any
  // field is read.
  if (!bytes || !layout || size < kFileHeaderSize + 40) return false;
  if (bytes[0] != 'B' || bytes[1] != 'M') return false;

  const std::uint8_t* info = bytes + kFileHeaderSize;
  const std::uint32_t headerSize = Read32(info);
  const auto width = static_cast<std::int32_t>(Read32(info + 4));
  const auto height = static_cast<std::int32_t>(Read32(info + 8));
  const std::uint32_t planes = Read16(info + 12);
  const auto bits = static_cast<int>(Read16(info + 14));
  const std::uint32_t compression = Read32(info + 16);
  const std::uint32_t coloursUsed = Read32(info + 32);

  if (headerSize < 40 || headerSize > 124 || planes != 1) return false;
  // A negative height marks rows stored top-down; a zero height, and a side beyond 32768 either
  // way, are refused.
  if (width <= 0 || width > kLargestSide || height == 0 || height < -kLargestSide ||
      height > kLargestSide)
    return false;
  if (bits != 1 && bits != 4 && bits != 8 && bits != 16 && bits != 24 && bits != 32) return false;
  if (compression == kBitFields) {
    if (bits != 16 && bits != 32) return false;
  } else if (compression != kUncompressed) {
    return false;
  }

  std::size_t tableSize = 0;
  if (bits <= 8) {
    // A colour count of 0 means the full table, so 8 bits gives 256 entries of 4 bytes, 1024
    // bytes.
    const std::uint32_t entries = coloursUsed ? coloursUsed : 1u << bits;
    if (entries > (1u << bits)) return false;
    tableSize = entries * 4u;
  } else if (compression == kBitFields && headerSize == 40) {
    tableSize = 12;  // the three masks follow a plain header
  }

  const std::size_t infoSize = headerSize + tableSize;
  const std::size_t pixelOffset = Read32(bytes + 10);
  const std::size_t rows = static_cast<std::size_t>(height < 0 ? -height : height);
  // Rows are padded to 32 bits: width 3 at 24 bits is 72 bits, and (72 + 31) / 32 = 3 words, a
  // stride of 12 bytes.
  const std::size_t stride = ((static_cast<std::size_t>(width) * bits + 31) / 32) * 4;
  const std::size_t pixelSize = stride * rows;
  if (kFileHeaderSize + infoSize > size) return false;
  if (pixelOffset < kFileHeaderSize + infoSize || pixelOffset > size) return false;
  // Written as a subtraction so the sum cannot overflow; the line above already ensured
  // pixelOffset <= size.
  if (pixelSize > size - pixelOffset) return false;

  layout->infoOffset = kFileHeaderSize;
  layout->infoSize = infoSize;
  layout->pixelOffset = pixelOffset;
  layout->pixelSize = pixelSize;
  layout->width = width;
  layout->height = static_cast<int>(rows);
  layout->topDown = height < 0;
  layout->bitsPerPixel = bits;
  return true;
}

}  // namespace platform::win32_backend
