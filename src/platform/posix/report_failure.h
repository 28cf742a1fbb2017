// One line on standard error for a platform call that failed, naming the call and
// giving the system's own text for the error. The user sees only the program's own
// "ERROR" box; this line is for whoever started the program from a terminal or reads
// its journal. Expected outcomes that the seam describes (a missing settings file, the
// end of a listing) are not failures and are never reported.
#pragma once

#include <string>
#include <string_view>

namespace platform::posix {

// "shufflo: <call> failed: <text>" and a line break, written in one piece so that lines
// from several threads never mix. A line break inside the text becomes a blank.
void ReportFailure(std::string_view call, std::string_view text);

// The same with strerror's text for an errno value.
void ReportErrno(std::string_view call, int error);

// A path or name in double quotes, for the call texts: `rename("/a", "/b")`.
std::string Quoted(std::string_view text);

}  // namespace platform::posix
