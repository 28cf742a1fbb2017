// The two settings in the INI file, through the profile functions on every call.
#include "settings/settings_file.h"

#include "platform/profile.h"

std::u16string ReadSetting(const std::u16string& file, const std::u16string& group,
                           const std::u16string& key) {
  // A longer value comes back cut to its first 511 characters.
  char16_t buffer[512] = {};
  platform::ReadProfileText(group, key, std::u16string(), buffer, 512, file);
  buffer[511] = u'\0';
  return std::u16string(buffer);
}

int WriteSetting(const std::u16string& file, const std::u16string& group, const std::u16string& key,
                 const std::u16string& value) {
  // The value is always a text, so an empty one keeps the key with nothing after "=".
  return platform::WriteProfileText(group, key, value, file) ? 1 : 0;
}

std::int64_t TextToInteger(const std::u16string& text) {
  std::size_t i = 0;
  while (i < text.size() && (text[i] == u' ' || text[i] == u'\t')) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == u'+' || text[i] == u'-')) {
    negative = text[i] == u'-';
    ++i;
  }
  unsigned base = 10;
  if (i < text.size() && text[i] == u'$') {
    base = 16;
    ++i;
  } else if (i < text.size() && text[i] == u'%') {
    base = 2;
    ++i;
  }
  // Unsigned arithmetic: a number too long for 64 bits wraps instead of overflowing.
  std::uint64_t value = 0;
  for (; i < text.size(); ++i) {
    char16_t c = text[i];
    unsigned digit;
    if (c >= u'0' && c <= u'9') {
      digit = static_cast<unsigned>(c - u'0');
    } else if (c >= u'a' && c <= u'f') {
      digit = static_cast<unsigned>(c - u'a' + 10);
    } else if (c >= u'A' && c <= u'F') {
      digit = static_cast<unsigned>(c - u'A' + 10);
    } else {
      break;
    }
    if (digit >= base) break;
    value = value * base + digit;
  }
  if (negative) value = 0 - value;
  return static_cast<std::int64_t>(value);
}
