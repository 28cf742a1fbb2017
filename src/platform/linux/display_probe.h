// Whether Qt will find a display, asked before Qt is: when none of the platforms Qt
// tries can connect, Qt aborts the process with a hint to reinstall it.
#pragma once

#include <string>

#include "platform/linux/qt_platform.h"

namespace platform::linux_backend {

// The line to print when the program has no display to show its window on, or "" when
// one of the platforms Qt will try opens its display (or needs none, as offscreen).
std::string DisplayFault(const SessionEnvironment& session, const QtOptions& options);

}  // namespace platform::linux_backend
