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

#include "../common/temp_folder.h"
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
