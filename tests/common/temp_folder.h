// A fresh folder under the system's temporary folder for one test, removed with
// everything in it afterwards.
#pragma once

#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>

#include "test_text.h"

class TempFolder {
 public:
  TempFolder() {
    static std::atomic<int> counter{0};
    path_ = std::filesystem::temp_directory_path() /
            ("shufflo-test-" + std::to_string(::getpid()) + "-" + std::to_string(counter++));
    std::filesystem::remove_all(path_);  // left by an earlier process of the same number
    std::filesystem::create_directories(path_);
  }
  ~TempFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;

  const std::string& path() const { return path_.native(); }
  std::string operator/(const std::string& name) const { return (path_ / name).native(); }

  // Creates a file of one byte (the scan judges names only) with the folders above it,
  // and returns its full path.
  std::u16string AddFile(const std::string& relative) const {
    const std::filesystem::path file = path_ / relative;
    std::filesystem::create_directories(file.parent_path());
    std::ofstream(file).put('\0');
    return U16(file.native());
  }
  // The folder with a trailing separator, as the folder prompt gives it.
  std::u16string Folder() const { return U16(path_.native()) + u"/"; }

 private:
  std::filesystem::path path_;
};
