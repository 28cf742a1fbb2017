// INI files in memory with the semantics of the Windows profile functions that the
// program relies on: names matched without regard to case, blanks around a value
// dropped, one pair of enclosing quotes removed on reading, a key replaced where it
// stands, a new key appended to its group, file and group created on demand.
#include <map>
#include <string>
#include <vector>

#include "platform/profile.h"
#include "scripted/scripted_stores.h"

namespace {

struct Store {
  std::map<std::u16string, std::u16string> files;  // folded name -> text
  bool writable = true;
};

Store& TheStore() {
  static Store store;
  return store;
}

std::u16string Fold(const std::u16string& text) {
  std::u16string folded = text;
  for (char16_t& c : folded) {
    if (c >= u'a' && c <= u'z') c = static_cast<char16_t>(c - u'a' + u'A');
  }
  return folded;
}

bool SameName(const std::u16string& a, const std::u16string& b) { return Fold(a) == Fold(b); }

std::u16string Trim(const std::u16string& text) {
  std::size_t first = text.find_first_not_of(u" \t");
  if (first == std::u16string::npos) return std::u16string();
  std::size_t last = text.find_last_not_of(u" \t");
  return text.substr(first, last - first + 1);
}

std::vector<std::u16string> SplitLines(const std::u16string& text) {
  std::vector<std::u16string> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find(u'\n', start);
    if (end == std::u16string::npos) end = text.size();
    std::u16string line = text.substr(start, end - start);
    if (!line.empty() && line.back() == u'\r') line.pop_back();
    lines.push_back(line);
    start = end + 1;
  }
  return lines;
}

std::u16string JoinLines(const std::vector<std::u16string>& lines) {
  std::u16string text;
  for (const std::u16string& line : lines) text += line + u"\r\n";
  return text;
}

// The group named by a "[name]" line, or false when the line is none.
bool GroupLine(const std::u16string& line, std::u16string* group) {
  std::u16string trimmed = Trim(line);
  if (trimmed.empty() || trimmed[0] != u'[') return false;
  std::size_t close = trimmed.find(u']');
  *group =
      Trim(trimmed.substr(1, close == std::u16string::npos ? std::u16string::npos : close - 1));
  return true;
}

// The key and raw value of a "key=value" line, or false for blank, comment and
// group lines.
bool KeyLine(const std::u16string& line, std::u16string* key, std::u16string* value) {
  std::u16string trimmed = Trim(line);
  if (trimmed.empty() || trimmed[0] == u';' || trimmed[0] == u'[') return false;
  std::size_t equals = trimmed.find(u'=');
  if (equals == std::u16string::npos) return false;
  *key = Trim(trimmed.substr(0, equals));
  *value = Trim(trimmed.substr(equals + 1));
  return true;
}

// Index of the group's line, or lines.size() when the group is missing.
std::size_t FindGroup(const std::vector<std::u16string>& lines, const std::u16string& group) {
  std::u16string name;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (GroupLine(lines[i], &name) && SameName(name, group)) return i;
  }
  return lines.size();
}

int CopyOut(const std::u16string& text, char16_t* buffer, int size) {
  if (buffer == nullptr || size <= 0) return 0;
  std::size_t count = text.size();
  if (count > static_cast<std::size_t>(size - 1)) count = static_cast<std::size_t>(size - 1);
  text.copy(buffer, count);
  buffer[count] = u'\0';
  return static_cast<int>(count);
}

}  // namespace

namespace platform {

int ReadProfileText(const std::u16string& group, const std::u16string& key,
                    const std::u16string& fallback, char16_t* buffer, int size,
                    const std::u16string& file) {
  auto found = TheStore().files.find(Fold(file));
  if (found == TheStore().files.end()) return CopyOut(fallback, buffer, size);
  std::vector<std::u16string> lines = SplitLines(found->second);
  std::u16string name;
  std::u16string value;
  for (std::size_t i = FindGroup(lines, group) + 1; i < lines.size(); ++i) {
    if (GroupLine(lines[i], &name)) break;
    if (KeyLine(lines[i], &name, &value) && SameName(name, key)) {
      if (value.size() >= 2 && (value[0] == u'"' || value[0] == u'\'') &&
          value.back() == value[0]) {
        value = value.substr(1, value.size() - 2);
      }
      return CopyOut(value, buffer, size);
    }
  }
  return CopyOut(fallback, buffer, size);
}

bool WriteProfileText(const std::u16string& group, const std::u16string& key,
                      const std::u16string& value, const std::u16string& file) {
  scripted::StoreJournal().push_back(u"WriteProfileText [" + group + u"] " + key + u"=" + value);
  Store& store = TheStore();
  if (!store.writable) return false;
  std::u16string& text = store.files[Fold(file)];
  std::vector<std::u16string> lines = SplitLines(text);
  std::size_t groupLine = FindGroup(lines, group);
  if (groupLine == lines.size()) {
    lines.push_back(u"[" + group + u"]");
    lines.push_back(key + u"=" + value);
    text = JoinLines(lines);
    return true;
  }
  std::size_t insertAt = groupLine + 1;
  std::u16string name;
  std::u16string old;
  for (std::size_t i = groupLine + 1; i < lines.size(); ++i) {
    if (GroupLine(lines[i], &name)) break;
    if (KeyLine(lines[i], &name, &old) && SameName(name, key)) {
      lines[i] = name + u"=" + value;
      text = JoinLines(lines);
      return true;
    }
    if (!Trim(lines[i]).empty()) insertAt = i + 1;
  }
  lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(insertAt), key + u"=" + value);
  text = JoinLines(lines);
  return true;
}

}  // namespace platform

namespace scripted {

void ResetProfiles() {
  TheStore().files.clear();
  TheStore().writable = true;
}

void SetProfileFile(const std::u16string& file, const std::u16string& text) {
  TheStore().files[Fold(file)] = text;
}

bool ProfileFileExists(const std::u16string& file) {
  return TheStore().files.count(Fold(file)) != 0;
}

std::u16string ProfileFileText(const std::u16string& file) {
  auto found = TheStore().files.find(Fold(file));
  return found == TheStore().files.end() ? std::u16string() : found->second;
}

void SetProfileWritable(bool writable) { TheStore().writable = writable; }

}  // namespace scripted
