// toolkit.h: the two modal requesters, the message box and the shell's folder
// browser. Both are owned by the program's foreground window, or by none when another
// program's is. A virtual folder without a file path is answered as a cancel.
#include <windows.h>
#include <shlobj.h>

#include <string>

#include "report_failure.h"
#include "toolkit_state.h"
#include "wide_text.h"

namespace platform::win32_backend {
namespace {

HWND OwnForegroundWindow() {
  HWND foreground = ::GetForegroundWindow();
  if (!foreground) return nullptr;
  DWORD process = 0;
  ::GetWindowThreadProcessId(foreground, &process);
  return process == ::GetCurrentProcessId() ? foreground : nullptr;
}

int CALLBACK BrowseCallback(HWND dialog, UINT message, LPARAM, LPARAM initialFolder) {
  if (message == BFFM_INITIALIZED && initialFolder)
    ::SendMessageW(dialog, BFFM_SETSELECTIONW, TRUE, initialFolder);
  return 0;
}

}  // namespace

// The browser selects "C:\Music" but not "C:\Music\"; a drive root keeps its backslash.
std::u16string BrowserStartFolder(const std::u16string& folder) {
  if (folder.size() > 3 && folder.back() == u'\\') return folder.substr(0, folder.size() - 1);
  return folder;
}

}  // namespace platform::win32_backend

namespace platform {

void ShowMessage(const std::u16string& title, const std::u16string& text) {
  if (!::MessageBoxW(win32_backend::OwnForegroundWindow(), win32_backend::Wide(text),
                     win32_backend::Wide(title), MB_OK))
    win32_backend::ReportFailure(u"MessageBoxW(" + win32_backend::Quoted(title) + u")",
                                 ::GetLastError());
}

std::u16string RequestFolder(const std::u16string& prompt, const std::u16string& initialFolder) {
  const std::u16string start = win32_backend::BrowserStartFolder(initialFolder);
  wchar_t displayName[MAX_PATH] = {};
  BROWSEINFOW browse = {};
  browse.hwndOwner = win32_backend::OwnForegroundWindow();
  browse.pszDisplayName = displayName;
  browse.lpszTitle = win32_backend::Wide(prompt);
  browse.ulFlags = BIF_NEWDIALOGSTYLE | BIF_EDITBOX;
  browse.lpfn = win32_backend::BrowseCallback;
  browse.lParam = start.empty() ? 0 : reinterpret_cast<LPARAM>(win32_backend::Wide(start));

  LPITEMIDLIST chosen = ::SHBrowseForFolderW(&browse);
  if (!chosen) return {};
  wchar_t path[MAX_PATH] = {};
  // A virtual folder (Control Panel, a network neighbourhood) has no file-system path.
  const bool real = ::SHGetPathFromIDListW(chosen, path) != FALSE;
  ::CoTaskMemFree(chosen);
  return real ? win32_backend::FromWide(path) : std::u16string();
}

}  // namespace platform
