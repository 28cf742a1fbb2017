// files.h's ShortPathName, alone in its file so that the test platform can stand in for
// it. A Linux path opens at any length the file system takes, and there are no second,
// shorter names: there is never one to offer.
#include "platform/files.h"

namespace platform {

std::u16string ShortPathName(const std::u16string&) { return std::u16string(); }

}  // namespace platform
