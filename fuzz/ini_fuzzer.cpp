// The INI reader and writer. Input: a line with the group, one with the key,
// one with the value, then the file's bytes. On any file the reader and writer stay
// inside it; a written value reads back as the reader shows values; and the write
// keeps every other line of the file as it was, changing one line or adding the key
// (and its group) only.
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz_check.h"
#include "platform/emulation/ini_text.h"
#include "platform/posix/native_text.h"

namespace {

using platform::emulation::FindIniValue;
using platform::emulation::IniCanHold;
using platform::emulation::WithIniValue;

bool IsBlank(char16_t c) {
  return c == u' ' || c == u'\t' || c == u'\v' || c == u'\f' || c == u'\r';
}

std::u16string Trimmed(std::u16string text) {
  while (!text.empty() && IsBlank(text.front())) text.erase(text.begin());
  while (!text.empty() && IsBlank(text.back())) text.pop_back();
  return text;
}

// How a value comes back from the file: blanks around it dropped, one pair of
// enclosing quotes removed.
std::u16string AsRead(std::u16string value) {
  value = Trimmed(value);
  if (value.size() >= 2 && (value.front() == u'"' || value.front() == u'\'') &&
      value.back() == value.front()) {
    value = value.substr(1, value.size() - 2);
  }
  return value;
}

// The lines without their line breaks (a last line without one counts).
std::vector<std::string_view> Lines(std::string_view text) {
  std::vector<std::string_view> lines = fuzz::Lines(text);
  if (!lines.empty() && lines.back().empty()) lines.pop_back();
  for (std::string_view& line : lines) {
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  }
  return lines;
}

void CheckWrite(const std::string& content, const std::u16string& group, const std::u16string& key,
                const std::u16string& value, bool keyWasThere, std::string_view firstLineBreak) {
  const std::string after = WithIniValue(content, group, key, value, firstLineBreak);
  const std::string context = "group \"" + Shown(group) + "\" key \"" + Shown(key) + "\" value \"" +
                              Shown(value) + "\" in \"" + Shown(content) + "\" gave \"" +
                              Shown(after) + "\"";

  const auto read = FindIniValue(after, group, key);
  FUZZ_CHECK(read.has_value(), "the key written is not found: " + context);
  FUZZ_CHECK(*read == AsRead(value), "read back as \"" + Shown(*read) + "\": " + context);
  FUZZ_CHECK(WithIniValue(after, group, key, value, firstLineBreak) == after,
             "writing the same value again changed the file: " + context);

  // Every old line is still there, in order; at most the key line changed or the key
  // line and its group line came in.
  const std::vector<std::string_view> old = Lines(content);
  const std::vector<std::string_view> now = Lines(after);
  if (keyWasThere) {
    FUZZ_CHECK(now.size() == old.size(), "a replaced key added or dropped lines: " + context);
    std::size_t changed = 0;
    for (std::size_t i = 0; i < old.size(); ++i) changed += old[i] != now[i] ? 1 : 0;
    FUZZ_CHECK(changed <= 1, std::to_string(changed) + " lines changed: " + context);
  } else {
    FUZZ_CHECK(now.size() == old.size() + 1 || now.size() == old.size() + 2,
               "lines added: " + context);
    std::size_t i = 0;
    for (std::string_view line : now) {
      if (i < old.size() && line == old[i]) ++i;
    }
    FUZZ_CHECK(i == old.size(), "an old line went missing: " + context);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  std::vector<std::string_view> head;
  std::size_t offset = 0;
  for (int i = 0; i < 3; ++i) {
    const std::size_t end = input.find('\n', offset);
    if (end == std::string_view::npos) return 0;
    head.push_back(input.substr(offset, end - offset));
    offset = end + 1;
  }
  const std::u16string group = fuzz::Text(head[0]);
  const std::u16string key = fuzz::Text(head[1]);
  const std::u16string value = fuzz::Text(head[2]);
  const std::string content(input.substr(offset));

  const auto before = FindIniValue(content, group, key);
  // The profile functions refuse what the format cannot hold; the program's own
  // names and any one-line value it can hold.
  FUZZ_CHECK(IniCanHold(u"Config", u"BaseDir", value) ==
                 (value.find_first_of(std::u16string_view(u"\r\n\0", 3)) == std::u16string::npos),
             "value \"" + Shown(value) + "\"");
  if (!IniCanHold(group, key, value)) return 0;
  // Windows starts a file with "\r\n" lines, the Linux backend with "\n" ones.
  for (const std::string_view firstLineBreak : {"\r\n", "\n"}) {
    CheckWrite(content, group, key, value, before.has_value(), firstLineBreak);
  }
  return 0;
}
