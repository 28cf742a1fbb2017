// The registry in memory: keys by computer, root and path, values with the exact
// type and bytes they were written with, and every open key counted so a test can
// see that nothing is left open. Error codes are the Windows ones.
#include <map>
#include <set>
#include <string>
#include <vector>

#include "platform/linux/native_text.h"
#include "platform/linux/report_failure.h"
#include "platform/registry.h"
#include "scripted/scripted_stores.h"

namespace {

constexpr long kOk = 0;
constexpr long kFileNotFound = 2;
constexpr long kAccessDenied = 5;
constexpr long kInvalidHandle = 6;
constexpr long kBadNetPath = 53;
constexpr long kBadPathName = 161;

// The predefined keys carry their Windows values; they are never opened or closed.
constexpr platform::RegistryKey kPredefined[] = {0x80000000u, 0x80000001u, 0x80000002u, 0x80000003u,
                                                 0x80000005u};
const char16_t* const kRootNames[] = {u"HKEY_CLASSES_ROOT", u"HKEY_CURRENT_USER",
                                      u"HKEY_LOCAL_MACHINE", u"HKEY_USERS", u"HKEY_CURRENT_CONFIG"};

struct StoredValue {
  std::u16string name;  // as first written
  scripted::RegistryValueRecord record;
};

struct StoredKey {
  std::map<std::u16string, StoredValue> values;  // folded name -> value
};

struct OpenKey {
  std::u16string id;
  std::u16string display;  // the path as the program spelled it, for the journal
};

// A key is named "COMPUTER|ROOT|PATH" (folded; this computer is "."), the root
// itself with an empty path.
struct Registry {
  std::map<std::u16string, StoredKey> keys;
  std::map<platform::RegistryKey, OpenKey> open;
  std::set<std::u16string> computers;
  platform::RegistryKey nextHandle = 0x1000;
  bool writable = true;
};

Registry& TheRegistry() {
  static Registry registry;
  return registry;
}

// A write the registry refuses, with the failure line the Windows backend leaves.
long Refused(const char16_t* call, const std::u16string& name) {
  platform::linux_backend::ReportFailure(
      platform::native::ToNative(call) + "(\"" + platform::native::ToNative(name) + "\")",
      "Access is denied.");
  return kAccessDenied;
}

std::u16string Fold(const std::u16string& text) {
  std::u16string folded = text;
  for (char16_t& c : folded) {
    if (c >= u'a' && c <= u'z') c = static_cast<char16_t>(c - u'a' + u'A');
  }
  return folded;
}

int PredefinedIndex(platform::RegistryKey key) {
  for (int i = 0; i < 5; ++i) {
    if (kPredefined[i] == key) return i;
  }
  return -1;
}

std::u16string RootId(const std::u16string& computer, int root) {
  return Fold(computer) + u"|" + kRootNames[root] + u"|";
}

// The name of the key a handle stands for, or false for an unknown handle.
bool KeyOf(platform::RegistryKey key, std::u16string* id) {
  int root = PredefinedIndex(key);
  if (root >= 0) {
    *id = RootId(u".", root);
    return true;
  }
  auto found = TheRegistry().open.find(key);
  if (found == TheRegistry().open.end()) return false;
  *id = found->second.id;
  return true;
}

bool IsRootId(const std::u16string& id) { return id.back() == u'|'; }

// The names of every key from id down to the subkey below it, top first; none for
// an empty subkey. False when the path has an empty step (a trailing backslash is
// allowed, as on Windows).
bool PathIds(const std::u16string& id, const std::u16string& subkey,
             std::vector<std::u16string>* ids) {
  std::u16string path = subkey;
  if (!path.empty() && path.back() == u'\\') path.pop_back();
  if (path.empty()) return true;
  std::u16string current = id;
  std::size_t start = 0;
  for (;;) {
    std::size_t end = path.find(u'\\', start);
    if (end == std::u16string::npos) end = path.size();
    if (end == start) return false;
    std::u16string step = Fold(path.substr(start, end - start));
    current = IsRootId(current) ? current + step : current + u"\\" + step;
    ids->push_back(current);
    if (end == path.size()) return true;
    start = end + 1;
  }
}

platform::RegistryKey NewHandle(const std::u16string& id, const std::u16string& display) {
  Registry& registry = TheRegistry();
  platform::RegistryKey handle = registry.nextHandle;
  registry.nextHandle += 4;
  registry.open[handle] = OpenKey{id, display};
  return handle;
}

std::u16string Describe(platform::RegistryKey key) {
  int root = PredefinedIndex(key);
  if (root >= 0) return kRootNames[root];
  auto found = TheRegistry().open.find(key);
  return found == TheRegistry().open.end() ? u"(invalid key)" : found->second.display;
}

std::u16string Below(platform::RegistryKey parent, const std::u16string& subkey) {
  std::u16string path = subkey;
  if (!path.empty() && path.back() == u'\\') path.pop_back();
  return path.empty() ? Describe(parent) : Describe(parent) + u"\\" + path;
}

std::u16string KeyId(platform::RegistryRoot root, const std::u16string& subkey,
                     const std::u16string& computerName) {
  std::vector<std::u16string> ids;
  std::u16string top = RootId(computerName, static_cast<int>(root));
  if (!PathIds(top, subkey, &ids)) return std::u16string();
  return ids.empty() ? top : ids.back();
}

}  // namespace

