// Keys as the keyboard sends them, through SendInput, for the tests that press the
// media keys.
#pragma once

#include <windows.h>

#include <gtest/gtest.h>

// A key pressed and let go, arriving at whoever holds it: the focused window, or the
// window that took it as a hot key.
inline void PressKey(WORD key) {
  INPUT inputs[2] = {};
  for (INPUT& input : inputs) {
    input.type = INPUT_KEYBOARD;
    input.ki.wVk = key;
  }
  inputs[1].ki.dwFlags = KEYEVENTF_KEYUP;
  ASSERT_EQ(::SendInput(2, inputs, sizeof(INPUT)), 2u) << "SendInput of key " << key;
}
