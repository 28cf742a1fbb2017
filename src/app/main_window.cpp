// The main window and its gadgets, created in the order of this table; gadget
// numbers are the ones every event loop tells events apart by.
#include "app/main_window.h"

#include "platform/toolkit.h"
#include "version.h"

namespace {

constexpr std::uint32_t Rgb(std::uint32_t red, std::uint32_t green, std::uint32_t blue) {
  return red | (green << 8) | (blue << 16);
}
constexpr std::uint32_t kHoverBlue = Rgb(0, 0, 255);

}  // namespace

bool BuildMainWindow() {
  using platform::GadgetRect;
  if (!platform::OpenWindow(MainWindow, u"Tunemixer by Korvath", 385, 90,
                            platform::WindowFrame::Main)) {
    return false;
  }
  platform::CreateLinkText(MainWindow, TrackText, GadgetRect{10, 10, 340, 15}, u"Searching ...",
                           kHoverBlue, false);
  platform::CreateTrackbar(MainWindow, SeekBar, GadgetRect{55, 28, 270, 20}, 1, 1000);
  platform::SetGadgetState(SeekBar, 1);
  platform::SetGadgetTooltip(SeekBar, u"Slide back or forward");
  platform::CreatePushButton(MainWindow, SkipButton, GadgetRect{165, 48, 55, 20}, u"Skip");
  platform::CreatePushButton(MainWindow, QuitButton, GadgetRect{270, 48, 55, 20}, u"Quit");
  platform::CreatePushButton(MainWindow, PauseButton, GadgetRect{55, 48, 55, 20}, u"Pause");
  // Without its picture the button would be a blank square: leave it out instead.
  int image = platform::LoadBmpImage(ConfigImage.data(), ConfigImage.size());
  if (image != 0) {
    platform::CreateImageButton(MainWindow, ConfigButton, GadgetRect{355, 0, 25, 25}, image);
    platform::SetGadgetTooltip(ConfigButton, u"Configuration");
  }
  platform::CreateLinkText(MainWindow, SiteLink, GadgetRect{10, 70, 150, 19}, SiteAddress,
                           kHoverBlue, true);
  // 130 wide from 265: the caption runs 10 units past the client area, cut off there.
  platform::CreateStaticText(MainWindow, VersionText, GadgetRect{265, 70, 130, 19},
                             u"Version " SHUFFLO_VERSION_CAPTION);
  platform::CreateStaticText(MainWindow, ElapsedText, GadgetRect{10, 30, 45, 15}, u"");
  platform::CreateStaticText(MainWindow, LengthText, GadgetRect{330, 30, 45, 15}, u"");
  return true;
}
