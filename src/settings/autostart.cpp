// Logon start through a text value under the Run or RunOnce key of this computer.
#include "settings/autostart.h"

#include "platform/registry.h"
#include "settings/registry_access.h"

namespace {

// allUsers is tested against 1 exactly: every other value means the current user.
std::u16string RunKeyPath(int allUsers, int everyLogon) {
  std::u16string path =
      allUsers == 1 ? u"HKEY_LOCAL_MACHINE\\Software\\Microsoft\\Windows\\CurrentVersion\\Run"
                    : u"HKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\CurrentVersion\\Run";
  if (everyLogon == 0) path += u"Once";
  return path;
}

}  // namespace

int AddAutostart(int allUsers, int everyLogon, const std::u16string& valueName,
                 const std::u16string& command) {
  // The command is stored as given; the caller quotes a path with blanks.
  return WriteRegistryValue(RunKeyPath(allUsers, everyLogon), valueName, command,
                            platform::RegistryTypeString, u".");
}

int RemoveAutostart(int allUsers, int everyLogon, const std::u16string& valueName) {
  return DeleteRegistryValue(RunKeyPath(allUsers, everyLogon), valueName, u".");
}

std::u16string AutostartPlace(int allUsers, int everyLogon, const std::u16string& valueName) {
  return platform::RegistryValuePlace(RunKeyPath(allUsers, everyLogon), valueName);
}
