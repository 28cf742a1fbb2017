#include "explorer_parameter.h"

namespace win32 {

std::u16string ExplorerSelectParameter(const std::u16string& path) {
  return u"/select,\"" + path + u"\"";
}

}  // namespace win32
