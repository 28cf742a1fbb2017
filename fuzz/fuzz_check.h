// What the fuzz targets share: the input as text, and a check that stops the run
// with the input's meaning spelled out (Shown, from the tests' text header), so a
// crash file explains itself.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "../tests/common/test_text.h"
#include "platform/posix/native_text.h"

namespace fuzz {

// The fuzzer's bytes as UTF-8 (a byte that is no part of valid UTF-8 becomes the
// escape the program uses for such bytes in file names), so that seeds stay readable.
inline std::u16string Text(std::string_view bytes) { return platform::native::FromNative(bytes); }

// The input split at each '\n' (the pieces do not hold it).
inline std::vector<std::string_view> Lines(std::string_view bytes) {
  std::vector<std::string_view> lines;
  std::size_t begin = 0;
  for (;;) {
    const std::size_t end = bytes.find('\n', begin);
    if (end == std::string_view::npos) {
      lines.push_back(bytes.substr(begin));
      return lines;
    }
    lines.push_back(bytes.substr(begin, end - begin));
    begin = end + 1;
  }
}

[[noreturn]] inline void Fail(const std::string& what) {
  std::fprintf(stderr, "\nFUZZ CHECK FAILED: %s\n", what.c_str());
  std::abort();
}

}  // namespace fuzz

#define FUZZ_CHECK(condition, message)                                          \
  do {                                                                          \
    if (!(condition)) ::fuzz::Fail(std::string(#condition) + ": " + (message)); \
  } while (0)
