// The configuration window. It runs its own loop on the program's one event queue,
// so while it is open every event meant for the main window is taken and dropped:
// the track plays on by itself, and nothing the user does there happens, then or
// after the window closes.
#include "settings/config_window.h"

#include <string>

#include "app/folder_requester.h"
#include "app/main_window.h"
#include "app/program_state.h"
#include "platform/toolkit.h"
#include "settings/autostart.h"
#include "settings/settings_file.h"

namespace {

constexpr char16_t kRunValueName[] = u"Shufflo";

void CreateGadgets() {
  platform::CreateStaticText(ConfigWindowNumber, PathLabel, {9, 5, 280, 13},
                             u"Path to Music (Clear to prompt on program start)");
  platform::CreateEditField(ConfigWindowNumber, PathField, {8, 21, 256, 19}, BaseDir);
  platform::CreatePushButton(ConfigWindowNumber, BrowseButton, {270, 20, 60, 20}, u"Browse");
  platform::CreateCheckBox(ConfigWindowNumber, AutostartBox, {9, 48, 19, 21}, u"");
  platform::SetGadgetState(AutostartBox, AutoStart != 0 ? 1 : 0);
  platform::CreateStaticText(ConfigWindowNumber, AutostartLabel, {31, 52, 145, 18},
                             u"Autostart with Windows logon");
  platform::CreatePushButton(ConfigWindowNumber, OkButton, {198, 49, 60, 20}, u"Ok");
  platform::CreatePushButton(ConfigWindowNumber, CancelButton, {270, 49, 60, 20}, u"Cancel");
}

// The field is what the user sees and what Ok stores: a folder from Browse, a path
// typed by hand, or nothing at all, which makes the next start ask for a folder.
void StoreSettings() {
  BaseDir = platform::GadgetText(PathField);
  AutoStart = platform::GadgetState(AutostartBox) != 0 ? 1 : 0;
  // Written or deleted on every Ok: the Run key is never read back, so this is
  // what brings it in line with the box.
  if (AutoStart != 0) {
    AddAutostart(0, 1, kRunValueName, ProgramPath);
  } else {
    RemoveAutostart(0, 1, kRunValueName);
  }
  WriteSetting(SettingsFileName, SettingsGroup, u"BaseDir", BaseDir);
  WriteSetting(SettingsFileName, SettingsGroup, u"AutoStart", AutoStart != 0 ? u"1" : u"0");
}

}  // namespace

int ConfigWindow() {
  // Without the window its Ok and Cancel could never arrive; nothing is stored.
  if (!platform::OpenWindow(ConfigWindowNumber, u"Shufflo Configuration", 340, 74,
                            platform::WindowFrame::TitleOnly)) {
    return 0;
  }
  CreateGadgets();
  bool done = false;
  while (!done) {
    if (platform::WaitEvent() != platform::GadgetEvent) continue;
    switch (platform::EventGadget()) {
      case BrowseButton: {
        // Always starts at the stored folder, not at one chosen earlier in this window.
        std::u16string chosen = FolderRequester(u"Select Directory for " + ExtensionList, BaseDir);
        if (!chosen.empty()) platform::SetGadgetText(PathField, chosen);
        break;
      }
      case OkButton:
        StoreSettings();
        done = true;
        break;
      case CancelButton:
        done = true;
        break;
      default:
        break;
    }
  }
  platform::CloseNumberedWindow(ConfigWindowNumber);
  RepaintWindow(MainWindow);
  return 0;
}
