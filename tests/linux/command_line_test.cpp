// The program's command line: its own two options, Qt's options passed on with their
// values as Qt reads them, and everything else refused with the argument named.
#include "platform/linux/command_line.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using platform::linux_backend::CommandLine;
using platform::linux_backend::CommandLineRequest;
using platform::linux_backend::ReadCommandLine;

CommandLine Read(std::vector<const char*> arguments) {
  arguments.insert(arguments.begin(), "shufflo");
  return ReadCommandLine(static_cast<int>(arguments.size()), arguments.data());
}

using Texts = std::vector<std::string>;

TEST(CommandLine, ProgramOptionsAndWrongArguments) {
  const struct {
    std::vector<const char*> arguments;
    CommandLineRequest request;
    std::string fault;
  } cases[] = {
      {{}, CommandLineRequest::Play, ""},
      {{"--help"}, CommandLineRequest::Help, ""},
      {{"--version"}, CommandLineRequest::Version, ""},
      {{"--version", "--help"}, CommandLineRequest::Version, ""},
      {{"-platform", "offscreen", "--help"}, CommandLineRequest::Help, ""},
      // Help is no excuse for the rest of the line.
      {{"--help", "--frobnicate"}, CommandLineRequest::Refused, "unknown option '--frobnicate'"},
      {{"--frobnicate"}, CommandLineRequest::Refused, "unknown option '--frobnicate'"},
      {{"-h"}, CommandLineRequest::Refused, "unknown option '-h'"},
      {{"--"}, CommandLineRequest::Refused, "unknown option '--'"},
      {{"--help=all"}, CommandLineRequest::Refused, "unknown option '--help=all'"},
      {{"/home/me/Music"}, CommandLineRequest::Refused, "unexpected argument '/home/me/Music'"},
      {{"-"}, CommandLineRequest::Refused, "unexpected argument '-'"},
      {{"-reverse", "song.mp3"}, CommandLineRequest::Refused, "unexpected argument 'song.mp3'"},
      // Qt's names are case-sensitive, and only three of them take "=value".
      {{"-Style", "Fusion"}, CommandLineRequest::Refused, "unknown option '-Style'"},
      {{"-platform=xcb"}, CommandLineRequest::Refused, "unknown option '-platform=xcb'"},
      {{"-style"}, CommandLineRequest::Refused, "option '-style' needs a value"},
      {{"-reverse", "--display"}, CommandLineRequest::Refused, "option '--display' needs a value"},
  };
  for (const auto& c : cases) {
    const CommandLine line = Read(c.arguments);
    const std::string what = ::testing::PrintToString(c.arguments);
    EXPECT_EQ(line.request, c.request) << what;
    EXPECT_EQ(line.fault, c.fault) << what;
  }
}

// Every Qt option reaches Qt unchanged and in its place; the platform and display it
// names are known before Qt starts.
TEST(CommandLine, QtOptionsPassOnAsGiven) {
  const struct {
    std::vector<const char*> arguments;
    std::string platform;
    std::string display;
  } cases[] = {
      {{"-platform", "offscreen"}, "offscreen", ""},
      // Qt takes the last of two.
      {{"--platform", "xcb", "-display", ":3", "-platform", "wayland"}, "wayland", ":3"},
      {{"-style=Fusion", "--stylesheet", "a.qss", "-reverse", "-qmljsdebugger=port:1", "-nograb"},
       "",
       ""},
      {{"-qwindowgeometry", "400x300+0+0", "-qwindowtitle", "Music", "-session", "s1"}, "", ""},
      // A value is the next argument whatever it looks like, as Qt takes it.
      {{"-platform", "--help"}, "--help", ""},
  };
  for (const auto& c : cases) {
    const CommandLine line = Read(c.arguments);
    const std::string what = ::testing::PrintToString(c.arguments);
    EXPECT_EQ(line.request, CommandLineRequest::Play) << what;
    EXPECT_EQ(line.qt.arguments, Texts(c.arguments.begin(), c.arguments.end())) << what;
    EXPECT_EQ(line.qt.platform, c.platform) << what;
    EXPECT_EQ(line.qt.display, c.display) << what;
  }
}

}  // namespace
