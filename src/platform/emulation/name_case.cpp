// Case-blind name comparison (name_case.h) through Qt's Unicode case folding.
#include "platform/emulation/name_case.h"

#include <QChar>

namespace platform::emulation {

namespace {

char16_t Folded(char16_t c) {
  // Surrogates stay as they are: a lone escape or half a pair has no case.
  if (c >= 0xD800 && c <= 0xDFFF) return c;
  return QChar::toCaseFolded(c);
}

}  // namespace

bool SameTextIgnoringCase(std::u16string_view a, std::u16string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (Folded(a[i]) != Folded(b[i])) return false;
  }
  return true;
}

std::u16string FoldedCase(std::u16string_view text) {
  std::u16string folded(text);
  for (char16_t& c : folded) c = Folded(c);
  return folded;
}

}  // namespace platform::emulation
