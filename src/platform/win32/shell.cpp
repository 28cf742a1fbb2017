// shell.h over the shell: special folders (every CSIDL the shell knows, where the
// Linux backend maps five), the module's own file name however long, and starting
// Explorer or the default handler of an address without waiting for it.
#include "platform/shell.h"

#include <windows.h>
#include <shellapi.h>
#include <shlobj.h>

#include <vector>

#include "explorer_parameter.h"
#include "report_failure.h"
#include "wide_text.h"

namespace platform {
namespace {

constexpr int kPathCapacity = MAX_PATH;  // enough for nearly every path, and a start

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
  // A program unpacked deep enough has a name longer than MAX_PATH, and a cut one would
  // put a wrong Run value into the registry. A name that fills the whole buffer was cut
  // (ERROR_INSUFFICIENT_BUFFER): try again with twice the room, up to the 32,767
  // characters a Windows path can have.
  std::vector<wchar_t> path(kPathCapacity);
  for (;;) {
    const DWORD size = static_cast<DWORD>(path.size());
    const DWORD length = ::GetModuleFileNameW(nullptr, path.data(), size);
    if (length == 0) {
      win32_backend::ReportFailure(u"GetModuleFileNameW()", ::GetLastError());
      return {};
    }
    if (length < size) return win32_backend::FromWide(path.data(), length);
    if (size > 32768) return {};
    path.resize(path.size() * 2);
  }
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
