// Small helpers the backend's tests and the installer's check share: paths, whole
// files, waits with a deadline and the program's windows.
#pragma once

#include <windows.h>

#include <functional>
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

#ifdef SHUFFLO_TEST_FIXTURES
// A fixture file as a Windows path.
inline std::wstring FixturePath(const std::wstring& name) {
  return WindowsPath(SHUFFLO_TEST_FIXTURES) + L"\\" + name;
}
#endif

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
  char chunk[65536];
  DWORD got = 0;
  while (::ReadFile(file, chunk, sizeof chunk, &got, nullptr) && got > 0) bytes.append(chunk, got);
  ::CloseHandle(file);
  return bytes;
}

// Whether `done` holds within `milliseconds`, asked every 50 ms and once more at the end.
inline bool WaitUntil(const std::function<bool()>& done, int milliseconds) {
  const ULONGLONG deadline = ::GetTickCount64() + static_cast<ULONGLONG>(milliseconds);
  while (::GetTickCount64() < deadline) {
    if (done()) return true;
    ::Sleep(50);
  }
  return done();
}

// The top-level window of `process` with this title (and class, when given).
inline HWND FindProgramWindow(DWORD process, const wchar_t* title,
                              const wchar_t* className = nullptr) {
  HWND window = nullptr;
  while ((window = ::FindWindowExW(nullptr, window, className, title)) != nullptr) {
    DWORD owner = 0;
    ::GetWindowThreadProcessId(window, &owner);
    if (owner == process) return window;
  }
  return nullptr;
}

// Messages go out with a time-out, so a program that hangs fails the run instead of holding it.
inline LRESULT Send(HWND window, UINT message, WPARAM wParam = 0, LPARAM lParam = 0) {
  DWORD_PTR result = 0;
  ::SendMessageTimeoutW(window, message, wParam, lParam, SMTO_ABORTIFHUNG, 5000, &result);
  return static_cast<LRESULT>(result);
}
