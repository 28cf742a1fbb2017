// What the core tests share: a fresh scripted platform per test, running the
// program to its end, real temporary music folders, and the shared text conversions.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "../common/test_text.h"
#include "app/startup.h"
#include "common/end_program.h"
#include "scripted/scripted_platform.h"
#include "scripted/scripted_stores.h"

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
    return U16(file.string());
  }
  // The folder with a trailing separator, as the folder prompt gives it.
  std::u16string Folder() const { return U16(path_.string()) + u"/"; }

 private:
  std::filesystem::path path_;
};
