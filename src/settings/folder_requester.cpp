#include "settings/folder_requester.h"

#include "platform/files.h"
#include "platform/toolkit.h"

namespace {

// "/" and "X:\" are whole folders by themselves; any other path loses its one
// trailing separator so that the chooser selects the folder rather than entering it.
bool IsRoot(const std::u16string& folder) {
  return folder.size() == 1 || (folder.size() == 3 && folder[1] == u':');
}

}  // namespace

std::u16string FolderRequester(const std::u16string& prompt, const std::u16string& initialFolder) {
  const char16_t separator = platform::PathSeparator();
  std::u16string initial = initialFolder;
  if (!initial.empty() && initial.back() == separator && !IsRoot(initial)) initial.pop_back();
  std::u16string chosen = platform::RequestFolder(prompt, initial);
  if (!chosen.empty() && chosen.back() != separator) chosen.push_back(separator);
  return chosen;
}
