// The Explorer parameter of explorer_parameter.h.
#include "explorer_parameter.h"

namespace platform::win32_backend {

std::u16string ExplorerSelectParameter(const std::u16string& path) {
  return u"/select,\"" + path + u"\"";
}

}  // namespace platform::win32_backend
