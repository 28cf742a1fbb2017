// Registry keys and values. Results are 0 on success, otherwise a system error code.
#pragma once

#include <cstdint>
#include <string>

namespace platform {

// An open key or one of the predefined root keys.
using RegistryKey = std::uintptr_t;

enum class RegistryRoot { ClassesRoot, CurrentUser, LocalMachine, Users, CurrentConfig };

// How a full key path names each root ("HKEY_CURRENT_USER\Software\..."); no short forms.
struct RegistryRootName {
  RegistryRoot root;
  const char16_t* name;
};
inline constexpr RegistryRootName kRegistryRootNames[] = {
    {RegistryRoot::ClassesRoot, u"HKEY_CLASSES_ROOT"},
    {RegistryRoot::CurrentUser, u"HKEY_CURRENT_USER"},
    {RegistryRoot::LocalMachine, u"HKEY_LOCAL_MACHINE"},
    {RegistryRoot::Users, u"HKEY_USERS"},
    {RegistryRoot::CurrentConfig, u"HKEY_CURRENT_CONFIG"},
};

constexpr std::uint32_t RegistryTypeString = 1;  // REG_SZ: UTF-16 text with its terminating zero

// The predefined key of this computer for a root; never needs closing.
RegistryKey RegistryRootKey(RegistryRoot root);

// Opens the predefined key `root` of another computer into *result.
long RegistryConnect(const std::u16string& computerName, RegistryKey root, RegistryKey* result);

// Creates subkey below parent, with every missing key on its path, or opens it
// when it exists, into *result.
long RegistryCreateKey(RegistryKey parent, const std::u16string& subkey, RegistryKey* result);

// Opens an existing subkey below parent into *result; creates nothing.
long RegistryOpenKey(RegistryKey parent, const std::u16string& subkey, RegistryKey* result);

// Writes one value of `type` whose data is `size` bytes, replacing a value of that name.
long RegistrySetValue(RegistryKey key, const std::u16string& name, std::uint32_t type,
                      const void* data, std::uint32_t size);

// Deletes one value; fails when it does not exist.
long RegistryDeleteValue(RegistryKey key, const std::u16string& name);

// Closes a key opened or created by the calls above.
long RegistryCloseKey(RegistryKey key);

// Where a user finds the value `name` of the key at `keyPath` (a full path such as
// "HKEY_CURRENT_USER\Software\..."): that path and the name, or the place a system
// keeps such a value instead (the Linux backend's autostart entries are files).
std::u16string RegistryValuePlace(const std::u16string& keyPath, const std::u16string& name);

}  // namespace platform
