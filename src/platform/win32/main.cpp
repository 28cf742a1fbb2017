// The Windows program's entry: the core takes over at once and never returns.
#include <windows.h>

#include "app/startup.h"

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) { StartProgram(); }
