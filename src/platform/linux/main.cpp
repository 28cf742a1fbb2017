// The Linux program's entry: the command line and the display are settled here, before
// Qt is started, since Qt itself ends the process when it finds no display; everything
// else is the core's start-up.
#include <cstdio>
#include <string>
#include <utility>

#include "app/startup.h"
#include "platform/linux/command_line.h"
#include "platform/linux/config_paths.h"
#include "platform/linux/display_probe.h"
#include "platform/linux/qt_platform.h"
#include "version.h"

int main(int argc, char** argv) {
  using namespace platform::linux_backend;
  CommandLine line = ReadCommandLine(argc, argv);
  switch (line.request) {
    case CommandLineRequest::Help:
      std::fputs(UsageText(ConfigHome() + "/Shufflo.ini").c_str(), stdout);
      return 0;
    case CommandLineRequest::Version:
      std::puts("shufflo " SHUFFLO_VERSION_TEXT);
      return 0;
    case CommandLineRequest::Refused:
      std::fprintf(stderr, "shufflo: %s; try --help\n", line.fault.c_str());
      return 2;
    case CommandLineRequest::Play:
      break;
  }
  const std::string fault = DisplayFault(CurrentSessionEnvironment(), line.qt);
  if (!fault.empty()) {
    std::fprintf(stderr, "%s\n", fault.c_str());
    return 1;
  }
  KeepQtOptions(std::move(line.qt));
  StartProgram();
}
