// Starting a program at logon through a value under one of the Run keys.
#pragma once

#include <string>

int AddAutostart(int allUsers, int everyLogon, const std::u16string& valueName,
                 const std::u16string& command);
int RemoveAutostart(int allUsers, int everyLogon, const std::u16string& valueName);
// Where a user finds the value AddAutostart writes (a registry path and value name, or
// the file that stands for it).
std::u16string AutostartPlace(int allUsers, int everyLogon, const std::u16string& valueName);
