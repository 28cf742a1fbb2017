// shell.h over the shell: special folders (every CSIDL the shell knows, where the
// Linux backend maps five), the module's own file name, and starting Explorer or the
// default handler of an address without waiting for it.
#include "platform/shell.h"

#include <windows.h>
#include <shellapi.h>
#include <shlobj.h>

#include "explorer_parameter.h"
#include "report_failure.h"
#include "wide_text.h"

namespace platform {
namespace {

constexpr int kPathCapacity = 260;  // MAX_PATH, the size the program was made for

// ShellExecuteW reports success with a value above 32.
bool Started(HINSTANCE result) { return reinterpret_cast<INT_PTR>(result) > 32; }

}  // namespace

std::u16string SpecialFolderLocation(int folder) {
  LPITEMIDLIST items = nullptr;
  const HRESULT result = ::SHGetSpecialFolderLocation(nullptr, folder, &items);
  if (FAILED(result)) {
    win32_backend::ReportFailure(
        u"SHGetSpecialFolderLocation(" +
            std::u16string(win32_backend::FromWide(std::to_wstring(folder).c_str())) + u")",
        static_cast<DWORD>(result));
    return {};
  }
  if (!items) return {};
  wchar_t path[kPathCapacity] = {};
  const bool found = ::SHGetPathFromIDListW(items, path) != FALSE;
  ::CoTaskMemFree(items);
  return found ? win32_backend::FromWide(path) : std::u16string();
}

std::u16string ProgramFileName() {
  wchar_t path[kPathCapacity + 1] = {};
  const DWORD length = ::GetModuleFileNameW(nullptr, path, kPathCapacity);
  if (length == 0) win32_backend::ReportFailure(u"GetModuleFileNameW()", ::GetLastError());
  // A truncated name is not terminated on older systems; the extra element is.
  return win32_backend::FromWide(path, length <= kPathCapacity ? length : kPathCapacity);
}

bool ShowFileInFolder(const std::u16string& path, const std::u16string& workingFolder) {
  const std::u16string parameter = win32_backend::ExplorerSelectParameter(path);
  if (Started(::ShellExecuteW(nullptr, L"open", L"explorer.exe", win32_backend::Wide(parameter),
                              win32_backend::WideOrNull(workingFolder), SW_SHOWNORMAL)))
    return true;
  win32_backend::ReportFailure(
      u"ShellExecuteW(\"explorer.exe\", " + win32_backend::Quoted(parameter) + u")",
      ::GetLastError());
  return false;
}

bool OpenAddress(const std::u16string& address) {
  if (address.empty()) return false;
  if (Started(::ShellExecuteW(nullptr, L"open", win32_backend::Wide(address), nullptr, nullptr,
                              SW_SHOWNORMAL)))
    return true;
  win32_backend::ReportFailure(u"ShellExecuteW(" + win32_backend::Quoted(address) + u")",
                               ::GetLastError());
  return false;
}

}  // namespace platform
