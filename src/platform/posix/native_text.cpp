// The conversions between UTF-16 and file-name bytes of native_text.h.
#include "platform/posix/native_text.h"

#include <cstdint>

namespace platform::native {

namespace {

// A byte that does not start a valid UTF-8 sequence becomes U+DC00 + byte. ASCII always decodes as
// itself, so escapes fall only in U+DC80..U+DCFF, the range ToNative turns back into bytes.
constexpr char32_t kEscapeBase = 0xDC00;

// Code points above U+FFFF become a surrogate pair: U+1F600 leaves 0xF600, giving 0xD83D then
// 0xDE00.
void AppendUtf16(std::u16string& out, char32_t code) {
  if (code < 0x10000) {
    out.push_back(static_cast<char16_t>(code));
  } else {
    code -= 0x10000;
    out.push_back(static_cast<char16_t>(0xD800 + (code >> 10)));
    out.push_back(static_cast<char16_t>(0xDC00 + (code & 0x3FF)));
  }
}

// Example: U+00E9 gives 0xC0|3 = 0xC3, then 0x80|0x29 = 0xA9.
void AppendUtf8(std::string& out, char32_t code) {
  if (code < 0x80) {
    out.push_back(static_cast<char>(code));
  } else if (code < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (code >> 6)));
    out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
  } else if (code < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (code >> 12)));
    out.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (code >> 18)));
    out.push_back(static_cast<char>(0x80 | ((code >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
  }
}

// Length of the valid UTF-8 sequence at the start of s and its code point, or 0.
// Overlong forms, surrogates and values past U+10FFFF are not valid.
std::size_t DecodeOne(std::string_view s, char32_t& code) {
  const auto b0 = static_cast<std::uint8_t>(s[0]);
  if (b0 < 0x80) {
    code = b0;
    return 1;
  }
  std::size_t length;
  char32_t minimum;
  if ((b0 & 0xE0) == 0xC0) {
    length = 2, code = b0 & 0x1F, minimum = 0x80;
  } else if ((b0 & 0xF0) == 0xE0) {
    length = 3, code = b0 & 0x0F, minimum = 0x800;
  } else if ((b0 & 0xF8) == 0xF0) {
    length = 4, code = b0 & 0x07, minimum = 0x10000;
  } else {
    return 0;
  }
  // A sequence cut off at the end of the string is invalid, so each of its bytes is escaped on its
  // own.
  if (s.size() < length) return 0;
  for (std::size_t i = 1; i < length; ++i) {
    const auto b = static_cast<std::uint8_t>(s[i]);
    if ((b & 0xC0) != 0x80) return 0;
    code = (code << 6) | (b & 0x3F);
  }
  // The minimum rejects overlong forms: C0 80 decodes to 0, below 0x80, so 0xC0 becomes U+DCC0 and
  // 0x80 then becomes U+DC80.
  if (code < minimum || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return 0;
  return length;
}

}  // namespace

std::u16string FromNative(std::string_view bytes) {
  std::u16string out;
  // Each byte yields at most one UTF-16 unit; a 4-byte sequence yields two.
  out.reserve(bytes.size());
  while (!bytes.empty()) {
    char32_t code = 0;
    std::size_t used = DecodeOne(bytes, code);
    if (used == 0) {
      // Only the first byte is consumed, so a valid sequence right after a bad byte still decodes
      // normally.
      code = kEscapeBase + static_cast<std::uint8_t>(bytes[0]);
      used = 1;
    }
    AppendUtf16(out, code);
    bytes.remove_prefix(used);
  }
  return out;
}

std::string ToNative(std::u16string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char32_t unit = text[i];
    if (unit >= 0xD800 && unit <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
        text[i + 1] <= 0xDFFF) {
      AppendUtf8(out, 0x10000 + ((unit - 0xD800) << 10) + (text[i + 1] - 0xDC00));
      ++i;
    } else if (unit >= kEscapeBase + 0x80 && unit <= kEscapeBase + 0xFF) {
      out.push_back(static_cast<char>(unit - kEscapeBase));  // an escaped raw byte
    } else if (unit >= 0xD800 && unit <= 0xDFFF) {
      // Any other unpaired surrogate is written as U+FFFD, the bytes EF BF BD.
      AppendUtf8(out, 0xFFFD);  // a lone surrogate that did not come from a name
    } else {
      AppendUtf8(out, unit);
    }
  }
  return out;
}

}  // namespace platform::native
