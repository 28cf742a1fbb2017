// The command line as Qt reads it, so that nothing Qt would take is refused here and
// nothing else reaches Qt: Qt passes over what it does not know without a word, and a
// mistyped option would otherwise start the program as if it had not been given.
#include "platform/linux/command_line.h"

#include <string_view>
#include <utility>

namespace platform::linux_backend {

namespace {

struct QtOption {
  std::string_view name;  // without its dash
  bool takesValue;
  bool joinedValue;  // also "-name=value", in one argument
};

// The options QGuiApplication and QApplication document, and those Qt's X11 platform
// also takes (-name, -title, -icon, -visual, -nograb, -dograb); on another platform
// Qt leaves those unused.
constexpr QtOption kQtOptions[] = {
    {"platform", true, false},        {"platformpluginpath", true, false},
    {"platformtheme", true, false},   {"plugin", true, false},
    {"qwindowgeometry", true, false}, {"qwindowicon", true, false},
    {"qwindowtitle", true, false},    {"session", true, false},
    {"reverse", false, false},        {"style", true, true},
    {"stylesheet", true, true},       {"widgetcount", false, false},
    {"qmljsdebugger", true, true},    {"display", true, false},
    {"geometry", true, false},        {"name", true, false},
    {"title", true, false},           {"icon", true, false},
    {"visual", true, false},          {"nograb", false, false},
    {"dograb", false, false},
};

const QtOption* FindQtOption(std::string_view name) {
  for (const QtOption& option : kQtOptions) {
    if (option.name == name) return &option;
  }
  return nullptr;
}

CommandLine Refuse(std::string fault) {
  CommandLine line;
  line.request = CommandLineRequest::Refused;
  line.fault = std::move(fault);
  return line;
}

}  // namespace

CommandLine ReadCommandLine(int argc, const char* const* argv) {
  CommandLine line;
  for (int i = 1; i < argc; ++i) {
    const std::string_view argument = argv[i];
    if (argument == "--help" || argument == "--version") {
      // The first of the two decides; the rest of the line must still be right.
      if (line.request == CommandLineRequest::Play) {
        line.request =
            argument == "--help" ? CommandLineRequest::Help : CommandLineRequest::Version;
      }
      continue;
    }
    if (argument.size() < 2 || argument[0] != '-') {
      return Refuse("unexpected argument '" + std::string(argument) + "'");
    }
    // Qt takes "--name" for "-name".
    std::string_view name = argument.substr(argument[1] == '-' ? 2 : 1);
    const std::size_t equals = name.find('=');
    const QtOption* option = FindQtOption(name.substr(0, equals));
    if (option == nullptr || (equals != std::string_view::npos && !option->joinedValue)) {
      return Refuse("unknown option '" + std::string(argument) + "'");
    }
    line.qt.arguments.emplace_back(argument);
    if (!option->takesValue || equals != std::string_view::npos) continue;
    if (i + 1 == argc) return Refuse("option '" + std::string(argument) + "' needs a value");
    const char* value = argv[++i];
    line.qt.arguments.emplace_back(value);
    if (option->name == "platform") line.qt.platform = value;
    if (option->name == "display") line.qt.display = value;
  }
  return line;
}

std::string UsageText(const std::string& settingsFile) {
  return "Usage: shufflo [--help | --version] [QT-OPTION...]\n"
         "Plays the music files of one folder tree in random order, one after another.\n"
         "\n"
         "  --help     print this help and end\n"
         "  --version  print the version and end\n"
         "\n"
         "Qt's own options are taken too and passed on to Qt, for example -platform NAME,\n"
         "-display NAME, -style NAME and -qwindowgeometry WIDTHxHEIGHT+X+Y. Nothing else\n"
         "is taken, no file or folder either: the music folder is chosen in the program's\n"
         "window.\n"
         "\n"
         "Settings: " +
         settingsFile +
         "\n"
         "  ($XDG_CONFIG_HOME/Shufflo.ini, else ~/.config/Shufflo.ini)\n"
         "\n"
         "Exit status: 0 when the program ends normally, 1 when it has no display to\n"
         "show its window on, 2 for a wrong command line.\n";
}

}  // namespace platform::linux_backend
