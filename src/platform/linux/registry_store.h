// The registry keys and values of the Linux backend, kept in one small text file.
//
// Each line is a record: "key <path>" names a key (root name, then "\" and the subkey
// path), "value <name> <type> <data>" a value of the key above it. Path and name are
// UTF-8 with every byte outside 0x21..0x7E and "%" written as %XX; data is hex.
// Unknown lines are skipped, so an older program reads a newer file.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace platform::linux_backend {

struct StoredValue {
  std::u16string name;
  std::uint32_t type = 0;
  std::string data;  // the bytes as given to the set call
};

struct StoredKey {
  std::u16string path;  // "HKEY_CURRENT_USER\Software\..." as first created
  std::vector<StoredValue> values;
};

struct RegistryStore {
  std::vector<StoredKey> keys;

  // The key of that path, compared without regard to case, or null.
  StoredKey* Find(std::u16string_view path);
  // The key, created (with the spelling given) when it is missing.
  StoredKey& Ensure(std::u16string_view path);
};

// The value of that name in key, compared without regard to case, or null.
StoredValue* FindValue(StoredKey& key, std::u16string_view name);

std::string SerializeStore(const RegistryStore& store);
RegistryStore ParseStore(std::string_view text);

}  // namespace platform::linux_backend
