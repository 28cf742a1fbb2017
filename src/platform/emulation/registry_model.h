// The Windows registry as its functions behave, kept in memory: the predefined root
// keys, handles for the keys opened, keys by computer, root and path with every key
// above them, values with exactly the type and bytes they were written with, names
// compared as Windows compares them (name_case.h), and the error codes the registry
// functions return. The one copy of these rules: the Linux backend keeps its keys in
// it and adds the autostart entries behind the Run key; the scripted test platform
// adds its journal and the controls its tests use.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "platform/registry.h"

namespace platform::emulation {

// System error codes, as the registry functions return them.
constexpr long kRegistryFileNotFound = 2;
constexpr long kRegistryAccessDenied = 5;
constexpr long kRegistryInvalidHandle = 6;
constexpr long kRegistryBadNetPath = 53;
constexpr long kRegistryInvalidParameter = 87;
constexpr long kRegistryBadPathName = 161;

// The predefined key of a root with the number Windows gives it (HKEY_CLASSES_ROOT is
// 0x80000000); never opened, never closed.
RegistryKey PredefinedRegistryKey(RegistryRoot root);

// A key: the computer it is on ("" for this one), its root, and its path below the
// root in canonical form ("A\B", "" for the root itself).
struct RegistryPlace {
  std::u16string computer;
  RegistryRoot root = RegistryRoot::CurrentUser;
  std::u16string path;
};

struct RegistryValue {
  std::u16string name;  // as first written
  std::uint32_t type = 0;
  std::vector<std::uint8_t> bytes;  // exactly the size the caller passed
};

class RegistryModel {
 public:
  enum class Change { CreateKey, SetValue, DeleteValue };
  // Asked before each change of the store (a key created below a root, a value set, a
  // value that exists deleted) once the call is otherwise valid: 0 lets it go ahead,
  // another code is what the call returns instead, the store left as it was.
  using Refusal =
      std::function<long(Change change, const RegistryPlace& key, const std::u16string& name)>;

  explicit RegistryModel(Refusal refusal = nullptr);

  // The functions of registry.h. RegistryConnect reaches this computer by "" or "."
  // (handing back the root itself) and the computers added, with or without leading
  // backslashes.
  long Connect(const std::u16string& computerName, RegistryKey root, RegistryKey* result);
  long CreateKey(RegistryKey parent, const std::u16string& subkey, RegistryKey* result);
  long OpenKey(RegistryKey parent, const std::u16string& subkey, RegistryKey* result);
  long SetValue(RegistryKey key, const std::u16string& name, std::uint32_t type, const void* data,
                std::uint32_t size);
  long DeleteValue(RegistryKey key, const std::u16string& name);
  long CloseKey(RegistryKey key);

  // The key a handle stands for; false for a handle neither predefined nor open.
  bool Resolve(RegistryKey key, RegistryPlace* place) const;
  // The key's path as the program spelled it on the way to this handle
  // ("HKEY_CURRENT_USER\Software\X", "\\PC\HKEY_LOCAL_MACHINE" for another computer's
  // root), or "(invalid key)".
  std::u16string SpelledPath(RegistryKey key) const;
  // Keys opened, created or connected and not closed yet.
  int OpenKeyCount() const;

  // Makes another computer reachable through Connect.
  void AddComputer(std::u16string_view name);
  // Creates the key and every key above it, as the system has them from the start.
  // `path` need not be canonical; false when it is no valid key path.
  bool AddKey(RegistryRoot root, std::u16string_view path, std::u16string_view computer = u"");
  bool KeyExists(RegistryRoot root, std::u16string_view path,
                 std::u16string_view computer = u"") const;
  // The value of that name in the key, or null.
  const RegistryValue* FindValue(RegistryRoot root, std::u16string_view path,
                                 std::u16string_view name,
                                 std::u16string_view computer = u"") const;
  // Stores a value as it is, creating its key, without asking the refusal.
  void PutValue(RegistryRoot root, std::u16string_view path, std::u16string_view name,
                std::uint32_t type, std::vector<std::uint8_t> bytes);

 private:
  struct Key {
    std::map<std::u16string, RegistryValue> values;  // by folded name
  };
  struct Open {
    RegistryPlace place;
    std::u16string spelled;
  };

  // The store's name of a key: computer, root and path, folded.
  static std::u16string Id(const RegistryPlace& place);
  // Moves *place, the key of `parent`, to the one `subkey` names below it, and tells whether it
  // lies deeper than the parent.
  bool Below(RegistryKey parent, const std::u16string& subkey, RegistryPlace* place,
             std::u16string* spelled, bool* deeper) const;
  void CreateAll(const RegistryPlace& place);
  RegistryKey NewHandle(const RegistryPlace& place, const std::u16string& spelled);

  Refusal refusal_;
  std::map<std::u16string, Key> keys_;  // by Id; roots are there once a value is set in them
  std::map<RegistryKey, Open> open_;
  std::set<std::u16string> computers_;  // folded
  RegistryKey nextHandle_ = 0x1000;
};

}  // namespace platform::emulation
