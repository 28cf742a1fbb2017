// The configuration window. It runs its own loop on the program's one event queue,
// so while it is open every event meant for the main window is taken and dropped:
// the track plays on by itself, and nothing the user does there happens, then or
// after the window closes.
#include "settings/config_window.h"

#include <cstdint>
#include <string>

#include "settings/folder_requester.h"
#include "common/gadgets.h"
#include "common/repaint_window.h"
#include "common/program_state.h"
#include "platform/profile.h"
#include "platform/system.h"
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

// A stored value is read back cut to this many characters.
constexpr std::size_t kLongestStoredValue = 511;

// ": " and the system's reason for the failure just reported, or a full stop.
std::u16string Reason() {
  const std::u16string text = platform::LastFailureText();
  return text.empty() ? u"." : u": " + text;
}

bool WriteBoth(const std::u16string& folder, const std::u16string& autoStart) {
  return WriteSetting(SettingsFileName, SettingsGroup, u"BaseDir", folder) != 0 &&
         WriteSetting(SettingsFileName, SettingsGroup, u"AutoStart", autoStart) != 0;
}

// The field is what the user sees and what Ok stores: a folder from Browse, a path
// typed by hand, or nothing at all, which makes the next start ask for a folder.
// Either everything is stored (file, autostart entry, memory) or nothing is: a failure
// is shown with what could not be saved, where and why, and the window stays open with
// the user's choice in it, to try again or cancel. The file goes first, since a failed
// autostart entry is undone in the file more surely than the other way round.
bool StoreSettings() {
  const std::u16string folder = platform::GadgetText(PathField);
  const std::int8_t autoStart = platform::GadgetState(AutostartBox) != 0 ? 1 : 0;
  if (folder.size() > kLongestStoredValue) {
    platform::ShowMessage(u"ERROR",
                          u"The music folder path is longer than 511 characters and cannot be "
                          u"saved.");
    return false;
  }
  const std::u16string storedFolder = ReadSetting(SettingsFileName, SettingsGroup, u"BaseDir");
  const std::u16string storedAutoStart = ReadSetting(SettingsFileName, SettingsGroup, u"AutoStart");
  platform::ForgetFailure();
  if (!WriteBoth(folder, autoStart != 0 ? u"1" : u"0")) {
    const std::u16string text =
        u"Could not save the settings to " + platform::ProfileFilePath(SettingsFileName) + Reason();
    WriteBoth(storedFolder, storedAutoStart);
    platform::ShowMessage(u"ERROR", text);
    return false;
  }
  // Written or deleted on every Ok: the Run key is never read back, so this is what
  // brings it in line with the box. The command is quoted: unquoted, a path with blanks
  // would start the first program its leading words name ("C:\Program Files\My.exe").
  platform::ForgetFailure();
  bool registered;
  std::u16string failure;
  const std::u16string place = AutostartPlace(0, 1, kRunValueName);
  if (autoStart != 0) {
    registered = AddAutostart(0, 1, kRunValueName, u"\"" + ProgramPath + u"\"") != 0;
    failure = u"Could not save the autostart entry to " + place + Reason();
  } else {
    // A value that is not there is no failure: nothing to remove.
    registered = RemoveAutostart(0, 1, kRunValueName) != 0 || platform::LastFailureText().empty();
    failure = u"Could not remove the autostart entry " + place + Reason();
  }
  if (!registered) {
    WriteBoth(storedFolder, storedAutoStart);
    platform::ShowMessage(u"ERROR", failure);
    return false;
  }
  BaseDir = folder;
  AutoStart = autoStart;
  return true;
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
        done = StoreSettings();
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
