// File names between Linux bytes and the core's UTF-16: every byte string, valid
// UTF-8 or not, comes back byte for byte, so every name the listing hands out
// opens the same file; and any UTF-16 text has one stable byte form.
#include <cstdint>
#include <string>

#include "fuzz_check.h"
#include "platform/posix/native_text.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using platform::native::FromNative;
  using platform::native::ToNative;
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  const std::u16string text = FromNative(bytes);
  FUZZ_CHECK(ToNative(text) == bytes,
             "\"" + Shown(bytes) + "\" came back as \"" + Shown(ToNative(text)) + "\"");

  // The same bytes as UTF-16 units, lone surrogates and all.
  std::u16string units;
  for (std::size_t i = 0; i + 1 < size; i += 2) {
    units.push_back(static_cast<char16_t>(data[i] | (data[i + 1] << 8)));
  }
  const std::string once = ToNative(units);
  FUZZ_CHECK(ToNative(FromNative(once)) == once,
             "\"" + Shown(units) + "\" has no stable byte form");
  return 0;
}
