// system.h's ReportProblem, alone in its file so that the test platform can keep the
// lines instead: the same "shufflo: " line on standard error as a failed call's.
#include <cstdio>
#include <string>

#include "platform/posix/native_text.h"
#include "platform/system.h"

namespace platform {

void ReportProblem(const std::u16string& text) {
  std::string line = "shufflo: " + native::ToNative(text);
  for (char& c : line) {
    if (c == '\n' || c == '\r') c = ' ';
  }
  line.push_back('\n');
  std::fwrite(line.data(), 1, line.size(), stderr);
  std::fflush(stderr);
}

}  // namespace platform
