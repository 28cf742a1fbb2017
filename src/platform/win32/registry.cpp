// registry.h over the Windows registry functions, every root and remote registries
// included (the Linux backend writes the current user's keys only and reaches no
// other computer). Keys travel through the seam as integers wide enough for an HKEY;
// the predefined keys need no closing.
#include "platform/registry.h"

#include <windows.h>

#include "report_failure.h"
#include "wide_text.h"

namespace platform {
namespace {

HKEY ToKey(RegistryKey key) { return reinterpret_cast<HKEY>(key); }
RegistryKey FromKey(HKEY key) { return reinterpret_cast<RegistryKey>(key); }

// Reports a failed call. ERROR_FILE_NOT_FOUND from a call for which "not there" is an
// answer (opening a key, deleting a value) is no failure.
LSTATUS Checked(LSTATUS status, const std::u16string& call, bool notFoundAnswers = false) {
  if (status != ERROR_SUCCESS && !(notFoundAnswers && status == ERROR_FILE_NOT_FOUND))
    win32_backend::ReportFailure(call, static_cast<DWORD>(status));
  return status;
}

// Only a successful call hands a key back; a failed one leaves 0, never garbage.
long StoreKey(LSTATUS status, HKEY key, RegistryKey* result) {
  if (result) *result = status == ERROR_SUCCESS ? FromKey(key) : 0;
  return status;
}

std::u16string Call(const char16_t* name, const std::u16string& argument) {
  return name + (u"(" + win32_backend::Quoted(argument) + u")");
}

}  // namespace

RegistryKey RegistryRootKey(RegistryRoot root) {
  switch (root) {
    case RegistryRoot::ClassesRoot:
      return FromKey(HKEY_CLASSES_ROOT);
    case RegistryRoot::CurrentUser:
      return FromKey(HKEY_CURRENT_USER);
    case RegistryRoot::LocalMachine:
      return FromKey(HKEY_LOCAL_MACHINE);
    case RegistryRoot::Users:
      return FromKey(HKEY_USERS);
    case RegistryRoot::CurrentConfig:
      return FromKey(HKEY_CURRENT_CONFIG);
  }
  return 0;
}

long RegistryConnect(const std::u16string& computerName, RegistryKey root, RegistryKey* result) {
  HKEY key = nullptr;
  const LSTATUS status =
      Checked(::RegConnectRegistryW(win32_backend::WideOrNull(computerName), ToKey(root), &key),
              Call(u"RegConnectRegistryW", computerName));
  return StoreKey(status, key, result);
}

long RegistryCreateKey(RegistryKey parent, const std::u16string& subkey, RegistryKey* result) {
  HKEY key = nullptr;
  const LSTATUS status = Checked(::RegCreateKeyW(ToKey(parent), win32_backend::Wide(subkey), &key),
                                 Call(u"RegCreateKeyW", subkey));
  return StoreKey(status, key, result);
}

long RegistryOpenKey(RegistryKey parent, const std::u16string& subkey, RegistryKey* result) {
  HKEY key = nullptr;
  const LSTATUS status = Checked(::RegOpenKeyW(ToKey(parent), win32_backend::Wide(subkey), &key),
                                 Call(u"RegOpenKeyW", subkey), true);
  return StoreKey(status, key, result);
}

long RegistrySetValue(RegistryKey key, const std::u16string& name, std::uint32_t type,
                      const void* data, std::uint32_t size) {
  return Checked(::RegSetValueExW(ToKey(key), win32_backend::Wide(name), 0, type,
                                  static_cast<const BYTE*>(data), size),
                 Call(u"RegSetValueExW", name));
}

long RegistryDeleteValue(RegistryKey key, const std::u16string& name) {
  return Checked(::RegDeleteValueW(ToKey(key), win32_backend::Wide(name)),
                 Call(u"RegDeleteValueW", name), true);
}

long RegistryCloseKey(RegistryKey key) {
  return Checked(::RegCloseKey(ToKey(key)), u"RegCloseKey()");
}

// Windows keeps the value where the path says; the Linux backend names a file instead.
std::u16string RegistryValuePlace(const std::u16string& keyPath, const std::u16string& name) {
  return keyPath + u"\\" + name;
}

}  // namespace platform
