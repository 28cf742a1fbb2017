// Text conversions every test program shares: UTF-16 to and from UTF-8, and bytes or
// code units spelled out for failure messages. The standard library only, so the
// same header serves the core tests, both backends' tests and the fuzzers; the
// wide-string forms exist only where wchar_t is the system's UTF-16 (Windows).
#pragma once

#include <cstddef>
#include <cstdio>
#include <string>
#include <string_view>
#include <type_traits>

// UTF-16 as UTF-8. A surrogate without its partner becomes U+FFFD, as the system's
// own conversions make it.
inline std::string Narrow(std::u16string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    char32_t c = text[i];
    if (c >= 0xD800 && c < 0xDC00 && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
        text[i + 1] < 0xE000) {
      c = 0x10000 + ((c - 0xD800) << 10) + (text[i + 1] - 0xDC00);
      ++i;
    } else if (c >= 0xD800 && c < 0xE000) {
      c = 0xFFFD;
    }
    if (c < 0x80) {
      out.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
      out.push_back(static_cast<char>(0xC0 | (c >> 6)));
      out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
      out.push_back(static_cast<char>(0xE0 | (c >> 12)));
      out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
      out.push_back(static_cast<char>(0xF0 | (c >> 18)));
      out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
  }
  return out;
}

// UTF-8 as UTF-16, for the paths and texts the tests make themselves. A byte that
// starts no complete, shortest-form sequence becomes U+FFFD and the next byte is
// read afresh.
inline std::u16string U16(std::string_view utf8) {
  std::u16string out;
  out.reserve(utf8.size());
  for (std::size_t i = 0; i < utf8.size();) {
    const unsigned char lead = static_cast<unsigned char>(utf8[i]);
    std::size_t length = 0;
    char32_t c = 0;
    if (lead < 0x80) {
      length = 1;
      c = lead;
    } else if (lead >= 0xC2 && lead < 0xE0) {
      length = 2;
      c = lead & 0x1F;
    } else if (lead >= 0xE0 && lead < 0xF0) {
      length = 3;
      c = lead & 0x0F;
    } else if (lead >= 0xF0 && lead < 0xF5) {
      length = 4;
      c = lead & 0x07;
    }
    bool valid = length != 0 && i + length <= utf8.size();
    for (std::size_t k = 1; valid && k < length; ++k) {
      const unsigned char next = static_cast<unsigned char>(utf8[i + k]);
      valid = (next & 0xC0) == 0x80;
      c = (c << 6) | (next & 0x3F);
    }
    const char32_t shortest = length == 3 ? 0x800 : length == 4 ? 0x10000 : 0;
    if (!valid || c < shortest || c > 0x10FFFF || (c >= 0xD800 && c < 0xE000)) {
      out.push_back(u'\uFFFD');
      i += 1;
      continue;
    }
    if (c < 0x10000) {
      out.push_back(static_cast<char16_t>(c));
    } else {
      out.push_back(static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10)));
      out.push_back(static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF)));
    }
    i += length;
  }
  return out;
}

namespace test_text {

// How Shown spells a character that is not printable ASCII: "\n", "\r", "\t" and
// "\\" by name, every other one by its number after `prefix` in `digits` hex digits.
template <typename Char>
std::string Spelled(std::basic_string_view<Char> text, std::size_t limit, const char* prefix,
                    int digits) {
  std::string out;
  for (std::size_t i = 0; i < text.size() && i < limit; ++i) {
    const unsigned long c =
        static_cast<unsigned long>(static_cast<std::make_unsigned_t<Char>>(text[i]));
    if (c == '\n') {
      out += "\\n";
    } else if (c == '\r') {
      out += "\\r";
    } else if (c == '\t') {
      out += "\\t";
    } else if (c == '\\') {
      out += "\\\\";
    } else if (c >= 0x20 && c < 0x7F) {
      out.push_back(static_cast<char>(c));
    } else {
      char code[16];
      std::snprintf(code, sizeof code, "%s%0*lX", prefix, digits, c);
      out += code;
    }
  }
  return text.size() > limit ? out + "..." : out;
}

}  // namespace test_text

// Bytes (file contents, names that need not be UTF-8) as one readable line: printable
// ASCII as itself, line breaks, tabs and backslashes as their C escapes, every other
// byte as \xHH. Past `limit` bytes the rest becomes "...".
inline std::string Shown(std::string_view bytes, std::size_t limit = std::string_view::npos) {
  return test_text::Spelled(bytes, limit, "\\x", 2);
}

// UTF-16 code units as one readable line, as above, with every other unit (a lone
// surrogate too) as \uHHHH. Past `limit` units the rest becomes "...".
inline std::string Shown(std::u16string_view text, std::size_t limit = std::u16string_view::npos) {
  return test_text::Spelled(text, limit, "\\u", 4);
}

#ifdef _WIN32
// wchar_t holds UTF-16 on Windows, so these are copies unit for unit.
inline std::u16string U16(std::wstring_view text) {
  return std::u16string(text.begin(), text.end());
}
inline std::wstring W(std::u16string_view text) { return std::wstring(text.begin(), text.end()); }
inline std::string Narrow(std::wstring_view text) { return Narrow(U16(text)); }
#endif
