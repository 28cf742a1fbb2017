// Registry keys addressed by one full path text, such as
// "HKEY_CURRENT_USER\Software\Microsoft\Windows\CurrentVersion\Run".
#pragma once

#include <cstdint>
#include <string>

#include "platform/registry.h"

// The result of the last path split. Root is valid only when RootKnown is true.
extern platform::RegistryKey CurrentRoot;
extern bool CurrentRootKnown;
extern std::u16string CurrentSubkey;

int ParseKeyPath(const std::u16string& keyPath);
int CreateRegistryKey(const std::u16string& keyPath, const std::u16string& computerName);
int SetRegistryValue(const std::u16string& keyPath, const std::u16string& valueName,
                     const std::u16string& data, std::uint32_t type,
                     const std::u16string& computerName);
int WriteRegistryValue(const std::u16string& keyPath, const std::u16string& valueName,
                       const std::u16string& data, std::uint32_t type,
                       const std::u16string& computerName);
int DeleteRegistryValue(const std::u16string& keyPath, const std::u16string& valueName,
                        const std::u16string& computerName);
