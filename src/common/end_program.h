// The one way out of the program.
#pragma once

// Shuts the toolkit down (windows, gadgets, images, tray icon) and ends the process
// with exit code 0.
[[noreturn]] void EndProgram();
