// Small helpers the backend's tests share: fixture paths and text conversions.
#pragma once

#include <windows.h>

#include <string>

// A fixture file as a Windows path (the fixtures folder is on Wine's drive Z:).
inline std::wstring FixturePath(const std::wstring& name) {
  const std::string folder = SHUFFLO_TEST_FIXTURES;
  std::wstring path(folder.begin(), folder.end());
  for (wchar_t& c : path) {
    if (c == L'/') c = L'\\';
  }
  return path + L"\\" + name;
}

inline std::u16string U16(const std::wstring& text) {
  return std::u16string(text.begin(), text.end());
}

inline std::wstring W(const std::u16string& text) { return std::wstring(text.begin(), text.end()); }

// UTF-8 for failure messages.
inline std::string Narrow(const std::wstring& text) {
  if (text.empty()) return {};
  const int size = ::WideCharToMultiByte(CP_UTF8, 0, text.c_str(), static_cast<int>(text.size()),
                                         nullptr, 0, nullptr, nullptr);
  std::string out(static_cast<size_t>(size), '\0');
  ::WideCharToMultiByte(CP_UTF8, 0, text.c_str(), static_cast<int>(text.size()), &out[0], size,
                        nullptr, nullptr);
  return out;
}

inline std::string Narrow(const std::u16string& text) { return Narrow(W(text)); }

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
