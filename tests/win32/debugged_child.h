// A program run under the test as its debugger, which receives the program's debug
// output as any debugger does: the "shufflo: " lines the backend writes through
// OutputDebugStringW, each with the tick count at which it came.
#pragma once

#include <windows.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class DebuggedChild {
 public:
  struct Line {
    std::wstring text;
    ULONGLONG at = 0;  // GetTickCount64
  };

  DebuggedChild() = default;
  DebuggedChild(const DebuggedChild&) = delete;
  DebuggedChild& operator=(const DebuggedChild&) = delete;

  // Ends the program if it still runs.
  ~DebuggedChild() {
    if (thread_.joinable()) {
      if (::WaitForSingleObject(process_.hProcess, 0) == WAIT_TIMEOUT)
        ::TerminateProcess(process_.hProcess, 1);
      thread_.join();
    }
    if (process_.hProcess) ::CloseHandle(process_.hProcess);
    if (process_.hThread) ::CloseHandle(process_.hThread);
  }

  // Starts `commandLine`. Debug events go to the thread that created the process, so
  // one thread of the test's own makes it and takes them until the program ends.
  bool Start(const std::wstring& commandLine, const wchar_t* directory = nullptr) {
    std::unique_lock<std::mutex> lock(mutex_);
    thread_ = std::thread([this, commandLine, directory] { Run(commandLine, directory); });
    started_.wait(lock, [this] { return startAnswered_; });
    return process_.hProcess != nullptr;
  }

  // Waits up to `ms` for the program to end and its last line to be taken; true when
  // it has ended.
  bool WaitForExit(DWORD ms) {
    std::unique_lock<std::mutex> lock(mutex_);
    return ended_.wait_for(lock, std::chrono::milliseconds(ms), [this] { return finished_; });
  }

  // Why Start failed: CreateProcessW's error.
  DWORD StartError() const { return startError_; }

  HANDLE Process() const { return process_.hProcess; }
  HANDLE MainThread() const { return process_.hThread; }
  DWORD ProcessId() const { return process_.dwProcessId; }

  // Once the program has ended and its last event is taken.
  bool Finished() {
    std::lock_guard<std::mutex> lock(mutex_);
    return finished_;
  }
  DWORD ExitCode() {
    std::lock_guard<std::mutex> lock(mutex_);
    return exitCode_;
  }
  ULONGLONG ExitedAt() {
    std::lock_guard<std::mutex> lock(mutex_);
    return exitedAt_;
  }

  // Every line of debug output so far, and those that start with `prefix`.
  std::vector<Line> Lines(const std::wstring& prefix = L"") {
    std::lock_guard<std::mutex> lock(mutex_);
    std::vector<Line> lines;
    for (const Line& line : lines_) {
      if (line.text.rfind(prefix, 0) == 0) lines.push_back(line);
    }
    return lines;
  }

  // The texts of the lines the backend writes for failures and problems.
  std::vector<std::wstring> Reports() {
    std::vector<std::wstring> texts;
    for (const Line& line : Lines(L"shufflo: ")) texts.push_back(line.text);
    return texts;
  }

 private:
  void Run(const std::wstring& commandLine, const wchar_t* directory) {
    std::wstring command = commandLine;
    STARTUPINFOW startup = {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process = {};
    const bool made =
        ::CreateProcessW(nullptr, &command[0], nullptr, nullptr, FALSE, DEBUG_ONLY_THIS_PROCESS,
                         nullptr, directory, &startup, &process);
    {
      std::lock_guard<std::mutex> lock(mutex_);
      if (made) process_ = process;
      startError_ = made ? 0 : ::GetLastError();
      startAnswered_ = true;
    }
    started_.notify_all();
    if (!made) return;

    std::wstring pending;  // output not yet ended by a line break
    for (;;) {
      DEBUG_EVENT event = {};
      if (!::WaitForDebugEvent(&event, INFINITE)) break;
      DWORD continueStatus = DBG_CONTINUE;
      bool exited = false;
      switch (event.dwDebugEventCode) {
        case OUTPUT_DEBUG_STRING_EVENT:
          pending += DebugString(process.hProcess, event.u.DebugString);
          TakeLines(pending);
          break;
        case EXCEPTION_DEBUG_EVENT:
          // The loader's breakpoint is the debugger's to take; anything else is the child's.
          if (event.u.Exception.ExceptionRecord.ExceptionCode != EXCEPTION_BREAKPOINT)
            continueStatus = DBG_EXCEPTION_NOT_HANDLED;
          break;
        case CREATE_PROCESS_DEBUG_EVENT:
          if (event.u.CreateProcessInfo.hFile) ::CloseHandle(event.u.CreateProcessInfo.hFile);
          break;
        case LOAD_DLL_DEBUG_EVENT:
          if (event.u.LoadDll.hFile) ::CloseHandle(event.u.LoadDll.hFile);
          break;
        case EXIT_PROCESS_DEBUG_EVENT: {
          pending += L'\n';
          TakeLines(pending);
          std::lock_guard<std::mutex> lock(mutex_);
          finished_ = true;
          exitCode_ = event.u.ExitProcess.dwExitCode;
          exitedAt_ = ::GetTickCount64();
          exited = true;
          break;
        }
        default:
          break;
      }
      ::ContinueDebugEvent(event.dwProcessId, event.dwThreadId, continueStatus);
      if (exited) break;
    }
    ended_.notify_all();
  }

  void TakeLines(std::wstring& pending) {
    std::lock_guard<std::mutex> lock(mutex_);
    for (std::size_t end; (end = pending.find(L'\n')) != std::wstring::npos;) {
      if (end > 0) lines_.push_back({pending.substr(0, end), ::GetTickCount64()});
      pending.erase(0, end + 1);
    }
  }

  static std::wstring DebugString(HANDLE process, const OUTPUT_DEBUG_STRING_INFO& info) {
    const SIZE_T length = info.nDebugStringLength;
    if (info.fUnicode) {
      std::wstring text(length, L'\0');
      ::ReadProcessMemory(process, info.lpDebugStringData, &text[0], length * sizeof(wchar_t),
                          nullptr);
      return text.c_str();
    }
    // Debuggers that do not ask for wide strings get them converted to the ANSI code page.
    std::string bytes(length, '\0');
    ::ReadProcessMemory(process, info.lpDebugStringData, &bytes[0], length, nullptr);
    const int size = ::MultiByteToWideChar(CP_ACP, 0, bytes.c_str(), -1, nullptr, 0);
    std::wstring text(static_cast<size_t>(size > 0 ? size : 1), L'\0');
    ::MultiByteToWideChar(CP_ACP, 0, bytes.c_str(), -1, &text[0], size);
    return text.c_str();
  }

  std::thread thread_;
  std::mutex mutex_;
  std::condition_variable started_;
  std::condition_variable ended_;
  bool startAnswered_ = false;
  DWORD startError_ = 0;
  PROCESS_INFORMATION process_ = {};
  bool finished_ = false;
  DWORD exitCode_ = STILL_ACTIVE;
  ULONGLONG exitedAt_ = 0;
  std::vector<Line> lines_;
};
