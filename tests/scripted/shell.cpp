// The scripted shell: special folders and the program's path as the test sets
// them; showing a file and opening an address are only recorded.
#include <map>

#include "platform/shell.h"
#include "scripted/scripted_internal.h"
#include "scripted/scripted_platform.h"

namespace scripted {

namespace {

struct Shell {
  std::map<int, std::u16string> specialFolders;
  std::u16string programFile = u"/opt/shufflo/shufflo";
  std::vector<ShellCall> calls;
};

Shell& State() {
  static Shell state;
  return state;
}

}  // namespace

namespace internal {
void ResetShell() { State() = Shell(); }
}  // namespace internal

void SetSpecialFolder(int folder, const std::u16string& path) {
  State().specialFolders[folder] = path;
}
void SetProgramFileName(const std::u16string& path) { State().programFile = path; }
const std::vector<ShellCall>& ShellCalls() { return State().calls; }

}  // namespace scripted

namespace platform {

std::u16string SpecialFolderLocation(int folder) {
  auto found = scripted::State().specialFolders.find(folder);
  return found == scripted::State().specialFolders.end() ? std::u16string() : found->second;
}

std::u16string ProgramFileName() { return scripted::State().programFile; }

bool ShowFileInFolder(const std::u16string& path, const std::u16string& workingFolder) {
  scripted::State().calls.push_back({scripted::ShellCall::ShowFile, path, workingFolder});
  return true;
}

bool OpenAddress(const std::u16string& address) {
  scripted::State().calls.push_back({scripted::ShellCall::OpenAddress, address, u""});
  return true;
}

}  // namespace platform
