// The scripted platform's INI files and registry: both kept in memory, with what a
// test needs to prepare them and to read back what the program left in them.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/registry.h"

namespace scripted {

// Every write and delete either store was asked for, in call order, failed ones
// included, so a test can check the order of the program's steps:
//   "WriteProfileText [Config] BaseDir=/music/"
//   "RegistrySetValue HKEY_CURRENT_USER\Software\...\Run Shufflo"
//   "RegistryDeleteValue HKEY_CURRENT_USER\Software\...\Run Shufflo"
inline std::vector<std::u16string>& StoreJournal() {
  static std::vector<std::u16string> journal;
  return journal;
}

// Empties both stores and the journal (scripted::Reset calls it).
void ResetStores();

// ---- INI files (platform/profile.h), read and written by the rules of
// platform/emulation/ini_text.h. Files are found by name without regard to case; the
// text is kept as the profile functions would leave it on disk: a file they create
// has lines ending in "\r\n", a file given keeps its own line breaks.

// Forgets every file and lets writes succeed again.
void ResetProfiles();
// Puts a file with this text in place, replacing one of that name.
void SetProfileFile(const std::u16string& file, const std::u16string& text);
bool ProfileFileExists(const std::u16string& file);
// The whole text of the file, "" when it does not exist.
std::u16string ProfileFileText(const std::u16string& file);
// While false every WriteProfileText fails with access denied (its failure line
// reported) and leaves the files as they are. A bare file name is kept in "/config/".
void SetProfileWritable(bool writable);

// ---- Registry (platform/registry.h). Keys and value names match without regard
// to case. "." names this computer; other computers exist once added.

struct RegistryValueRecord {
  std::uint32_t type;
  std::vector<std::uint8_t> bytes;  // exactly the size the caller passed
};

// Forgets every key, value, computer and open key, and lets writes succeed again.
void ResetRegistry();
// Makes another computer reachable through platform::RegistryConnect.
void AddRegistryComputer(const std::u16string& computerName);
bool RegistryKeyExists(platform::RegistryRoot root, const std::u16string& subkey,
                       const std::u16string& computerName = u".");
std::optional<RegistryValueRecord> RegistryValue(platform::RegistryRoot root,
                                                 const std::u16string& subkey,
                                                 const std::u16string& name,
                                                 const std::u16string& computerName = u".");
// The value's bytes read as UTF-16 text, its terminating zero (if any) dropped.
std::u16string RegistryValueText(const RegistryValueRecord& value);
// Creates the key (and every key above it) and stores one text value in it, with
// its terminating zero, without going through the journal.
void PutRegistryText(platform::RegistryRoot root, const std::u16string& subkey,
                     const std::u16string& name, const std::u16string& text);
// Keys opened, created or connected and not closed yet.
int OpenRegistryKeyCount();
// While false every RegistrySetValue, and every RegistryDeleteValue of a value that
// exists, fails with access denied (its failure line reported) and changes nothing.
void SetRegistryWritable(bool writable);

}  // namespace scripted
