// profile.h over the Windows profile functions, which are the INI rules the seam
// describes: nothing of the format is done here. A bare name ("Shufflo.ini") is the
// program's settings file, kept where a standard user can write it and in UTF-16LE
// (profile_file.h); a path given with its folder goes through to the functions as it is.
#include "platform/profile.h"

#include <windows.h>

#include "profile_file.h"
#include "report_failure.h"
#include "wide_text.h"

namespace platform {

int ReadProfileText(const std::u16string& group, const std::u16string& key,
                    const std::u16string& fallback, char16_t* buffer, int size,
                    const std::u16string& file) {
  if (!buffer || size <= 0) return 0;
  const std::u16string source = win32_backend::ProfileSource(file);
  const DWORD copied = ::GetPrivateProfileStringW(
      win32_backend::Wide(group), win32_backend::Wide(key), win32_backend::Wide(fallback),
      win32_backend::Wide(buffer), static_cast<DWORD>(size), win32_backend::Wide(source));
  return static_cast<int>(copied);
}

bool WriteProfileText(const std::u16string& group, const std::u16string& key,
                      const std::u16string& value, const std::u16string& file) {
  const std::u16string target = win32_backend::PrepareProfileForWrite(file);
  if (target.empty()) return false;
  // The value is never null: an empty value keeps the key with nothing after "=".
  if (::WritePrivateProfileStringW(win32_backend::Wide(group), win32_backend::Wide(key),
                                   win32_backend::Wide(value), win32_backend::Wide(target)))
    return true;
  win32_backend::ReportFailure(
      u"WritePrivateProfileStringW(" + win32_backend::Quoted(target) + u")", ::GetLastError());
  return false;
}

std::u16string ProfileFilePath(const std::u16string& file) {
  return win32_backend::ProfileTarget(file);
}

}  // namespace platform
