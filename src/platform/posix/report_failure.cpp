// The failure line of report_failure.h, on standard error (the Windows backend sends
// the same line to the debugger through OutputDebugStringW). No log file, no box.
#include "platform/posix/report_failure.h"

#include "platform/posix/native_text.h"
#include "platform/system.h"

#include <cstdio>
#include <cstring>

namespace platform {
namespace {

// The text of the last failure reported on this thread (system.h).
thread_local std::string lastFailure;

}  // namespace

std::u16string LastFailureText() { return native::FromNative(lastFailure); }

void ForgetFailure() { lastFailure.clear(); }

}  // namespace platform

namespace platform::posix {

void ReportFailure(std::string_view call, std::string_view text) {
  lastFailure.assign(text);
  std::string line = "shufflo: ";
  line.append(call);
  line += " failed: ";
  for (const char c : text) line.push_back(c == '\n' || c == '\r' ? ' ' : c);
  line.push_back('\n');
  std::fwrite(line.data(), 1, line.size(), stderr);
  std::fflush(stderr);
}

void ReportErrno(std::string_view call, int error) {
  // strerror_r's GNU form may answer with a static text instead of filling the buffer.
  char buffer[256] = {};
  const char* text = strerror_r(error, buffer, sizeof buffer);
  ReportFailure(call, text != nullptr ? text : buffer);
}

std::string Quoted(std::string_view text) {
  std::string quoted = "\"";
  quoted.append(text);
  quoted.push_back('"');
  return quoted;
}

}  // namespace platform::posix
