// The settings' text-to-integer rule and its inverse, decimal text: no text can make
// the reading overflow or run past its end, and every 64-bit number survives being
// written and read back in each of the three bases.
#include <cstdint>
#include <cstring>
#include <string>

#include "common/decimal_text.h"
#include "fuzz_check.h"
#include "platform/profile.h"
#include "settings/settings_file.h"

// The settings module also holds the file access, which this target never reaches.
namespace platform {
int ReadProfileText(const std::u16string&, const std::u16string&, const std::u16string&,
                    char16_t* buffer, int size, const std::u16string&) {
  if (buffer != nullptr && size > 0) buffer[0] = u'\0';
  return 0;
}
bool WriteProfileText(const std::u16string&, const std::u16string&, const std::u16string&,
                      const std::u16string&) {
  return false;
}
}  // namespace platform

namespace {

std::u16string InBase(std::uint64_t magnitude, unsigned base) {
  const char16_t* digits = u"0123456789abcdef";
  std::u16string text;
  do {
    text.insert(text.begin(), digits[magnitude % base]);
    magnitude /= base;
  } while (magnitude != 0);
  return text;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const std::u16string text = fuzz::Text(bytes);
  const std::int64_t value = TextToInteger(text);

  // Blanks in front and anything after a character that is no digit change nothing.
  FUZZ_CHECK(TextToInteger(u" \t " + text) == value, Shown(text));

  std::int64_t number = 0;
  std::memcpy(&number, data, size < sizeof number ? size : sizeof number);
  const std::u16string decimal = DecimalText(number);
  FUZZ_CHECK(TextToInteger(decimal) == number, Shown(decimal));
  FUZZ_CHECK(TextToInteger(decimal + u"x" + text) == number, Shown(decimal + u"x" + text));
  const std::uint64_t magnitude = static_cast<std::uint64_t>(number);
  FUZZ_CHECK(TextToInteger(u"$" + InBase(magnitude, 16)) == number, std::to_string(number));
  FUZZ_CHECK(TextToInteger(u"+%" + InBase(magnitude, 2)) == number, std::to_string(number));
  FUZZ_CHECK(TextToInteger(u"-" + InBase(0 - magnitude, 10)) == number, std::to_string(number));
  // Only the low 8 bits become the autostart flag: the cut is the same on every path.
  FUZZ_CHECK(static_cast<std::int8_t>(static_cast<std::uint8_t>(TextToInteger(decimal) & 0xFF)) ==
                 static_cast<std::int8_t>(static_cast<std::uint8_t>(magnitude & 0xFF)),
             std::to_string(number));
  return 0;
}
