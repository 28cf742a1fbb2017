// The INI settings file, reached only through the profile functions, per call.
#pragma once

#include <cstdint>
#include <string>

constexpr char16_t SettingsFileName[] = u"Shufflo.ini";
constexpr char16_t SettingsGroup[] = u"Config";

// The stored value (at most 511 characters), or "" when file, group or key is missing.
std::u16string ReadSetting(const std::u16string& file, const std::u16string& group,
                           const std::u16string& key);

// 1 when the value was stored, else 0.
int WriteSetting(const std::u16string& file, const std::u16string& group, const std::u16string& key,
                 const std::u16string& value);

// The program's text-to-integer rule: blanks and tabs skipped, one optional sign,
// then "$" hexadecimal, "%" binary or decimal digits up to the first misfit.
std::int64_t TextToInteger(const std::u16string& text);
