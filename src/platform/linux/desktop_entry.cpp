// The autostart entry texts of desktop_entry.h.
#include "platform/linux/desktop_entry.h"

namespace platform::linux_backend {

namespace {

// The escapes every string value of a desktop entry goes through.
std::string EscapedString(std::string_view text) {
  // Only a leading blank needs "\s"; blanks further in are kept as they are.
  std::string out;
  // A leading blank would be taken for the blank after the "=".
  if (!text.empty() && text.front() == ' ') {
    out += "\\s";
    text.remove_prefix(1);
  }
  for (const char c : text) {
    switch (c) {
      case '\\':
        out += "\\\\";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\t':
        out += "\\t";
        break;
      case '\r':
        out += "\\r";
        break;
      default:
        out.push_back(c);
    }
  }
  return out;
}

}  // namespace

// Each argument is quoted on its own. For `a"b%`, the quoting step gives `"a\"b%%"`, and
// EscapedString then doubles the backslash to give `"a\\"b%%"`.
std::string ExecArgument(std::string_view argument) {
  std::string quoted = "\"";
  for (const char c : argument) {
    if (c == '"' || c == '`' || c == '$' || c == '\\') quoted.push_back('\\');
    if (c == '%') quoted.push_back('%');
    quoted.push_back(c);
  }
  quoted.push_back('"');
  return EscapedString(quoted);
}

std::vector<std::string> CommandWords(std::string_view command) {
  // An empty command also comes back as one word, the empty one.
  if (command.empty() || command.front() != '"') return {std::string(command)};
  std::vector<std::string> words;
  // With no closing quote, substr(1, npos) takes the rest of the command as the single word.
  const std::size_t close = command.find('"', 1);
  words.emplace_back(command.substr(1, close == std::string_view::npos ? close : close - 1));
  if (close == std::string_view::npos) return words;
  std::string word;
  bool inWord = false;
  bool quoted = false;
  // `"C:\P F\x.exe" -a "b c"` gives the words `C:\P F\x.exe`, `-a` and `b c`. A quote marks a word
  // as started, so `""` yields an empty word instead of nothing.
  for (const char c : command.substr(close + 1)) {
    if (c == '"') {
      quoted = !quoted;
      inWord = true;
    } else if ((c == ' ' || c == '\t') && !quoted) {
      if (inWord) words.push_back(word);
      word.clear();
      inWord = false;
    } else {
      word.push_back(c);
      inWord = true;
    }
  }
  if (inWord) words.push_back(word);
  return words;
}

std::string AutostartEntryText(std::string_view name, std::string_view command) {
  std::string exec;
  // The words are quoted one by one and joined with single blanks.
  for (const std::string& word : CommandWords(command)) {
    if (!exec.empty()) exec.push_back(' ');
    exec += ExecArgument(word);
  }
  std::string text = "[Desktop Entry]\n";
  text += "Type=Application\n";
  text += "Name=" + EscapedString(name) + "\n";
  text += "Exec=" + exec + "\n";
  text += "Terminal=false\n";
  return text;
}

}  // namespace platform::linux_backend
