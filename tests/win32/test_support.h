// Small helpers the backend's tests share: fixture paths and text conversions.
#pragma once

#include <windows.h>

#include <string>

#include "../common/test_text.h"

// A path the build gives as "Z:" and the host's ASCII path with slashes, in Windows'
// spelling (the host's file system is on Wine's drive Z:).
inline std::wstring WindowsPath(const std::string& path) {
  std::wstring wide(path.begin(), path.end());
  for (wchar_t& c : wide) {
    if (c == L'/') c = L'\\';
  }
  return wide;
}

// Whether a new file can be made in the folder (a probe file, removed again).
inline bool FolderCanBeWritten(const std::wstring& folder) {
  const std::wstring probe = folder + L"\\shufflo-write-probe.tmp";
  const HANDLE file = ::CreateFileW(probe.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  ::CloseHandle(file);
  ::DeleteFileW(probe.c_str());
  return true;
}

// A fixture file as a Windows path.
inline std::wstring FixturePath(const std::wstring& name) {
  return WindowsPath(SHUFFLO_TEST_FIXTURES) + L"\\" + name;
}

// Whole-file reads and writes by wide path (the C++ streams take none on every compiler).
inline bool WriteWholeFile(const std::wstring& path, const std::string& bytes) {
  HANDLE file = ::CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  DWORD written = 0;
  const bool ok =
      ::WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) &&
      written == bytes.size();
  ::CloseHandle(file);
  return ok;
}

inline std::string ReadWholeFile(const std::wstring& path) {
  HANDLE file = ::CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                              nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return {};
  std::string bytes;
  char chunk[4096];
  DWORD got = 0;
  while (::ReadFile(file, chunk, sizeof chunk, &got, nullptr) && got > 0) bytes.append(chunk, got);
  ::CloseHandle(file);
  return bytes;
}
