// Starting a program at logon through a value under one of the Run keys.
#pragma once

#include <string>

int AddAutostart(int allUsers, int everyLogon, const std::u16string& valueName,
                 const std::u16string& command);
int RemoveAutostart(int allUsers, int everyLogon, const std::u16string& valueName);
