// The Linux program's entry: everything else is the core's start-up.
#include "app/startup.h"

int main() { StartProgram(); }
