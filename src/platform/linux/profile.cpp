// profile.h over UTF-8 INI files in the user's configuration folder, with the rules of
// the Windows profile functions in ini_text.h. A name without a
// folder (the program passes "Shufflo.ini") lands in $XDG_CONFIG_HOME, the Linux
// counterpart of the Windows folder that the profile functions use; an absolute path
// is used as it is. Every call reads or rewrites the whole file: nothing is cached.
#include <unistd.h>

#include <string>

#include "platform/emulation/ini_text.h"
#include "platform/linux/atomic_file.h"
#include "platform/linux/config_paths.h"
#include "platform/posix/native_text.h"
#include "platform/posix/report_failure.h"
#include "platform/profile.h"

namespace platform {

namespace {

std::string ProfilePath(const std::u16string& file) {
  const std::string name = native::ToNative(file);
  if (!name.empty() && name[0] == '/') return name;
  return linux_backend::ConfigHome() + "/" + name;
}

}  // namespace

int ReadProfileText(const std::u16string& group, const std::u16string& key,
                    const std::u16string& fallback, char16_t* buffer, int size,
                    const std::u16string& file) {
  const auto content = linux_backend::ReadWholeFile(ProfilePath(file));
  return emulation::ReadIniValue(content ? std::optional<std::string_view>(*content) : std::nullopt,
                                 group, key, fallback, buffer, size);
}

bool WriteProfileText(const std::u16string& group, const std::u16string& key,
                      const std::u16string& value, const std::u16string& file) {
  // A line break would end the line early and the rest would turn into a line of its
  // own; "=" in a key, "]" in a group or a key like "[x]" would read back as another
  // name: such a write would report success and store something else.
  if (!emulation::IniCanHold(group, key, value)) {
    posix::ReportFailure("WriteProfileText(" + posix::Quoted(native::ToNative(key)) + ")",
                         "a line break, or a name the file would read back as another");
    return false;
  }
  const std::string path = ProfilePath(file);
  const std::size_t slash = path.find_last_of('/');
  if (slash != std::string::npos && slash > 0 && !linux_backend::MakeFolders(path.substr(0, slash)))
    return false;
  const auto content = linux_backend::ReadWholeFile(path);
  // A file that exists but cannot be read is not replaced by one holding this key alone.
  if (!content && access(path.c_str(), F_OK) == 0) return false;
  return linux_backend::ReplaceFileAtomically(
      path, emulation::WithIniValue(content.value_or(std::string()), group, key, value, "\n"));
}

std::u16string ProfileFilePath(const std::u16string& file) {
  return native::FromNative(ProfilePath(file));
}

}  // namespace platform
