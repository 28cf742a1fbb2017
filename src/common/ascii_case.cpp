/*
 * Returns a copy where only a to z change; every other UTF-16 unit stays.
 */
#include "common/ascii_case.h"

std::u16string UpperAscii(std::u16string text) {
  for (char16_t& c : text) {
    if (c >= u'a' && c <= u'z') c = static_cast<char16_t>(c - u'a' + u'A');
  }
  return text;
}
