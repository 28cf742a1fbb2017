// Registry key paths: the root is known exactly when the text before the first
// backslash names one of the five roots in any letter case, the subkey is the text
// after it, an unknown root reaches no key at all, and every key opened is closed.
#include <cstdint>
#include <map>
#include <string>

#include "fuzz_check.h"
#include "platform/registry.h"
#include "settings/registry_access.h"

namespace {

constexpr platform::RegistryKey kRootBase = 0x1000;
int openKeys = 0;
int calls = 0;
platform::RegistryKey nextKey = 1;
bool refuse = false;  // every key operation fails

platform::RegistryKey Open() {
  ++openKeys;
  return nextKey++;
}

}  // namespace

namespace platform {

RegistryKey RegistryRootKey(RegistryRoot root) {
  return kRootBase + static_cast<RegistryKey>(root);
}

long RegistryConnect(const std::u16string&, RegistryKey, RegistryKey* result) {
  ++calls;
  if (refuse) return 53;
  *result = Open();
  return 0;
}

long RegistryCreateKey(RegistryKey parent, const std::u16string&, RegistryKey* result) {
  ++calls;
  FUZZ_CHECK(parent != 0, "a key below no root");
  if (refuse) return 5;
  *result = Open();
  return 0;
}

long RegistryOpenKey(RegistryKey parent, const std::u16string&, RegistryKey* result) {
  ++calls;
  FUZZ_CHECK(parent != 0, "a key below no root");
  if (refuse) return 2;
  *result = Open();
  return 0;
}

long RegistrySetValue(RegistryKey, const std::u16string&, std::uint32_t, const void* data,
                      std::uint32_t size) {
  ++calls;
  // The whole text and its terminating zero must be readable.
  const auto* text = static_cast<const char16_t*>(data);
  FUZZ_CHECK(size % 2 == 0 && size >= 2 && text[size / 2 - 1] == u'\0',
             "size " + std::to_string(size));
  return refuse ? 5 : 0;
}

long RegistryDeleteValue(RegistryKey, const std::u16string&) {
  ++calls;
  return refuse ? 2 : 0;
}

long RegistryCloseKey(RegistryKey key) {
  FUZZ_CHECK(key < kRootBase, "a predefined root key closed");
  --openKeys;
  return 0;
}

}  // namespace platform

namespace {

bool NamesARoot(const std::u16string& root) {
  static const char* const kNames[] = {"HKEY_CLASSES_ROOT", "HKEY_CURRENT_USER",
                                       "HKEY_LOCAL_MACHINE", "HKEY_USERS", "HKEY_CURRENT_CONFIG"};
  for (const char* name : kNames) {
    const std::string_view expected(name);
    if (root.size() != expected.size()) continue;
    bool same = true;
    for (std::size_t i = 0; i < root.size() && same; ++i) {
      char16_t c = root[i];
      if (c >= u'a' && c <= u'z') c = static_cast<char16_t>(c - u'a' + u'A');
      same = c == static_cast<unsigned char>(expected[i]);
    }
    if (same) return true;
  }
  return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const unsigned mode = data[0];
  const std::u16string path =
      fuzz::Text(std::string_view(reinterpret_cast<const char*>(data) + 1, size - 1));
  refuse = (mode & 1) != 0;
  const std::u16string computer = (mode & 2) != 0 ? u"\\\\elsewhere" : u".";

  // An earlier known root must not carry over into a path without one.
  ParseKeyPath(u"HKEY_USERS\\x");
  ParseKeyPath(path);
  const std::size_t slash = path.find(u'\\');
  const std::u16string rootPart = path.substr(0, slash);
  const std::u16string subkey = slash == std::u16string::npos ? path : path.substr(slash + 1);
  const bool known = NamesARoot(rootPart);
  FUZZ_CHECK(CurrentRootKnown == known, Shown(path));
  FUZZ_CHECK(CurrentSubkey == subkey, Shown(path) + " gave subkey " + Shown(CurrentSubkey));

  calls = 0;
  openKeys = 0;
  nextKey = 1;  // the stand-in's own keys stay below the root keys
  const int created = CreateRegistryKey(path, computer);
  const int written =
      WriteRegistryValue(path, u"Shufflo", path, platform::RegistryTypeString, computer);
  const int set = SetRegistryValue(path, u"Shufflo", path, platform::RegistryTypeString, computer);
  const int other = SetRegistryValue(path, u"Shufflo", path, 4, computer);
  const int deleted = DeleteRegistryValue(path, u"Shufflo", computer);
  FUZZ_CHECK(openKeys == 0, std::to_string(openKeys) + " keys left open for " + Shown(path));
  FUZZ_CHECK(other == 0, "a value type other than text was stored");
  if (!known) FUZZ_CHECK(calls == 0, "an unknown root reached the registry: " + Shown(path));
  const int expected = known && !refuse ? 1 : 0;
  FUZZ_CHECK(created == expected && written == expected && set == expected && deleted == expected,
             Shown(path) + " results " + std::to_string(created) + std::to_string(written) +
                 std::to_string(set) + std::to_string(deleted));
  return 0;
}
