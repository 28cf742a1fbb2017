// What the profile, read-only-Windows-folder and end-to-end tests share about settings
// files: where a bare name's file may lie, worked out from the system's own folders
// (not from the backend), and reading and writing such files byte for byte.
#pragma once

#include <windows.h>
#include <knownfolders.h>
#include <shlobj.h>

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "test_support.h"

inline std::wstring KnownFolder(REFKNOWNFOLDERID id) {
  PWSTR path = nullptr;
  std::wstring folder;
  if (SUCCEEDED(::SHGetKnownFolderPath(id, KF_FLAG_CREATE, nullptr, &path))) folder = path;
  ::CoTaskMemFree(path);
  return folder;
}

inline std::wstring FolderOf(const std::wstring& path) {
  return path.substr(0, path.find_last_of(L'\\'));
}

// Every place the settings file `name` may lie in: per user under %APPDATA%, where
// Windows put a 32-bit build's writes into the Windows folder, the Windows folder, and
// beside `program`.
struct SettingsPlaces {
  std::wstring perUser, virtualStore, windows, beside;

  SettingsPlaces(const std::wstring& name, const std::wstring& program) {
    perUser = KnownFolder(FOLDERID_RoamingAppData) + L"\\Shufflo\\" + name;
    virtualStore = KnownFolder(FOLDERID_LocalAppData) + L"\\VirtualStore\\Windows\\" + name;
    wchar_t folder[MAX_PATH] = {};
    ::GetWindowsDirectoryW(folder, MAX_PATH);
    windows = std::wstring(folder) + L"\\" + name;
    beside = FolderOf(program) + L"\\" + name;
  }
};

// A file's text: UTF-16LE after its mark, else bytes taken one for one (the ANSI
// fixtures of the tests are ASCII where they are read this way).
inline std::u16string FileText(const std::wstring& path) {
  const std::string bytes = ReadWholeFile(path);
  if (bytes.compare(0, 2, "\xFF\xFE") == 0) {
    std::u16string text((bytes.size() - 2) / 2, u'\0');
    for (std::size_t i = 0; i < text.size(); ++i) {
      text[i] = static_cast<char16_t>(static_cast<unsigned char>(bytes[2 + 2 * i]) |
                                      static_cast<unsigned char>(bytes[3 + 2 * i]) << 8);
    }
    return text;
  }
  return std::u16string(bytes.begin(), bytes.end());
}

// The file's lines as UTF-8, without their line ends and without empty lines.
inline std::vector<std::string> Lines(const std::wstring& path) {
  std::istringstream in(Narrow(FileText(path)));
  std::vector<std::string> lines;
  std::string line;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (!line.empty()) lines.push_back(line);
  }
  return lines;
}

inline bool StartsWithUtf16Mark(const std::wstring& path) {
  return ReadWholeFile(path).compare(0, 2, "\xFF\xFE") == 0;
}

inline bool Exists(const std::wstring& path) {
  return ::GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

inline void Remove(const std::wstring& path) {
  ::SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_NORMAL);
  ::DeleteFileW(path.c_str());
}

// Writes bytes to a file, making its folder and the one above (the settings folders).
inline void Put(const std::wstring& path, const std::string& bytes) {
  ::CreateDirectoryW(FolderOf(FolderOf(path)).c_str(), nullptr);
  ::CreateDirectoryW(FolderOf(path).c_str(), nullptr);
  ASSERT_TRUE(WriteWholeFile(path, bytes)) << Narrow(path);
}

inline std::string Utf16File(const std::u16string& text) {
  std::string bytes = "\xFF\xFE";
  for (char16_t c : text) {
    bytes.push_back(static_cast<char>(c & 0xFF));
    bytes.push_back(static_cast<char>(c >> 8));
  }
  return bytes;
}

// The value as the profile functions themselves read it from one file.
inline std::u16string RawProfileValue(const std::wstring& path, const wchar_t* group,
                                      const wchar_t* key) {
  wchar_t value[1024] = {};
  ::GetPrivateProfileStringW(group, key, L"<missing>", value, 1024, path.c_str());
  return U16(value);
}
