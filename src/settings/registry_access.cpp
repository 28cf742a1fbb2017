// Registry keys by full path text. Each operation splits its own path first and
// opens and closes whatever keys it needs before it returns.
#include "settings/registry_access.h"

#include <functional>

#include "common/ascii_case.h"

namespace {

// The root key of the last parse on the named computer ("." is this one). A key
// from another computer has to be closed again (*connected is then true). False
// when the path had no known root or the computer cannot be reached.
bool OpenRoot(const std::u16string& computerName, platform::RegistryKey* root, bool* connected) {
  *connected = false;
  if (!CurrentRootKnown) return false;
  if (computerName == u".") {
    *root = CurrentRoot;
    return true;
  }
  if (platform::RegistryConnect(computerName, CurrentRoot, root) != 0) return false;
  *connected = true;
  return true;
}

void CloseRoot(platform::RegistryKey root, bool connected) {
  if (connected) platform::RegistryCloseKey(root);
}

// The key of the path ParseKeyPath took last, on the computer named: opened (or, with
// `create`, created) below its root, handed to `use`, and closed again with the root.
// 0 when the root or the key cannot be had, else what `use` gives.
int OnKey(const std::u16string& computerName, bool create,
          const std::function<int(platform::RegistryKey)>& use) {
  platform::RegistryKey root = 0;
  bool connected = false;
  if (!OpenRoot(computerName, &root, &connected)) return 0;
  platform::RegistryKey key = 0;
  int result = 0;
  const int opened = create ? platform::RegistryCreateKey(root, CurrentSubkey, &key)
                            : platform::RegistryOpenKey(root, CurrentSubkey, &key);
  if (opened == 0) {
    result = use(key);
    platform::RegistryCloseKey(key);
  }
  CloseRoot(root, connected);
  return result;
}

}  // namespace

platform::RegistryKey CurrentRoot = 0;
bool CurrentRootKnown = false;
std::u16string CurrentSubkey;

int ParseKeyPath(const std::u16string& keyPath) {
  std::size_t slash = keyPath.find(u'\\');
  // The root names are plain ASCII, so ASCII upper-casing is all they need.
  std::u16string rootName = UpperAscii(keyPath.substr(0, slash));
  // An unknown root must not leave the root of an earlier path in force, or the
  // operation would act on a key nobody asked for.
  CurrentRootKnown = false;
  for (const platform::RegistryRootName& entry : platform::kRegistryRootNames) {
    if (rootName == entry.name) {
      CurrentRoot = platform::RegistryRootKey(entry.root);
      CurrentRootKnown = true;
      break;
    }
  }
  CurrentSubkey = slash == std::u16string::npos ? keyPath : keyPath.substr(slash + 1);
  return 0;
}

int CreateRegistryKey(const std::u16string& keyPath, const std::u16string& computerName) {
  ParseKeyPath(keyPath);
  return OnKey(computerName, true, [](platform::RegistryKey) { return 1; });
}

int SetRegistryValue(const std::u16string& keyPath, const std::u16string& valueName,
                     const std::u16string& data, std::uint32_t type,
                     const std::u16string& computerName) {
  ParseKeyPath(keyPath);
  // Only text values are ever written; any other type is refused rather than
  // stored with a guessed layout.
  if (type != platform::RegistryTypeString) return 0;
  return OnKey(computerName, false, [&](platform::RegistryKey key) {
    // The terminating zero is part of the stored text: (length + 1) * 2 bytes.
    const auto size = static_cast<std::uint32_t>((data.size() + 1) * sizeof(char16_t));
    return platform::RegistrySetValue(key, valueName, type, data.c_str(), size) == 0 ? 1 : 0;
  });
}

int WriteRegistryValue(const std::u16string& keyPath, const std::u16string& valueName,
                       const std::u16string& data, std::uint32_t type,
                       const std::u16string& computerName) {
  // Whether the key was created shows in whether it opens for the write.
  CreateRegistryKey(keyPath, computerName);
  return SetRegistryValue(keyPath, valueName, data, type, computerName);
}

int DeleteRegistryValue(const std::u16string& keyPath, const std::u16string& valueName,
                        const std::u16string& computerName) {
  ParseKeyPath(keyPath);
  return OnKey(computerName, false, [&](platform::RegistryKey key) {
    return platform::RegistryDeleteValue(key, valueName) == 0 ? 1 : 0;
  });
}
