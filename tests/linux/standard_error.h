// What the process writes to its standard error (file descriptor 2, where the failure
// lines go) while a test looks: also lines written by other threads meanwhile.
#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>

#include "temp_folder.h"

namespace linux_test {

class StandardErrorCapture {
 public:
  StandardErrorCapture() : file_(folder_ / "stderr") {
    std::fflush(stderr);
    saved_ = dup(2);
    const int fd = open(file_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    redirected_ = saved_ >= 0 && fd >= 0 && dup2(fd, 2) == 2;
    if (!redirected_) ADD_FAILURE() << "cannot redirect standard error: " << std::strerror(errno);
    if (fd >= 0) close(fd);
  }
  ~StandardErrorCapture() { Stop(); }
  StandardErrorCapture(const StandardErrorCapture&) = delete;
  StandardErrorCapture& operator=(const StandardErrorCapture&) = delete;

  // Everything written so far.
  std::string Text() const {
    std::fflush(stderr);
    return ReadFile(file_);
  }

  // Standard error is the test's own again; Text still answers.
  void Stop() {
    if (saved_ < 0) return;
    std::fflush(stderr);
    dup2(saved_, 2);
    close(saved_);
    saved_ = -1;
  }

 private:
  TempFolder folder_;
  std::string file_;
  int saved_ = -1;
  bool redirected_ = false;
};

// Everything written to standard error while `action` runs.
inline std::string StandardErrorOf(const std::function<void()>& action) {
  StandardErrorCapture capture;
  action();
  capture.Stop();
  return capture.Text();
}

// The lines of a text, each with its line break.
inline int LineCount(const std::string& text) {
  int lines = 0;
  for (const char c : text) lines += c == '\n' ? 1 : 0;
  return lines;
}

}  // namespace linux_test
