/*
 * Holds a registry in memory. keys_ maps an id, built from computer, root name and case-folded
 * path, to that key's values, stored by case-folded value name. open_ maps handed-out handle
 * numbers to the place and spelling each was opened with. Predefined root handles resolve without
 * an open_ entry, and remote roots resolve only for computers registered with AddComputer.
 * Handle-based changes ask the optional refusal callback first and return any non-zero code it
 * gives, while AddKey and PutValue seed the store directly.
 */
#include "platform/emulation/registry_model.h"

#include "platform/emulation/name_case.h"

namespace platform::emulation {

namespace {

const char16_t* RootName(RegistryRoot root) {
  for (const RegistryRootName& entry : kRegistryRootNames) {
    if (entry.root == root) return entry.name;
  }
  return u"";
}

bool IsPredefined(RegistryKey key, RegistryRoot* root) {
  for (const RegistryRootName& entry : kRegistryRootNames) {
    if (PredefinedRegistryKey(entry.root) == key) {
      *root = entry.root;
      return true;
    }
  }
  return false;
}

// A subkey in canonical form, or false for one the registry refuses: an empty step
// anywhere, a leading backslash included. One trailing backslash is allowed.
bool Canonical(std::u16string_view subkey, std::u16string* path) {
  // Dropping one trailing backslash first means "a\b\" is accepted as "a\b", while a doubled
  // trailing backslash still fails. An empty subkey, or a lone backslash, gives the empty path
  // that names the parent itself.
  if (!subkey.empty() && subkey.back() == u'\\') subkey.remove_suffix(1);
  if (!subkey.empty()) {
    if (subkey.front() == u'\\' || subkey.back() == u'\\') return false;
    if (subkey.find(u"\\\\") != std::u16string_view::npos) return false;
  }
  *path = std::u16string(subkey);
  return true;
}

// How the store names a computer: "" for this one, whatever the caller wrote for it.
std::u16string ComputerOf(std::u16string_view name) {
  while (!name.empty() && name.front() == u'\\') name.remove_prefix(1);
  // An empty name and "." both mean this computer. Other names are folded, so spellings that
  // differ only in case compare equal.
  if (name.empty() || name == u".") return std::u16string();
  return FoldedCase(name);
}

std::u16string Joined(const std::u16string& above, const std::u16string& below) {
  if (above.empty()) return below;
  return below.empty() ? above : above + u"\\" + below;
}

}  // namespace

RegistryKey PredefinedRegistryKey(RegistryRoot root) {
  switch (root) {
    case RegistryRoot::ClassesRoot:
      return 0x80000000u;
    case RegistryRoot::CurrentUser:
      return 0x80000001u;
    case RegistryRoot::LocalMachine:
      return 0x80000002u;
    case RegistryRoot::Users:
      return 0x80000003u;
    case RegistryRoot::CurrentConfig:
      return 0x80000005u;
  }
  return 0;
}

RegistryModel::RegistryModel(Refusal refusal) : refusal_(std::move(refusal)) {}

std::u16string RegistryModel::Id(const RegistryPlace& place) {
  // Example: "Software\App" and "SOFTWARE\app" under the same root and computer give one id, so
  // they are the same key.
  return place.computer + u"|" + RootName(place.root) + u"|" + FoldedCase(place.path);
}

bool RegistryModel::Resolve(RegistryKey key, RegistryPlace* place) const {
  RegistryRoot root{};
  if (IsPredefined(key, &root)) {
    *place = RegistryPlace{u"", root, u""};
    return true;
  }
  const auto found = open_.find(key);
  if (found == open_.end()) return false;
  *place = found->second.place;
  return true;
}

std::u16string RegistryModel::SpelledPath(RegistryKey key) const {
  RegistryRoot root{};
  if (IsPredefined(key, &root)) return RootName(root);
  const auto found = open_.find(key);
  // Returns the path as callers wrote it, built up by Below, not the folded form used for lookups.
  // A handle that is neither predefined nor open gives "(invalid key)".
  return found == open_.end() ? u"(invalid key)" : found->second.spelled;
}

int RegistryModel::OpenKeyCount() const { return static_cast<int>(open_.size()); }

void RegistryModel::AddComputer(std::u16string_view name) { computers_.insert(ComputerOf(name)); }

bool RegistryModel::AddKey(RegistryRoot root, std::u16string_view path,
                           std::u16string_view computer) {
  RegistryPlace place{ComputerOf(computer), root, u""};
  if (!Canonical(path, &place.path)) return false;
  CreateAll(place);
  return true;
}

bool RegistryModel::KeyExists(RegistryRoot root, std::u16string_view path,
                              std::u16string_view computer) const {
  RegistryPlace place{ComputerOf(computer), root, u""};
  if (!Canonical(path, &place.path)) return false;
  // The empty path is the root itself and always exists, even before any key is added under it.
  return place.path.empty() || keys_.count(Id(place)) != 0;
}

const RegistryValue* RegistryModel::FindValue(RegistryRoot root, std::u16string_view path,
                                              std::u16string_view name,
                                              std::u16string_view computer) const {
  RegistryPlace place{ComputerOf(computer), root, u""};
  if (!Canonical(path, &place.path)) return nullptr;
  const auto key = keys_.find(Id(place));
  if (key == keys_.end()) return nullptr;
  const auto value = key->second.values.find(FoldedCase(name));
  return value == key->second.values.end() ? nullptr : &value->second;
}

void RegistryModel::PutValue(RegistryRoot root, std::u16string_view path, std::u16string_view name,
                             std::uint32_t type, std::vector<std::uint8_t> bytes) {
  // Always this computer, so values seeded here never land under a remote root.
  RegistryPlace place{u"", root, u""};
  if (!Canonical(path, &place.path)) return;
  CreateAll(place);
  keys_[Id(place)].values[FoldedCase(name)] =
      RegistryValue{std::u16string(name), type, std::move(bytes)};
}

void RegistryModel::CreateAll(const RegistryPlace& place) {
  // Every key on the way down exists once a key below it does.
  RegistryPlace step = place;
  // end starts at 0, so the first search begins at 1, and each later search starts just past the
  // backslash it found. Example "a\b\c": "a", then "a\b", then the whole path once find returns
  // npos. An empty path creates only the root's own entry.
  std::size_t end = 0;
  do {
    end = place.path.find(u'\\', end + 1);
    step.path = place.path.substr(0, end);
    keys_[Id(step)];
  } while (end != std::u16string::npos);
}

RegistryKey RegistryModel::NewHandle(const RegistryPlace& place, const std::u16string& spelled) {
  // Each call takes a fresh number, so opening the same key twice yields two handles that must
  // each be closed.
  const RegistryKey handle = nextHandle_;
  nextHandle_ += 4;
  open_[handle] = Open{place, spelled};
  return handle;
}

bool RegistryModel::Below(RegistryKey parent, const std::u16string& subkey, RegistryPlace* place,
                          std::u16string* spelled, bool* deeper) const {
  std::u16string path;
  if (!Canonical(subkey, &path)) return false;
  // place enters as the parent's place and leaves as the child's. deeper is false for an empty
  // subkey, which names the parent itself.
  place->path = Joined(place->path, path);
  *spelled = Joined(SpelledPath(parent), path);
  *deeper = !path.empty();
  return true;
}

long RegistryModel::Connect(const std::u16string& computerName, RegistryKey root,
                            RegistryKey* result) {
  RegistryRoot predefined{};
  if (result == nullptr || !IsPredefined(root, &predefined)) return kRegistryInvalidHandle;
  const std::u16string computer = ComputerOf(computerName);
  if (computer.empty()) {
    *result = root;
    return 0;
  }
  if (computers_.count(computer) == 0) return kRegistryBadNetPath;
  std::u16string_view name = computerName;
  while (!name.empty() && name.front() == u'\\') name.remove_prefix(1);
  *result = NewHandle(RegistryPlace{computer, predefined, u""},
                      u"\\\\" + std::u16string(name) + u"\\" + RootName(predefined));
  return 0;
}

long RegistryModel::CreateKey(RegistryKey parent, const std::u16string& subkey,
                              RegistryKey* result) {
  RegistryPlace place;
  if (result == nullptr || !Resolve(parent, &place)) return kRegistryInvalidHandle;
  std::u16string spelled;
  bool deeper = false;
  if (!Below(parent, subkey, &place, &spelled, &deeper)) return kRegistryBadPathName;
  // An empty subkey opens a second handle to the parent without consulting refusal_ or creating
  // anything.
  if (deeper) {
    if (refusal_) {
      if (const long refused = refusal_(Change::CreateKey, place, u"")) return refused;
    }
    CreateAll(place);
  }
  *result = NewHandle(place, spelled);
  return 0;
}

long RegistryModel::OpenKey(RegistryKey parent, const std::u16string& subkey, RegistryKey* result) {
  RegistryPlace place;
  if (result == nullptr || !Resolve(parent, &place)) return kRegistryInvalidHandle;
  std::u16string spelled;
  bool deeper = false;
  if (!Below(parent, subkey, &place, &spelled, &deeper)) return kRegistryBadPathName;
  // OpenKey never creates a key. A missing key below a root gives file not found, while the root
  // itself always opens.
  if (!place.path.empty() && keys_.count(Id(place)) == 0) return kRegistryFileNotFound;
  *result = NewHandle(place, spelled);
  return 0;
}

long RegistryModel::SetValue(RegistryKey key, const std::u16string& name, std::uint32_t type,
                             const void* data, std::uint32_t size) {
  RegistryPlace place;
  if (!Resolve(key, &place)) return kRegistryInvalidHandle;
  if (data == nullptr && size > 0) return kRegistryInvalidParameter;
  if (refusal_) {
    if (const long refused = refusal_(Change::SetValue, place, name)) return refused;
  }
  const auto* bytes = static_cast<const std::uint8_t*>(data);
  // try_emplace keeps the name's first spelling, so a later write in another case replaces the
  // type and bytes but not the stored name. keys_[] also creates the key's entry if it has none.
  const auto [value, added] = keys_[Id(place)].values.try_emplace(FoldedCase(name));
  if (added) value->second.name = name;
  value->second.type = type;
  value->second.bytes.assign(bytes, bytes + size);
  return 0;
}

long RegistryModel::DeleteValue(RegistryKey key, const std::u16string& name) {
  RegistryPlace place;
  if (!Resolve(key, &place)) return kRegistryInvalidHandle;
  const auto found = keys_.find(Id(place));
  // A value that is not there is an answer, not a failure.
  if (found == keys_.end() || found->second.values.count(FoldedCase(name)) == 0)
    return kRegistryFileNotFound;
  if (refusal_) {
    if (const long refused = refusal_(Change::DeleteValue, place, name)) return refused;
  }
  found->second.values.erase(FoldedCase(name));
  return 0;
}

long RegistryModel::CloseKey(RegistryKey key) {
  RegistryRoot root{};
  // Closing a predefined handle succeeds and leaves it usable. Closing an unknown or already
  // closed handle returns invalid handle.
  if (IsPredefined(key, &root)) return 0;
  return open_.erase(key) != 0 ? 0 : kRegistryInvalidHandle;
}

}  // namespace platform::emulation
