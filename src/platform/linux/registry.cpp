// registry.h with the error codes of the Windows registry functions. One key is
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
#include <map>
#include <vector>

#include "platform/emulation/name_case.h"
#include "platform/linux/atomic_file.h"
#include "platform/linux/config_paths.h"
#include "platform/linux/desktop_entry.h"
#include "platform/linux/native_text.h"
#include "platform/linux/report_failure.h"
#include "platform/registry.h"

namespace platform {

namespace {

constexpr long kSuccess = 0;
constexpr long kFileNotFound = 2;
constexpr long kAccessDenied = 5;
constexpr long kInvalidHandle = 6;
constexpr long kWriteFault = 29;
constexpr long kBadNetPath = 53;
constexpr long kInvalidParameter = 87;
constexpr long kBadPathName = 161;

constexpr RegistryKey kRootBase = 0x80000000u;

constexpr char16_t kRunKey[] = u"Software\\Microsoft\\Windows\\CurrentVersion\\Run";

struct OpenKey {
  RegistryRoot root;
  std::u16string subkey;  // "" for the root itself
};

struct StoredValue {
  std::u16string name;
  std::uint32_t type = 0;
  std::string data;  // the bytes as given to the set call
};

struct StoredKey {
  std::u16string path;  // "HKEY_CURRENT_USER\Software\..." as first created
  std::vector<StoredValue> values;
};

// The keys created in this run, each path compared without regard to case.
std::vector<StoredKey>& StoredKeys() {
  static std::vector<StoredKey> keys;
  return keys;
}

StoredKey* FindStored(std::u16string_view path) {
  for (StoredKey& key : StoredKeys()) {
    if (emulation::SameTextIgnoringCase(key.path, path)) return &key;
  }
  return nullptr;
}

StoredKey& EnsureStored(std::u16string_view path) {
  if (StoredKey* key = FindStored(path)) return *key;
  StoredKeys().push_back({std::u16string(path), {}});
  return StoredKeys().back();
}

std::map<RegistryKey, OpenKey>& OpenKeys() {
  static std::map<RegistryKey, OpenKey> keys;
  return keys;
}

RegistryKey NextHandle() {
  static RegistryKey next = 0x1000;
  next += 4;
  return next;
}

const char16_t* RootName(RegistryRoot root) {
  switch (root) {
    case RegistryRoot::ClassesRoot:
      return u"HKEY_CLASSES_ROOT";
    case RegistryRoot::CurrentUser:
      return u"HKEY_CURRENT_USER";
    case RegistryRoot::LocalMachine:
      return u"HKEY_LOCAL_MACHINE";
    case RegistryRoot::Users:
      return u"HKEY_USERS";
    case RegistryRoot::CurrentConfig:
      return u"HKEY_CURRENT_CONFIG";
  }
  return u"";
}

bool Resolve(RegistryKey key, OpenKey& out) {
  static const RegistryRoot roots[] = {RegistryRoot::ClassesRoot, RegistryRoot::CurrentUser,
                                       RegistryRoot::LocalMachine, RegistryRoot::Users,
                                       RegistryRoot::CurrentConfig};
  for (const RegistryRoot root : roots) {
    if (key == RegistryRootKey(root)) {
      out = {root, u""};
      return true;
    }
  }
  const auto found = OpenKeys().find(key);
  if (found == OpenKeys().end()) return false;
  out = found->second;
  return true;
}

// The subkey below parent in canonical form ("A\B", no empty parts), or false for a
// path the registry refuses: a leading backslash or two in a row.
bool Joined(const OpenKey& parent, const std::u16string& subkey, std::u16string& out) {
  std::u16string relative = subkey;
  if (!relative.empty() && relative.back() == u'\\') relative.pop_back();
  if (!relative.empty() &&
      (relative.front() == u'\\' || relative.find(u"\\\\") != std::u16string::npos)) {
    return false;
  }
  if (parent.subkey.empty()) {
    out = relative;
  } else {
    out = relative.empty() ? parent.subkey : parent.subkey + u"\\" + relative;
  }
  return true;
}

std::u16string FullPath(RegistryRoot root, const std::u16string& subkey) {
  return subkey.empty() ? std::u16string(RootName(root))
                        : std::u16string(RootName(root)) + u"\\" + subkey;
}

bool IsRunKey(const OpenKey& key) {
  return key.root == RegistryRoot::CurrentUser &&
         emulation::SameTextIgnoringCase(key.subkey, kRunKey);
}

// The Run key and the keys above it exist on every Windows installation.
bool AlwaysExists(const OpenKey& key) {
  if (key.root != RegistryRoot::CurrentUser) return false;
  const std::u16string_view run = kRunKey;
  if (key.subkey.size() > run.size()) return false;
  if (key.subkey.size() < run.size() && !key.subkey.empty() && run[key.subkey.size()] != u'\\')
    return false;
  return emulation::SameTextIgnoringCase(key.subkey, run.substr(0, key.subkey.size()));
}

RegistryKey NewHandle(const OpenKey& key) {
  const RegistryKey handle = NextHandle();
  OpenKeys()[handle] = key;
  return handle;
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
  if (file.empty()) return kInvalidParameter;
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

RegistryKey RegistryRootKey(RegistryRoot root) {
  switch (root) {
    case RegistryRoot::ClassesRoot:
      return kRootBase + 0;
    case RegistryRoot::CurrentUser:
      return kRootBase + 1;
    case RegistryRoot::LocalMachine:
      return kRootBase + 2;
    case RegistryRoot::Users:
      return kRootBase + 3;
    case RegistryRoot::CurrentConfig:
      return kRootBase + 5;
  }
  return 0;
}

long RegistryConnect(const std::u16string& computerName, RegistryKey root, RegistryKey* result) {
  OpenKey key;
  if (result == nullptr || !Resolve(root, key) || !key.subkey.empty()) return kInvalidHandle;
  // An empty name or "." means this computer; another one cannot be reached.
  if (!computerName.empty() && computerName != u".") return kBadNetPath;
  *result = root;
  return kSuccess;
}

long RegistryCreateKey(RegistryKey parent, const std::u16string& subkey, RegistryKey* result) {
  OpenKey base;
  std::u16string path;
  if (result == nullptr || !Resolve(parent, base)) return kInvalidHandle;
  if (!Joined(base, subkey, path)) return kBadPathName;
  const OpenKey key{base.root, path};
  if (path.empty()) {
    *result = NewHandle(key);
    return kSuccess;
  }
  if (base.root != RegistryRoot::CurrentUser) return kAccessDenied;
  std::size_t begin = 0;
  for (;;) {
    const std::size_t slash = path.find(u'\\', begin);
    EnsureStored(FullPath(key.root, path.substr(0, slash)));
    if (slash == std::u16string::npos) break;
    begin = slash + 1;
  }
  *result = NewHandle(key);
  return kSuccess;
}

long RegistryOpenKey(RegistryKey parent, const std::u16string& subkey, RegistryKey* result) {
  OpenKey base;
  std::u16string path;
  if (result == nullptr || !Resolve(parent, base)) return kInvalidHandle;
  if (!Joined(base, subkey, path)) return kBadPathName;
  const OpenKey key{base.root, path};
  if (!path.empty() && !AlwaysExists(key) && FindStored(FullPath(key.root, path)) == nullptr)
    return kFileNotFound;
  *result = NewHandle(key);
  return kSuccess;
}

long RegistrySetValue(RegistryKey key, const std::u16string& name, std::uint32_t type,
                      const void* data, std::uint32_t size) {
  OpenKey target;
  if (!Resolve(key, target)) return kInvalidHandle;
  if (data == nullptr && size > 0) return kInvalidParameter;
  if (IsRunKey(target) && (type == RegistryTypeString || type == kExpandString)) {
    return SetAutostartValue(name, data, size);
  }
  if (target.root != RegistryRoot::CurrentUser) return kAccessDenied;
  // Every key that can be open exists for the rest of the run (keys are never deleted):
  // a root, a key above the Run key, or one created in the store.
  StoredKey& stored = EnsureStored(FullPath(target.root, target.subkey));
  StoredValue value{name, type, std::string(static_cast<const char*>(data), size)};
  for (StoredValue& existing : stored.values) {
    if (emulation::SameTextIgnoringCase(existing.name, name)) {
      existing = value;
      return kSuccess;
    }
  }
  stored.values.push_back(value);
  return kSuccess;
}

long RegistryDeleteValue(RegistryKey key, const std::u16string& name) {
  OpenKey target;
  if (!Resolve(key, target)) return kInvalidHandle;
  if (IsRunKey(target)) {
    const std::string file = AutostartFile(name);
    if (!file.empty()) {
      if (unlink(file.c_str()) == 0) return kSuccess;
      // An entry that is not there is the value that does not exist: no failure.
      if (errno != ENOENT) {
        linux_backend::ReportErrno("unlink(" + linux_backend::Quoted(file) + ")", errno);
        return kAccessDenied;
      }
    }
  }
  StoredKey* stored = FindStored(FullPath(target.root, target.subkey));
  if (stored == nullptr) return kFileNotFound;
  for (auto it = stored->values.begin(); it != stored->values.end(); ++it) {
    if (emulation::SameTextIgnoringCase(it->name, name)) {
      stored->values.erase(it);
      return kSuccess;
    }
  }
  return kFileNotFound;
}

long RegistryCloseKey(RegistryKey key) {
  OpenKey target;
  if (!Resolve(key, target)) return kInvalidHandle;
  OpenKeys().erase(key);  // a root key is not in the map and needs no closing
  return kSuccess;
}

}  // namespace platform
