#include "playback/time_text.h"

#include "common/decimal_text.h"

namespace {

// At least two digits; hours from 100 on keep all theirs, so the text stays true.
std::u16string Field(std::int32_t value) {
  std::u16string digits = DecimalText(value);
  return digits.size() < 2 ? u"0" + digits : digits;
}

}  // namespace

std::u16string TimeText(std::int32_t milliseconds) {
  // Times are never negative in use; one that is shows as the start of the track.
  std::int32_t seconds = milliseconds < 0 ? 0 : milliseconds / 1000;
  std::int32_t minutes = seconds / 60;
  return Field(minutes / 60) + u":" + Field(minutes % 60) + u":" + Field(seconds % 60);
}
