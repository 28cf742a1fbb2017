// The kinds of gadget toolkit.h makes, as every toolkit records them.
#pragma once

namespace platform::toolkit_common {

enum class GadgetKind {
  LinkText,
  PushButton,
  ImageButton,
  Trackbar,
  StaticText,
  EditField,
  CheckBox
};

}  // namespace platform::toolkit_common
