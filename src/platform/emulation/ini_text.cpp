/*
 * Reads and edits INI text as byte offsets into the original UTF-8 content, so a write can splice
 * in new bytes and leave every other byte alone. SplitLines cuts the content into Line records,
 * and ParseLine classifies one line. Locate walks all lines once to find three things: the first
 * heading of the group, the last non-blank line of that first group, and the first matching key in
 * any group of that name. FindIniValue and ReadIniValue read through Locate, while WithIniValue
 * uses the same Location to place its bytes and LineBreakOf to end new lines.
 */
#include "platform/emulation/ini_text.h"

#include <algorithm>
#include <vector>

#include "platform/emulation/name_case.h"
#include "platform/posix/native_text.h"

namespace platform::emulation {

namespace {

struct Line {
  std::size_t begin;       // first byte
  std::size_t contentEnd;  // end of the text, before "\r\n" or "\n"
  std::size_t end;         // after the line break (== contentEnd on a last line without one)
};

enum class Kind { Blank, Group, Key, Other };

struct Parsed {
  Kind kind = Kind::Other;
  std::u16string name;         // group or key name, blanks removed
  std::size_t valueBegin = 0;  // Key: offset just after the "=" (or contentEnd when none)
  bool hasEquals = false;
};

// Each "\n" closes a line, and the bytes after the last one form a final line without a break.
// Empty content gives no lines, and content ending in "\n" gives no empty extra line. Example:
// "a\r\nb" gives {0,1,3} and {3,4,4}.
std::vector<Line> SplitLines(std::string_view content) {
  std::vector<Line> lines;
  std::size_t begin = 0;
  while (begin < content.size()) {
    const std::size_t newline = content.find('\n', begin);
    const std::size_t end = newline == std::string_view::npos ? content.size() : newline + 1;
    std::size_t contentEnd = newline == std::string_view::npos ? content.size() : newline;
    // This also drops a final "\r" that has no "\n", leaving end one past contentEnd; LineBreakOf
    // and BreakToEnd rely on that shape.
    if (contentEnd > begin && content[contentEnd - 1] == '\r') --contentEnd;
    lines.push_back({begin, contentEnd, end});
    begin = end;
  }
  return lines;
}

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\v' || c == '\f' || c == '\r'; }

std::string_view Trimmed(std::string_view text) {
  while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
  while (!text.empty() && IsBlank(text.back())) text.remove_suffix(1);
  return text;
}

Parsed ParseLine(std::string_view content, const Line& line) {
  std::size_t begin = line.begin;
  // A byte order mark belongs to no line's meaning.
  if (begin == 0 && content.substr(0, 3) == "\xEF\xBB\xBF") begin = 3;
  const std::string_view text = content.substr(begin, line.contentEnd - begin);
  const std::string_view trimmed = Trimmed(text);
  Parsed parsed;
  if (trimmed.empty()) {
    parsed.kind = Kind::Blank;
    return parsed;
  }
  // Text after the last "]" is ignored, so "[a] x" names group a. A "[" with no "]" falls through
  // and is read as a key line.
  if (trimmed.front() == '[') {
    const std::size_t close = trimmed.rfind(']');
    if (close != std::string_view::npos && close > 0) {
      parsed.kind = Kind::Group;
      parsed.name = native::FromNative(Trimmed(trimmed.substr(1, close - 1)));
      return parsed;
    }
  }
  // Every other non-blank line is taken as a key, so a line such as ";note" is a key named ";note"
  // and can be matched by that name.
  parsed.kind = Kind::Key;
  const std::size_t equals = text.find('=');
  parsed.hasEquals = equals != std::string_view::npos;
  parsed.name = native::FromNative(Trimmed(parsed.hasEquals ? text.substr(0, equals) : text));
  // equals is relative to text, which starts at begin (past any byte order mark), so adding begin
  // makes valueBegin an offset into the whole content. For a line at offset 10 reading "k = v",
  // equals is 2 and valueBegin is 13.
  parsed.valueBegin = parsed.hasEquals ? begin + equals + 1 : line.contentEnd;
  return parsed;
}

struct Location {
  bool groupFound = false;
  std::size_t groupLine = 0;     // the group's heading
  std::size_t lastNonBlank = 0;  // last non-blank line of the first matching group
  bool keyFound = false;
  std::size_t keyLine = 0;
  Parsed key;
};

Location Locate(std::string_view content, const std::vector<Line>& lines, std::u16string_view group,
                std::u16string_view key) {
  Location where;
  bool inMatchingGroup = false;
  bool inFirstMatchingGroup = false;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    Parsed parsed = ParseLine(content, lines[i]);
    if (parsed.kind == Kind::Group) {
      inMatchingGroup = SameTextIgnoringCase(parsed.name, group);
      inFirstMatchingGroup = inMatchingGroup && !where.groupFound;
      if (inFirstMatchingGroup) {
        where.groupFound = true;
        where.groupLine = i;
        where.lastNonBlank = i;
      }
      continue;
    }
    // Blank lines never move lastNonBlank, so a new key lands before any blank lines that separate
    // the group from the next one.
    if (parsed.kind == Kind::Blank || !inMatchingGroup) continue;
    if (inFirstMatchingGroup) where.lastNonBlank = i;
    if (parsed.kind == Kind::Key && !where.keyFound && SameTextIgnoringCase(parsed.name, key)) {
      where.keyFound = true;
      where.keyLine = i;
      where.key = parsed;
    }
  }
  return where;
}

// Only "\n" ends a line for the reader, so a lone "\r" (a last line ending in one)
// is never taken for the file's line break.
std::string_view LineBreakOf(std::string_view content, const std::vector<Line>& lines,
                             std::string_view firstLineBreak) {
  if (lines.empty()) return firstLineBreak;
  const Line& first = lines[0];
  if (first.end - first.contentEnd == 2) return "\r\n";
  if (first.end > first.contentEnd && content[first.end - 1] == '\n') return "\n";
  return firstLineBreak;
}

// What ends a last line that has no line break of its own: a lone "\r" there only
// needs its "\n".
std::string_view BreakToEnd(std::string_view text, std::string_view lineBreak) {
  if (text.empty() || text.back() == '\n') return "";
  return text.back() == '\r' ? "\n" : lineBreak;
}

}  // namespace

