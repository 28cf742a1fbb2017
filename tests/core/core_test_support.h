// What the core tests share: a fresh scripted platform per test, running the
// program to its end, real temporary music folders, and readable UTF-16.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "app/startup.h"
#include "scripted/scripted_platform.h"
#include "scripted/scripted_stores.h"

// UTF-16 as UTF-8 for failure messages (the tests only use characters of the BMP).
inline std::string Narrow(const std::u16string& text) {
  std::string out;
  for (char16_t c : text) {
    if (c < 0x80) {
      out.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
      out.push_back(static_cast<char>(0xC0 | (c >> 6)));
      out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
      out.push_back(static_cast<char>(0xE0 | (c >> 12)));
      out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
  }
  return out;
}

inline std::u16string Widen(const std::string& utf8) {
  std::u16string out;
  for (std::size_t i = 0; i < utf8.size();) {
    unsigned char c = static_cast<unsigned char>(utf8[i]);
    if (c < 0x80) {
      out.push_back(c);
      i += 1;
    } else if ((c & 0xE0) == 0xC0) {
      out.push_back(static_cast<char16_t>(((c & 0x1F) << 6) | (utf8[i + 1] & 0x3F)));
      i += 2;
    } else {
      out.push_back(static_cast<char16_t>(((c & 0x0F) << 12) | ((utf8[i + 1] & 0x3F) << 6) |
                                          (utf8[i + 2] & 0x3F)));
      i += 3;
    }
  }
  return out;
}

// Every test starts on a fresh scripted platform.
class CoreTest : public ::testing::Test {
 protected:
  void SetUp() override { scripted::Reset(); }
};

// Runs the program until it ends; the exit code, or nullopt if StartProgram
// somehow returned (it must not).
inline std::optional<int> RunProgram() {
  try {
    StartProgram();
  } catch (const scripted::ProgramExit& exit) {
    return exit.code;
  }
  return std::nullopt;
}

// Runs `body` (a call that may end the program) and gives the exit code, if any.
template <typename Body>
std::optional<int> ExitCodeOf(Body body) {
  try {
    body();
  } catch (const scripted::ProgramExit& exit) {
    return exit.code;
  }
  return std::nullopt;
}

// A real folder under the system's temporary folder, removed again at the end.
class TempFolder {
 public:
  TempFolder() {
    static std::atomic<int> counter{0};
    path_ = std::filesystem::temp_directory_path() /
            ("shufflo-core-" + std::to_string(::getpid()) + "-" + std::to_string(counter++));
    std::filesystem::remove_all(path_);
    std::filesystem::create_directories(path_);
  }
  ~TempFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;

  // Creates an empty file (the scan judges names only) and returns its full path.
  std::u16string AddFile(const std::string& relative) {
    std::filesystem::path file = path_ / relative;
    std::filesystem::create_directories(file.parent_path());
    std::ofstream(file).put('\0');
    return Widen(file.string());
  }
  // The folder with a trailing separator, as the folder prompt gives it.
  std::u16string Folder() const { return Widen(path_.string()) + u"/"; }

 private:
  std::filesystem::path path_;
};
