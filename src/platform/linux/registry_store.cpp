/*
 * Converts a RegistryStore to and from line-oriented text. Key paths and value names are escaped
 * as %XX over their native bytes, value data is written in hex, and each line is split on single
 * spaces. SerializeStore writes the header, then each key line followed by its value lines.
 * ParseStore walks the lines and keeps a pointer to the current key, so each value line joins the
 * last accepted key line. Keys and value names match without regard to case, so a repeated key
 * merges into the first and a repeated value name replaces the earlier value.
 */
#include "platform/linux/registry_store.h"

#include <cstdio>

#include "platform/emulation/name_case.h"
#include "platform/linux/native_text.h"

namespace platform::linux_backend {

namespace {

constexpr char kHeader[] = "# Shufflo registry store, version 1\n";

std::string Encoded(std::u16string_view text) {
  static const char digits[] = "0123456789ABCDEF";
  std::string out;
  for (const char c : native::ToNative(text)) {
    const auto byte = static_cast<unsigned char>(c);
    // Space, control bytes, '%' and bytes of 0x80 and above become %XX, so 0xC3 becomes "%C3". No
    // encoded field holds a space, which lets Fields split on it.
    if (byte > 0x20 && byte < 0x7F && byte != '%') {
      out.push_back(c);
    } else {
      out.push_back('%');
      out.push_back(digits[byte >> 4]);
      out.push_back(digits[byte & 15]);
    }
  }
  return out;
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

bool Decoded(std::string_view field, std::u16string& text) {
  std::string bytes;
  for (std::size_t i = 0; i < field.size(); ++i) {
    if (field[i] != '%') {
      bytes.push_back(field[i]);
      continue;
    }
    // A '%' needs two characters after it: in "%4" (size 2, i = 0) the check 2 >= 2 rejects the
    // field.
    if (i + 2 >= field.size()) return false;
    const int high = HexDigit(field[i + 1]);
    const int low = HexDigit(field[i + 2]);
    if (high < 0 || low < 0) return false;
    bytes.push_back(static_cast<char>(high * 16 + low));
    i += 2;
  }
  text = native::FromNative(bytes);
  return true;
}

std::string Hex(std::string_view bytes) {
  static const char digits[] = "0123456789abcdef";
  std::string out;
  for (const char c : bytes) {
    const auto byte = static_cast<unsigned char>(c);
    out.push_back(digits[byte >> 4]);
    out.push_back(digits[byte & 15]);
  }
  return out;
}

bool FromHex(std::string_view hex, std::string& bytes) {
  // Each byte takes two digits, so an odd length can only be malformed.
  if (hex.size() % 2 != 0) return false;
  bytes.clear();
  for (std::size_t i = 0; i < hex.size(); i += 2) {
    const int high = HexDigit(hex[i]);
    const int low = HexDigit(hex[i + 1]);
    if (high < 0 || low < 0) return false;
    bytes.push_back(static_cast<char>(high * 16 + low));
  }
  return true;
}

std::vector<std::string_view> Fields(std::string_view line) {
  std::vector<std::string_view> fields;
  std::size_t begin = 0;
  // Using <= yields a field even after a final space, so "a  b" gives three fields and "" gives
  // one; such lines then fail the field counts below.
  while (begin <= line.size()) {
    const std::size_t space = line.find(' ', begin);
    const std::size_t end = space == std::string_view::npos ? line.size() : space;
    fields.push_back(line.substr(begin, end - begin));
    begin = end + 1;
  }
  return fields;
}

}  // namespace

StoredKey* RegistryStore::Find(std::u16string_view path) {
  for (StoredKey& key : keys) {
    if (emulation::SameTextIgnoringCase(key.path, path)) return &key;
  }
  return nullptr;
}

StoredKey& RegistryStore::Ensure(std::u16string_view path) {
  // An existing key keeps its first spelling; the later spelling is dropped.
  if (StoredKey* key = Find(path)) return *key;
  keys.push_back({std::u16string(path), {}});
  return keys.back();
}

StoredValue* FindValue(StoredKey& key, std::u16string_view name) {
  for (StoredValue& value : key.values) {
    if (emulation::SameTextIgnoringCase(value.name, name)) return &value;
  }
  return nullptr;
}

std::string SerializeStore(const RegistryStore& store) {
  std::string text = kHeader;
  for (const StoredKey& key : store.keys) {
    text += "key " + Encoded(key.path) + "\n";
    for (const StoredValue& value : key.values) {
      // An empty name (the key's default value) still needs a field of its own.
      text += "value " + (value.name.empty() ? std::string("%") : Encoded(value.name)) + " " +
              std::to_string(value.type) + " " + Hex(value.data) + "\n";
    }
  }
  return text;
}

RegistryStore ParseStore(std::string_view text) {
  RegistryStore store;
  StoredKey* current = nullptr;
  std::size_t begin = 0;
  while (begin < text.size()) {
    std::size_t end = text.find('\n', begin);
    if (end == std::string_view::npos) end = text.size();
    const std::vector<std::string_view> fields = Fields(text.substr(begin, end - begin));
    begin = end + 1;
    if (fields.size() == 2 && fields[0] == "key") {
      std::u16string path;
      // A bad or empty path sets current to null, so the value lines after it are skipped until
      // the next good key line.
      current = Decoded(fields[1], path) && !path.empty() ? &store.Ensure(path) : nullptr;
    } else if (fields.size() == 4 && fields[0] == "value" && current != nullptr) {
      StoredValue value;
      unsigned long type = 0;
      char rest = 0;
      const std::string typeText(fields[2]);
      // A lone "%" stands for the empty name; Decoded would reject it because no hex digits
      // follow.
      const bool nameOk = fields[1] == "%" || Decoded(fields[1], value.name);
      // sscanf returns 1 only when the type field is a number with nothing after it; "12x" gives 2
      // and the line is skipped.
      if (!nameOk || std::sscanf(typeText.c_str(), "%lu%c", &type, &rest) != 1 ||
          !FromHex(fields[3], value.data)) {
        continue;
      }
      value.type = static_cast<std::uint32_t>(type);
      // A later value of the same name, in any case, overwrites the earlier one.
      if (StoredValue* existing = FindValue(*current, value.name)) {
        *existing = value;
      } else {
        current->values.push_back(value);
      }
    }
  }
  return store;
}

}  // namespace platform::linux_backend
