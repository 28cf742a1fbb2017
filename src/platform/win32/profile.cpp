// profile.h over the Windows profile functions, which are the INI rules the seam
// describes: nothing of the format is done here. The file name goes through as given:
// a bare name puts the file in the Windows directory, as the program wants.
#include "platform/profile.h"

#include <windows.h>

#include "report_failure.h"
#include "wide_text.h"

namespace platform {

int ReadProfileText(const std::u16string& group, const std::u16string& key,
                    const std::u16string& fallback, char16_t* buffer, int size,
                    const std::u16string& file) {
  if (!buffer || size <= 0) return 0;
  const DWORD copied = ::GetPrivateProfileStringW(
      win32_backend::Wide(group), win32_backend::Wide(key), win32_backend::Wide(fallback),
      win32_backend::Wide(buffer), static_cast<DWORD>(size), win32_backend::Wide(file));
  return static_cast<int>(copied);
}

bool WriteProfileText(const std::u16string& group, const std::u16string& key,
                      const std::u16string& value, const std::u16string& file) {
  // The value is never null: an empty value keeps the key with nothing after "=".
  if (::WritePrivateProfileStringW(win32_backend::Wide(group), win32_backend::Wide(key),
                                   win32_backend::Wide(value), win32_backend::Wide(file)))
    return true;
  win32_backend::ReportFailure(u"WritePrivateProfileStringW(" + win32_backend::Quoted(file) + u")",
                               ::GetLastError());
  return false;
}

}  // namespace platform
