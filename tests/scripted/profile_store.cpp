// INI files in memory, read and written by the same rules as the Linux backend's
// files (platform/emulation/ini_text.h): names matched without regard to case, blanks
// around a value dropped, one pair of enclosing quotes removed on reading, a key
// replaced where it stands, a new key appended to its group, file and group created
// on demand. A new file gets the "\r\n" lines the Windows profile functions write.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/emulation/ini_text.h"
#include "platform/emulation/name_case.h"
#include "platform/posix/native_text.h"
#include "platform/posix/report_failure.h"
#include "platform/profile.h"
#include "scripted/scripted_stores.h"

namespace {

using platform::native::FromNative;
using platform::native::ToNative;

struct File {
  std::u16string name;
  std::string bytes;  // UTF-8, as the Linux backend keeps its files
};

struct Store {
  std::vector<File> files;
  bool writable = true;
};

Store& TheStore() {
  static Store store;
  return store;
}

// Files are found by name as Windows finds them: without regard to case.
File* FindFile(const std::u16string& name) {
  for (File& file : TheStore().files) {
    if (platform::emulation::SameTextIgnoringCase(file.name, name)) return &file;
  }
  return nullptr;
}

File& EnsureFile(const std::u16string& name) {
  if (File* file = FindFile(name)) return *file;
  TheStore().files.push_back({name, std::string()});
  return TheStore().files.back();
}

}  // namespace

namespace platform {

int ReadProfileText(const std::u16string& group, const std::u16string& key,
                    const std::u16string& fallback, char16_t* buffer, int size,
                    const std::u16string& file) {
  std::optional<std::string_view> content;
  if (const File* found = FindFile(file)) content = found->bytes;
  return emulation::ReadIniValue(content, group, key, fallback, buffer, size);
}

bool WriteProfileText(const std::u16string& group, const std::u16string& key,
                      const std::u16string& value, const std::u16string& file) {
  scripted::StoreJournal().push_back(u"WriteProfileText [" + group + u"] " + key + u"=" + value);
  Store& store = TheStore();
  if (!store.writable) {
    platform::posix::ReportFailure("WritePrivateProfileStringW(\"" + ToNative(file) + "\")",
                                   "Access is denied.");
    return false;
  }
  if (!emulation::IniCanHold(group, key, value)) return false;
  std::string& text = EnsureFile(file).bytes;
  text = emulation::WithIniValue(text, group, key, value, "\r\n");
  return true;
}

std::u16string ProfileFilePath(const std::u16string& file) {
  return file.find(u'/') == std::u16string::npos ? u"/config/" + file : file;
}

}  // namespace platform

namespace scripted {

void ResetProfiles() {
  TheStore().files.clear();
  TheStore().writable = true;
}

void SetProfileFile(const std::u16string& file, const std::u16string& text) {
  EnsureFile(file).bytes = ToNative(text);
}

bool ProfileFileExists(const std::u16string& file) { return FindFile(file) != nullptr; }

std::u16string ProfileFileText(const std::u16string& file) {
  const File* found = FindFile(file);
  return found == nullptr ? std::u16string() : FromNative(found->bytes);
}

void SetProfileWritable(bool writable) { TheStore().writable = writable; }

}  // namespace scripted
