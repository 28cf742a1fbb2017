// The failure line of report_failure.h, and system.h's ReportProblem line, through
// OutputDebugStringW (the Linux backend writes the same lines to standard error). No
// log file, no box.
#include "report_failure.h"

#include <mmsystem.h>

#include <utility>

#include "platform/system.h"
#include "wide_text.h"

namespace platform::win32_backend {
namespace {

// Per thread, like GetLastError: the scan's workers fail on folders of their own, and
// their failures must not turn up in the text the UI thread shows for a failed save.
thread_local std::u16string lastFailure;

// One line "shufflo: <text>", whatever breaks the text holds.
void WriteLine(std::u16string text) {
  for (char16_t& c : text) {
    if (c == u'\n' || c == u'\r') c = u' ';
  }
  ::OutputDebugStringW(Wide(u"shufflo: " + text + u"\n"));
}

void Emit(const std::u16string& call, std::u16string text, const std::u16string& note = {}) {
  // The system's texts end in a line break, some in a full stop and a blank too.
  while (!text.empty() && (text.back() == u'\n' || text.back() == u'\r' || text.back() == u' '))
    text.pop_back();
  for (char16_t& c : text) {
    if (c == u'\n' || c == u'\r') c = u' ';
  }
  WriteLine(call + u" failed: " + text + (note.empty() ? u"" : u" (" + note + u")"));
  lastFailure = std::move(text);
}

}  // namespace

void ReportFailure(const std::u16string& call, DWORD error) {
  wchar_t* text = nullptr;
  const DWORD length = ::FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, error, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
  std::u16string message;
  if (length > 0 && text) {
    message = FromWide(text, length);
  } else {
    // A code the system has no text for is still worth its number.
    message = u"error " + FromWide(std::to_wstring(error).c_str());
  }
  if (text) ::LocalFree(text);
  Emit(call, message);
}

void ReportMciFailure(const std::u16string& command, DWORD error, const std::u16string& note) {
  wchar_t text[256] = {};
  std::u16string message;
  if (::mciGetErrorStringW(error, text, 256)) {
    message = FromWide(text);
  } else {
    message = u"MCI error " + FromWide(std::to_wstring(error).c_str());
  }
  Emit(u"mciSendStringW(" + Quoted(command) + u")", message, note);
}

std::u16string LastReportedFailure() { return lastFailure; }

void ForgetReportedFailure() { lastFailure.clear(); }

std::u16string Quoted(const std::u16string& text) { return u"\"" + text + u"\""; }

}  // namespace platform::win32_backend

namespace platform {

void ReportProblem(const std::u16string& text) { win32_backend::WriteLine(text); }

}  // namespace platform
