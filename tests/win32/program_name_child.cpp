// The program the shell tests copy into folders a user may unpack the program into and
// run there: it compares what ProgramFileName answers in it with the path it was
// started from, which its starter names on the command line.
//   program_name_child <expected path>   exit 0 when the answer is that path, else 1
//                                        with both on standard error
#include <windows.h>
#include <shellapi.h>

#include <cstdio>
#include <string>

#include "platform/shell.h"
#include "test_support.h"

int main() {
  int count = 0;
  wchar_t** arguments = ::CommandLineToArgvW(::GetCommandLineW(), &count);
  if (!arguments || count != 2) return 100;
  const std::u16string expected = U16(arguments[1]);
  ::LocalFree(arguments);
  const std::u16string answer = platform::ProgramFileName();
  if (answer == expected) return 0;
  std::fprintf(stderr, "ProgramFileName() answered\n  %s (%zu characters)\nnot\n  %s (%zu)\n",
               Shown(answer).c_str(), answer.size(), Shown(expected).c_str(), expected.size());
  return 1;
}