namespace platform {

RegistryKey RegistryRootKey(RegistryRoot root) { return kPredefined[static_cast<int>(root)]; }

long RegistryConnect(const std::u16string& computerName, RegistryKey root, RegistryKey* result) {
  std::u16string name = computerName;
  while (!name.empty() && name[0] == u'\\') name.erase(0, 1);
  int index = PredefinedIndex(root);
  if (index < 0) return kInvalidHandle;
  if (TheRegistry().computers.count(Fold(name)) == 0) return kBadNetPath;
  *result = NewHandle(RootId(name, index), u"\\\\" + name + u"\\" + kRootNames[index]);
  return kOk;
}

long RegistryCreateKey(RegistryKey parent, const std::u16string& subkey, RegistryKey* result) {
  std::u16string id;
  if (!KeyOf(parent, &id)) return kInvalidHandle;
  std::vector<std::u16string> ids;
  if (!PathIds(id, subkey, &ids)) return kBadPathName;
  for (const std::u16string& step : ids) TheRegistry().keys[step];
  *result = NewHandle(ids.empty() ? id : ids.back(), Below(parent, subkey));
  return kOk;
}

long RegistryOpenKey(RegistryKey parent, const std::u16string& subkey, RegistryKey* result) {
  std::u16string id;
  if (!KeyOf(parent, &id)) return kInvalidHandle;
  std::vector<std::u16string> ids;
  if (!PathIds(id, subkey, &ids)) return kBadPathName;
  if (!ids.empty()) {
    if (TheRegistry().keys.count(ids.back()) == 0) return kFileNotFound;
    id = ids.back();
  }
  *result = NewHandle(id, Below(parent, subkey));
  return kOk;
}

long RegistrySetValue(RegistryKey key, const std::u16string& name, std::uint32_t type,
                      const void* data, std::uint32_t size) {
  scripted::StoreJournal().push_back(u"RegistrySetValue " + Describe(key) + u" " + name);
  std::u16string id;
  if (!KeyOf(key, &id)) return kInvalidHandle;
  if (!TheRegistry().writable) return Refused(u"RegSetValueExW", name);
  const auto* bytes = static_cast<const std::uint8_t*>(data);
  StoredValue& value = TheRegistry().keys[id].values[Fold(name)];
  if (value.name.empty()) value.name = name;
  value.record.type = type;
  value.record.bytes.assign(bytes, bytes + size);
  return kOk;
}

long RegistryDeleteValue(RegistryKey key, const std::u16string& name) {
  scripted::StoreJournal().push_back(u"RegistryDeleteValue " + Describe(key) + u" " + name);
  std::u16string id;
  if (!KeyOf(key, &id)) return kInvalidHandle;
  auto found = TheRegistry().keys.find(id);
  if (found == TheRegistry().keys.end() || found->second.values.count(Fold(name)) == 0) {
    return kFileNotFound;  // an answer, not a failure: nothing is reported
  }
  if (!TheRegistry().writable) return Refused(u"RegDeleteValueW", name);
  found->second.values.erase(Fold(name));
  return kOk;
}

std::u16string RegistryValuePlace(const std::u16string& keyPath, const std::u16string& name) {
  return keyPath + u"\\" + name;
}

long RegistryCloseKey(RegistryKey key) {
  if (PredefinedIndex(key) >= 0) return kOk;
  return TheRegistry().open.erase(key) != 0 ? kOk : kInvalidHandle;
}

}  // namespace platform

namespace scripted {

void ResetStores() {
  ResetProfiles();
  ResetRegistry();
  StoreJournal().clear();
}

void ResetRegistry() { TheRegistry() = Registry(); }

void AddRegistryComputer(const std::u16string& computerName) {
  TheRegistry().computers.insert(Fold(computerName));
}

bool RegistryKeyExists(platform::RegistryRoot root, const std::u16string& subkey,
                       const std::u16string& computerName) {
  std::u16string id = KeyId(root, subkey, computerName);
  return !id.empty() && (IsRootId(id) || TheRegistry().keys.count(id) != 0);
}

std::optional<RegistryValueRecord> RegistryValue(platform::RegistryRoot root,
                                                 const std::u16string& subkey,
                                                 const std::u16string& name,
                                                 const std::u16string& computerName) {
  auto key = TheRegistry().keys.find(KeyId(root, subkey, computerName));
  if (key == TheRegistry().keys.end()) return std::nullopt;
  auto value = key->second.values.find(Fold(name));
  if (value == key->second.values.end()) return std::nullopt;
  return value->second.record;
}

std::u16string RegistryValueText(const RegistryValueRecord& value) {
  std::u16string text;
  for (std::size_t i = 0; i + 1 < value.bytes.size(); i += 2) {
    text.push_back(static_cast<char16_t>(value.bytes[i] | (value.bytes[i + 1] << 8)));
  }
  if (!text.empty() && text.back() == u'\0') text.pop_back();
  return text;
}

void PutRegistryText(platform::RegistryRoot root, const std::u16string& subkey,
                     const std::u16string& name, const std::u16string& text) {
  std::vector<std::u16string> ids;
  PathIds(RootId(u".", static_cast<int>(root)), subkey, &ids);
  for (const std::u16string& step : ids) TheRegistry().keys[step];
  StoredValue& value = TheRegistry()
                           .keys[ids.empty() ? RootId(u".", static_cast<int>(root)) : ids.back()]
                           .values[Fold(name)];
  value.name = name;
  value.record.type = platform::RegistryTypeString;
  value.record.bytes.clear();
  for (char16_t c : text + u'\0') {
    value.record.bytes.push_back(static_cast<std::uint8_t>(c & 0xFF));
    value.record.bytes.push_back(static_cast<std::uint8_t>(c >> 8));
  }
}

int OpenRegistryKeyCount() { return static_cast<int>(TheRegistry().open.size()); }

void SetRegistryWritable(bool writable) { TheRegistry().writable = writable; }

}  // namespace scripted
