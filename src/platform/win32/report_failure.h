// One line through OutputDebugStringW for a platform call that failed, naming the
// call and giving the system's own text for the error. A debugger or a debug-output
// viewer shows it; the user sees only the program's own "ERROR" box. Expected outcomes
// that the seam describes (a value that does not exist, the end of a listing) are not
// failures and are never reported.
#pragma once

#include <windows.h>

#include <string>

namespace platform::win32_backend {

// "shufflo: <call> failed: <FormatMessageW's text for error>" and a line break.
void ReportFailure(const std::u16string& call, DWORD error);

// The same with mciGetErrorStringW's text for an MCI error code, and `note` in
// parentheses after it when there is one: "... failed: <text> (<note>)".
void ReportMciFailure(const std::u16string& command, DWORD error, const std::u16string& note = {});

// The system's text of the last failure reported on this thread, as its line gives it,
// or "" when none was reported since ForgetReportedFailure on this thread (system.h's
// LastFailureText and ForgetFailure).
std::u16string LastReportedFailure();
void ForgetReportedFailure();

// A path or name in double quotes, for the call texts: FindFirstFileW("C:\Music\*.*").
std::u16string Quoted(const std::u16string& text);

}  // namespace platform::win32_backend
