// registry.h on the registry model of the emulation (keys, handles, Windows' error
// codes and name matching; registry_model.h). One key is
// special: the values of the current user's Software\Microsoft\Windows\CurrentVersion\Run
// key are the programs started at logon, so there each string value is an XDG autostart
// entry ($XDG_CONFIG_HOME/autostart/<name>.desktop) that the desktop really runs. Every
// other key and value lives in memory for the run: nothing reads them back at a later
// start, so nothing is written for them (a file an older version kept in
// $XDG_CONFIG_HOME/Shufflo is neither read, written nor removed).
//
// Only the current user's keys can be created or written: the store belongs to one
// user, and a machine-wide key would be one in name only. Other roots answer 5
// (access denied), as they do on Windows for a user without the right to them. There
// are no remote registries: RegistryConnect reaches this computer only.
#include <unistd.h>

#include <cerrno>

#include "platform/emulation/name_case.h"
#include "platform/emulation/registry_model.h"
#include "platform/linux/atomic_file.h"
#include "platform/linux/config_paths.h"
#include "platform/linux/desktop_entry.h"
#include "platform/posix/native_text.h"
#include "platform/posix/report_failure.h"
#include "platform/registry.h"

namespace platform {

namespace {

using emulation::RegistryModel;
using emulation::RegistryPlace;

constexpr long kSuccess = 0;
constexpr long kAccessDenied = emulation::kRegistryAccessDenied;
constexpr long kWriteFault = 29;

constexpr char16_t kRunKey[] = u"Software\\Microsoft\\Windows\\CurrentVersion\\Run";

// A machine-wide key would be one in name only: only the current user's keys change.
long RefuseOtherRoots(RegistryModel::Change change, const RegistryPlace& key,
                      const std::u16string&) {
  if (change == RegistryModel::Change::DeleteValue) return kSuccess;
  return key.root == RegistryRoot::CurrentUser ? kSuccess : kAccessDenied;
}

RegistryModel& Model() {
  static RegistryModel model = [] {
    RegistryModel fresh(RefuseOtherRoots);
    // The Run key and the keys above it exist on every Windows installation.
    fresh.AddKey(RegistryRoot::CurrentUser, kRunKey);
    return fresh;
  }();
  return model;
}

std::u16string FullPath(RegistryRoot root, const std::u16string& subkey) {
  std::u16string path;
  for (const RegistryRootName& entry : kRegistryRootNames) {
    if (entry.root == root) path = entry.name;
  }
  return subkey.empty() ? path : path + u"\\" + subkey;
}

bool IsRunKey(RegistryKey key) {
  RegistryPlace place;
  return Model().Resolve(key, &place) && place.computer.empty() &&
         place.root == RegistryRoot::CurrentUser &&
         emulation::SameTextIgnoringCase(place.path, kRunKey);
}

// The file of a Run value, or "" for a name that cannot be a file name.
std::string AutostartFile(const std::u16string& name) {
  const std::string file = native::ToNative(name);
  if (file.empty() || file == "." || file == ".." || file.find('/') != std::string::npos ||
      file.find('\0') != std::string::npos) {
    return std::string();
  }
  return linux_backend::ConfigHome() + "/autostart/" + file + ".desktop";
}

// REG_SZ data: UTF-16 code units up to the first zero.
std::u16string StringData(const void* data, std::uint32_t size) {
  std::u16string text;
  const auto* bytes = static_cast<const unsigned char*>(data);
  for (std::uint32_t i = 0; i + 1 < size; i += 2) {
    const auto unit = static_cast<char16_t>(bytes[i] | (bytes[i + 1] << 8));
    if (unit == 0) break;
    text.push_back(unit);
  }
  return text;
}

constexpr std::uint32_t kExpandString = 2;

long SetAutostartValue(const std::u16string& name, const void* data, std::uint32_t size) {
  const std::string file = AutostartFile(name);
  if (file.empty()) return emulation::kRegistryInvalidParameter;
  if (!linux_backend::MakeFolders(linux_backend::ConfigHome() + "/autostart")) return kAccessDenied;
  const std::string text = linux_backend::AutostartEntryText(
      native::ToNative(name), native::ToNative(StringData(data, size)));
  return linux_backend::ReplaceFileAtomically(file, text) ? kSuccess : kWriteFault;
}

}  // namespace

std::u16string RegistryValuePlace(const std::u16string& keyPath, const std::u16string& name) {
  // The one key whose values are files of their own.
  const std::u16string runPath = FullPath(RegistryRoot::CurrentUser, kRunKey);
  if (emulation::SameTextIgnoringCase(keyPath, runPath)) {
    const std::string file = AutostartFile(name);
    if (!file.empty()) return native::FromNative(file);
  }
  return keyPath + u"\\" + name;
}

RegistryKey RegistryRootKey(RegistryRoot root) { return emulation::PredefinedRegistryKey(root); }

// There are no remote registries: only this computer ("" or ".") is reached.
long RegistryConnect(const std::u16string& computerName, RegistryKey root, RegistryKey* result) {
  return Model().Connect(computerName, root, result);
}

long RegistryCreateKey(RegistryKey parent, const std::u16string& subkey, RegistryKey* result) {
  return Model().CreateKey(parent, subkey, result);
}

long RegistryOpenKey(RegistryKey parent, const std::u16string& subkey, RegistryKey* result) {
  return Model().OpenKey(parent, subkey, result);
}

long RegistrySetValue(RegistryKey key, const std::u16string& name, std::uint32_t type,
                      const void* data, std::uint32_t size) {
  if (IsRunKey(key) && (type == RegistryTypeString || type == kExpandString)) {
    if (data == nullptr && size > 0) return emulation::kRegistryInvalidParameter;
    return SetAutostartValue(name, data, size);
  }
  return Model().SetValue(key, name, type, data, size);
}

long RegistryDeleteValue(RegistryKey key, const std::u16string& name) {
  if (IsRunKey(key)) {
    const std::string file = AutostartFile(name);
    if (!file.empty()) {
      if (unlink(file.c_str()) == 0) return kSuccess;
      // An entry that is not there is the value that does not exist: no failure.
      if (errno != ENOENT) {
        posix::ReportErrno("unlink(" + posix::Quoted(file) + ")", errno);
        return kAccessDenied;
      }
    }
  }
  return Model().DeleteValue(key, name);
}

long RegistryCloseKey(RegistryKey key) { return Model().CloseKey(key); }

}  // namespace platform
