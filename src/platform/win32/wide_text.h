// The core's UTF-16 text meets the Windows wide-character API. On Windows wchar_t is
// the same 16-bit code unit as char16_t, so the text is passed through unconverted.
#pragma once

#include <cstddef>
#include <string>

static_assert(sizeof(wchar_t) == sizeof(char16_t), "wchar_t must be a UTF-16 code unit");

namespace platform::win32_backend {

inline const wchar_t* Wide(const std::u16string& text) {
  return reinterpret_cast<const wchar_t*>(text.c_str());
}

inline wchar_t* Wide(char16_t* text) { return reinterpret_cast<wchar_t*>(text); }

// Null for an empty text, for the calls where null means "none".
inline const wchar_t* WideOrNull(const std::u16string& text) {
  return text.empty() ? nullptr : Wide(text);
}

inline std::u16string FromWide(const wchar_t* text) {
  return text ? std::u16string(reinterpret_cast<const char16_t*>(text)) : std::u16string();
}

inline std::u16string FromWide(const wchar_t* text, std::size_t length) {
  return std::u16string(reinterpret_cast<const char16_t*>(text), length);
}

}  // namespace platform::win32_backend
