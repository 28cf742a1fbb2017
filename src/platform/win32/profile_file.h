// Where the settings file of a bare name ("Shufflo.ini") lives, and how it is made a
// file the profile functions keep every character in.
//
// The profile functions put a bare name in the Windows folder, which a standard user
// cannot write. UAC file virtualization used to redirect such writes into
// %LOCALAPPDATA%\VirtualStore, but only for 32-bit interactive processes whose manifest
// has no requestedExecutionLevel ("User Account Control Data Redirection" / "Virtualization"
// in the Windows documentation): this 64-bit program gets access denied. So a bare name
// is kept per user, under %APPDATA%, unless a writable copy lies beside the program.
//
// WritePrivateProfileStringW writes Unicode only into a file that was created with
// Unicode characters, that is one starting with the UTF-16LE byte-order mark, and ANSI
// into any other ("Remarks" of WritePrivateProfileString in the Windows documentation):
// C:\音楽 would come back as C:\??. So the file is made UTF-16LE before the first write.
#pragma once

#include <string>

namespace platform::win32_backend {

// The file that writes of `file` go to: for a bare name (no folder) the file beside the
// program when it exists and can be written, else %APPDATA%\Shufflo\<name> (the Windows
// folder's only when the system names no such folder); any other name as it is.
std::u16string ProfileTarget(const std::u16string& file);

// The file that reads of `file` take their values from: the target, or while a per-user
// target does not exist yet, the file an earlier version left: the one UAC redirected
// into %LOCALAPPDATA%\VirtualStore\<Windows folder> first, then the Windows folder's.
std::u16string ProfileSource(const std::u16string& file);

// The target of a bare name made ready for a write: created as UTF-16LE with its BOM
// from the file reads took their values from, every line kept, or an existing file in
// another encoding converted. Each change is written beside and then moved over the
// file, so a failure leaves the old file as it was; a read-only file is refused. "" after
// a failure, which is reported. Any other name comes back as it is, untouched.
std::u16string PrepareProfileForWrite(const std::u16string& file);

}  // namespace platform::win32_backend