bool IniCanHold(std::u16string_view group, std::u16string_view key, std::u16string_view value) {
  auto oneLine = [](std::u16string_view text, char16_t forbidden) {
    for (const char16_t c : text) {
      if (c == u'\n' || c == u'\r' || c == u'\0' || c == forbidden) return false;
    }
    return true;
  };
  auto trimmedName = [](std::u16string_view name) {
    auto blank = [](char16_t c) { return c < 0x80 && IsBlank(static_cast<char>(c)); };
    return !name.empty() && !blank(name.front()) && !blank(name.back());
  };
  // A key line "[x]=..." would read back as the heading of a group x.
  return trimmedName(group) && trimmedName(key) && key.front() != u'[' && oneLine(group, u']') &&
         oneLine(key, u'=') && oneLine(value, u'\0');
}

std::optional<std::u16string> FindIniValue(std::string_view content, std::u16string_view group,
                                           std::u16string_view key) {
  const std::vector<Line> lines = SplitLines(content);
  const Location where = Locate(content, lines, group, key);
  if (!where.keyFound) return std::nullopt;
  const Line& line = lines[where.keyLine];
  std::string_view value =
      Trimmed(content.substr(where.key.valueBegin, line.contentEnd - where.key.valueBegin));
  // A lone quote character stays, as does a value whose two ends are different quote marks.
  if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
      value.back() == value.front()) {
    value = value.substr(1, value.size() - 2);
  }
  return native::FromNative(value);
}

int ReadIniValue(std::optional<std::string_view> content, std::u16string_view group,
                 std::u16string_view key, std::u16string_view fallback, char16_t* buffer,
                 int size) {
  std::optional<std::u16string> value;
  if (content) value = FindIniValue(*content, group, key);
  std::u16string_view shown = fallback;
  if (value) {
    shown = *value;
  } else {
    // Only the fallback loses trailing spaces and tabs; a found value is copied exactly as
    // FindIniValue returned it.
    while (!shown.empty() && (shown.back() == u' ' || shown.back() == u'\t'))
      shown.remove_suffix(1);
  }
  // Example: size 4 with the value "abcdef" copies "abc", writes the NUL at buffer[3] and returns
  // 3. Size 1 writes just the NUL and returns 0.
  if (buffer == nullptr || size <= 0) return 0;
  const int count =
      static_cast<int>(std::min<std::size_t>(shown.size(), static_cast<std::size_t>(size - 1)));
  std::copy_n(shown.begin(), count, buffer);
  buffer[count] = u'\0';
  return count;
}

std::string WithIniValue(std::string_view content, std::u16string_view group,
                         std::u16string_view key, std::u16string_view value,
                         std::string_view firstLineBreak) {
  const std::vector<Line> lines = SplitLines(content);
  const Location where = Locate(content, lines, group, key);
  const std::string lineBreak(LineBreakOf(content, lines, firstLineBreak));
  const std::string keyValue = native::ToNative(key) + "=" + native::ToNative(value);
  std::string result;

  if (where.keyFound) {
    const Line& line = lines[where.keyLine];
    // The key's spelling and the blanks before the "=" stay as they are. Everything from just
    // after the "=" up to contentEnd, blanks included, is replaced by the new value, and the
    // line's break and all later bytes follow unchanged.
    result.append(content.substr(0, where.key.valueBegin));
    if (!where.key.hasEquals) result.push_back('=');
    result.append(native::ToNative(value));
    result.append(content.substr(line.contentEnd));
    return result;
  }
  if (where.groupFound) {
    const Line& last = lines[where.lastNonBlank];
    // Example: "[a]\nx=1" with key k and value v becomes "[a]\nx=1\nk=v\n".
    result.append(content.substr(0, last.end));
    result.append(BreakToEnd(result, lineBreak));  // when the file ended on this line
    result.append(keyValue).append(lineBreak);
    result.append(content.substr(last.end));
    return result;
  }
  result.append(content);
  result.append(BreakToEnd(result, lineBreak));
  result.append("[").append(native::ToNative(group)).append("]").append(lineBreak);
  result.append(keyValue).append(lineBreak);
  return result;
}

}  // namespace platform::emulation
