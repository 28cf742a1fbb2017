/*
 * Splits a command on spaces and tabs, lowers the first word and dispatches on it. "open" is
 * parsed against the raw text, so the quoted path keeps its blanks and case; every other verb is
 * read word by word with exact word counts. Each failure returns the MCI code for its case.
 * command is reset once the text has a word, so fields set before a later error can remain.
 */
#include "platform/emulation/mci_command.h"

#include <algorithm>
#include <iterator>
#include <limits>
#include <vector>

namespace platform::emulation {

namespace {

bool IsBlank(char16_t c) { return c == u' ' || c == u'\t'; }

// Only space and tab separate words; any other character, a line break included, stays inside a
// word. Blank text gives no words.
std::vector<std::u16string_view> Words(std::u16string_view text) {
  std::vector<std::u16string_view> words;
  std::size_t i = 0;
  while (i < text.size()) {
    while (i < text.size() && IsBlank(text[i])) ++i;
    const std::size_t begin = i;
    while (i < text.size() && !IsBlank(text[i])) ++i;
    if (i > begin) words.push_back(text.substr(begin, i - begin));
  }
  return words;
}

bool Is(std::u16string_view word, std::u16string_view keyword) {
  return LowerAscii(word) == keyword;
}

bool ParseInteger(std::u16string_view word, std::int64_t& value) {
  std::size_t i = 0;
  bool negative = false;
  if (i < word.size() && (word[i] == u'-' || word[i] == u'+')) negative = word[i++] == u'-';
  if (i == word.size()) return false;
  std::int64_t number = 0;
  for (; i < word.size(); ++i) {
    if (word[i] < u'0' || word[i] > u'9') return false;
    // Checked before each digit so that number * 10 + 9 cannot overflow. A longer digit string is
    // refused, and value is left untouched on any failure.
    if (number > (std::numeric_limits<std::int64_t>::max() - 9) / 10) return false;
    number = number * 10 + (word[i] - u'0');
  }
  value = negative ? -number : number;
  return true;
}

int ParseOpen(std::u16string_view text, MciCommand& command) {
  static constexpr std::u16string_view kMarker = u"\" type mpegvideo alias ";
  const std::size_t firstQuote = text.find(u'"');
  // LowerAscii keeps the length, so an offset found in the lowered copy points at the same place
  // in text. rfind takes the last marker, so a path may itself contain the marker. Example: open
  // "a b.mp3" type mpegvideo alias Song gives path a b.mp3 and alias song.
  const std::size_t marker = LowerAscii(text).rfind(kMarker);
  if (firstQuote == std::u16string_view::npos) return kMciMissingParameter;
  if (marker == std::u16string_view::npos || marker < firstQuote) return kMciUnrecognizedKeyword;
  const std::vector<std::u16string_view> rest = Words(text.substr(marker + kMarker.size()));
  if (rest.empty()) return kMciInvalidDeviceName;
  if (rest.size() > 1) return kMciUnrecognizedKeyword;
  command.verb = MciVerb::Open;
  command.path = std::u16string(text.substr(firstQuote + 1, marker - firstQuote - 1));
  command.alias = LowerAscii(rest[0]);
  return 0;
}

}  // namespace

std::u16string LowerAscii(std::u16string_view text) {
  std::u16string lower(text);
  for (char16_t& c : lower) {
    if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c - u'A' + u'a');
  }
  return lower;
}

int ParseMciCommand(std::u16string_view text, MciCommand& command) {
  const std::vector<std::u16string_view> words = Words(text);
  if (words.empty()) return kMciMissingCommandString;
  command = MciCommand{};
  const std::u16string verb = LowerAscii(words[0]);
  if (verb == u"open") return ParseOpen(text, command);

  struct Simple {
    std::u16string_view name;
    MciVerb verb;
  };
  static constexpr Simple kSimple[] = {{u"play", MciVerb::Play},
                                       {u"pause", MciVerb::Pause},
                                       {u"resume", MciVerb::Resume},
                                       {u"stop", MciVerb::Stop},
                                       {u"close", MciVerb::Close}};
  // The verb is checked before the alias, so an unknown verb reports unrecognized command even
  // when no alias follows.
  const bool known = verb == u"seek" || verb == u"status" ||
                     std::any_of(std::begin(kSimple), std::end(kSimple),
                                 [&](const Simple& s) { return s.name == verb; });
  if (!known) return kMciUnrecognizedCommand;
  if (words.size() < 2) return kMciInvalidDeviceName;
  command.alias = LowerAscii(words[1]);

  for (const Simple& simple : kSimple) {
    if (simple.name != verb) continue;
    // A simple verb takes exactly two words: the verb and the alias.
    if (words.size() > 2) return kMciUnrecognizedKeyword;
    command.verb = simple.verb;
    return 0;
  }
  if (verb == u"seek") {
    // "seek x to 500" is the only accepted shape. With three words the target is missing, and "to"
    // is matched without regard to case.
    if (words.size() < 4) return kMciMissingParameter;
    if (words.size() > 4 || !Is(words[2], u"to")) return kMciUnrecognizedKeyword;
    if (!ParseInteger(words[3], command.target)) return kMciBadInteger;
    command.verb = MciVerb::Seek;
    return 0;
  }
  // status
  if (words.size() < 3) return kMciMissingParameter;
  if (words.size() > 3) return kMciUnrecognizedKeyword;
  if (Is(words[2], u"length")) {
    command.verb = MciVerb::StatusLength;
  } else if (Is(words[2], u"position")) {
    command.verb = MciVerb::StatusPosition;
  } else if (Is(words[2], u"mode")) {
    command.verb = MciVerb::StatusMode;
  } else {
    return kMciUnrecognizedKeyword;
  }
  return 0;
}

}  // namespace platform::emulation
