// The registry in memory: the emulation's registry model (keys by computer, root and
// path, values with the exact type and bytes they were written with, handles, Windows'
// error codes and name matching), with a journal of the program's writes, computers a
// test adds, and writes a test can make fail. Every open key is counted so a test can see
// that nothing is left open.
#include <string>
#include <vector>

#include "platform/emulation/registry_model.h"
#include "platform/posix/native_text.h"
#include "platform/posix/report_failure.h"
#include "platform/registry.h"
#include "scripted/scripted_stores.h"

namespace {

using platform::emulation::RegistryModel;

struct Registry {
  RegistryModel model{Refusal};
  bool writable = true;

  // A change the registry refuses while not writable, with the failure line the
  // Windows backend leaves. Keys are still created, as they were.
  static long Refusal(RegistryModel::Change change, const platform::emulation::RegistryPlace&,
                      const std::u16string& name);
};

Registry& TheRegistry() {
  static Registry registry;
  return registry;
}

long Registry::Refusal(RegistryModel::Change change, const platform::emulation::RegistryPlace&,
                       const std::u16string& name) {
  if (TheRegistry().writable || change == RegistryModel::Change::CreateKey) return 0;
  const char* call =
      change == RegistryModel::Change::SetValue ? "RegSetValueExW" : "RegDeleteValueW";
  platform::posix::ReportFailure(
      std::string(call) + "(\"" + platform::native::ToNative(name) + "\")", "Access is denied.");
  return platform::emulation::kRegistryAccessDenied;
}

RegistryModel& Model() { return TheRegistry().model; }

}  // namespace

namespace platform {

RegistryKey RegistryRootKey(RegistryRoot root) { return emulation::PredefinedRegistryKey(root); }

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
  scripted::StoreJournal().push_back(u"RegistrySetValue " + Model().SpelledPath(key) + u" " + name);
  return Model().SetValue(key, name, type, data, size);
}

long RegistryDeleteValue(RegistryKey key, const std::u16string& name) {
  scripted::StoreJournal().push_back(u"RegistryDeleteValue " + Model().SpelledPath(key) + u" " +
                                     name);
  return Model().DeleteValue(key, name);
}

std::u16string RegistryValuePlace(const std::u16string& keyPath, const std::u16string& name) {
  return keyPath + u"\\" + name;
}

long RegistryCloseKey(RegistryKey key) { return Model().CloseKey(key); }

}  // namespace platform

namespace scripted {

void ResetStores() {
  ResetProfiles();
  ResetRegistry();
  StoreJournal().clear();
}

void ResetRegistry() {
  TheRegistry().model = RegistryModel(Registry::Refusal);
  TheRegistry().writable = true;
}

void AddRegistryComputer(const std::u16string& computerName) { Model().AddComputer(computerName); }

bool RegistryKeyExists(platform::RegistryRoot root, const std::u16string& subkey,
                       const std::u16string& computerName) {
  return Model().KeyExists(root, subkey, computerName);
}

std::optional<RegistryValueRecord> RegistryValue(platform::RegistryRoot root,
                                                 const std::u16string& subkey,
                                                 const std::u16string& name,
                                                 const std::u16string& computerName) {
  const platform::emulation::RegistryValue* value =
      Model().FindValue(root, subkey, name, computerName);
  if (value == nullptr) return std::nullopt;
  return RegistryValueRecord{value->type, value->bytes};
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
  std::vector<std::uint8_t> bytes;
  for (char16_t c : text + u'\0') {
    bytes.push_back(static_cast<std::uint8_t>(c & 0xFF));
    bytes.push_back(static_cast<std::uint8_t>(c >> 8));
  }
  Model().PutValue(root, subkey, name, platform::RegistryTypeString, std::move(bytes));
}

int OpenRegistryKeyCount() { return Model().OpenKeyCount(); }

void SetRegistryWritable(bool writable) { TheRegistry().writable = writable; }

}  // namespace scripted
