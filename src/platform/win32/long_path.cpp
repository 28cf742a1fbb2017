// The \\?\ rule of long_path.h: when and how a path gets the prefix.
#include "long_path.h"

#include <windows.h>

#include <vector>

#include "wide_text.h"

namespace platform::win32_backend {
namespace {

bool StartsWith(const std::u16string& text, const std::u16string& start) {
  return text.compare(0, start.size(), start) == 0;
}

bool HasDevicePrefix(const std::u16string& path) {
  return StartsWith(path, u"\\\\?\\") || StartsWith(path, u"\\\\.\\");
}

bool IsLetter(char16_t c) { return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z'); }

}  // namespace

std::u16string ExtendedLengthPath(const std::u16string& path) {
  // A path already carrying a device prefix is left alone, so the prefix is never doubled.
  if (path.size() < MAX_PATH || HasDevicePrefix(path)) return path;
  std::u16string clean = path;
  for (char16_t& c : clean) {
    if (c == u'/') c = u'\\';
  }
  // A leading double backslash is a UNC path: \\server\share\x becomes \\?\UNC\server\share\x,
  // dropping the two leading backslashes.
  if (clean.size() > 2 && clean[0] == u'\\' && clean[1] == u'\\')
    return u"\\\\?\\UNC\\" + clean.substr(2);
  if (clean.size() > 2 && IsLetter(clean[0]) && clean[1] == u':' && clean[2] == u'\\')
    return u"\\\\?\\" + clean;
  // Returns the original path, slashes unchanged, because neither prefix form fits it.
  return path;
}

std::u16string LongPathForm(const std::u16string& path) {
  if (path.size() < MAX_PATH || HasDevicePrefix(path)) return path;
  // Starts with room for MAX_PATH more characters than the path. A larger answer from
  // GetFullPathNameW counts the terminator, so the buffer grows to that length and the call
  // repeats.
  std::vector<wchar_t> full(path.size() + MAX_PATH);
  for (;;) {
    const DWORD size = static_cast<DWORD>(full.size());
    const DWORD length = ::GetFullPathNameW(Wide(path), size, full.data(), nullptr);
    // Nothing to make full: the call that takes the path reports what is wrong with it.
    if (length == 0) return path;
    if (length < size) return ExtendedLengthPath(FromWide(full.data(), length));
    full.resize(length);
  }
}

std::u16string WithoutExtendedPrefix(const std::u16string& path) {
  if (StartsWith(path, u"\\\\?\\UNC\\")) return u"\\\\" + path.substr(8);
  if (path.size() > 6 && StartsWith(path, u"\\\\?\\") && IsLetter(path[4]) && path[5] == u':' &&
      path[6] == u'\\')
    return path.substr(4);
  return path;
}

}  // namespace platform::win32_backend
