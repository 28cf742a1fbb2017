// Start-up: from the settings to the first pick.
#include "app/startup.h"

#include <cstdint>
#include <limits>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

#include "common/decimal_text.h"
#include "common/end_program.h"
#include "settings/folder_requester.h"
#include "app/main_window.h"
#include "app/pick_loop.h"
#include "common/program_state.h"
#include "common/repaint_window.h"
#include "library/scan.h"
#include "platform/files.h"
#include "platform/media_controls.h"
#include "platform/shell.h"
#include "platform/toolkit.h"
#include "settings/settings_file.h"

namespace {

constexpr int kMusicFolder = 13;  // the user's music folder among the shell's special folders
constexpr int kTopListing = 10;
// The scan wakes the waiting main thread when it ends; this only bounds each wait.
constexpr int kPaintWaitMilliseconds = 250;

// The scan of a stored music folder starts before the toolkit and the window, which
// take about as long as listing a whole share; it runs on a thread of its own. The
// user still sees the same order: the window with "Searching ...", then the count,
// then the first track.
struct Scan {
  std::thread thread;
  std::mutex mutex;
  bool done = false;      // under mutex
  bool painting = false;  // under mutex: the main thread waits in PaintUntilWoken
};

void StartScan(Scan& scan) {
  try {
    scan.thread = std::thread([&scan, folder = BaseDir] {
      ScanFolder(folder, kTopListing);
      std::lock_guard<std::mutex> lock(scan.mutex);
      scan.done = true;
      // Only a waiting main thread is woken: before then the toolkit may still be starting.
      if (scan.painting) platform::WakePainting();
    });
  } catch (const std::system_error&) {
    // No thread to be had: the scan runs once it is waited for.
  }
}

// Whether the scan is done; when it is not, the caller is about to paint and is woken
// at its end.
bool ScanDone(Scan& scan) {
  std::lock_guard<std::mutex> lock(scan.mutex);
  scan.painting = !scan.done;
  return scan.done;
}

// Waits for the scan, starting it here if it has not started, while this thread keeps
// the window painted (one uncovered meanwhile is drawn again) and handles no user
// input: that waits for playback.
void FinishScanWhilePainting(Scan& scan) {
  if (!scan.thread.joinable()) StartScan(scan);
  if (!scan.thread.joinable()) {
    ScanFolder(BaseDir, kTopListing);  // still no thread: the window waits
    return;
  }
  while (!ScanDone(scan)) platform::PaintUntilWoken(kPaintWaitMilliseconds);
  scan.thread.join();
}

}  // namespace

void StartProgram() {
  AutoStart = 0;
  ExtensionList = u"M4A:MP3:OGG:WMA";
  TrackList.clear();
  BaseDir = ReadSetting(SettingsFileName, SettingsGroup, u"BaseDir");
  Scan scan;
  if (!BaseDir.empty()) StartScan(scan);

  if (!platform::InitToolkit()) {
    if (scan.thread.joinable()) scan.thread.join();  // it fills the list the exit takes down
    EndProgram();
  }
  ProgramPath = platform::ProgramFileName();
  if (BaseDir.empty()) {
    // A folder chosen here serves this run only; only the configuration window stores one.
    BaseDir = SpecialFolderPath(kMusicFolder);
    BaseDir = FolderRequester(u"Select Directory for " + ExtensionList, BaseDir);
  } else {
    std::int64_t value = TextToInteger(ReadSetting(SettingsFileName, SettingsGroup, u"AutoStart"));
    AutoStart = static_cast<std::int8_t>(static_cast<std::uint8_t>(value & 0xFF));
  }
  if (BaseDir.empty()) EndProgram();

  if (!BuildMainWindow()) {
    if (scan.thread.joinable()) scan.thread.join();  // it fills the list the exit takes down
    EndProgram();
  }
  // The window must be on screen before the count.
  RepaintWindow(MainWindow);
  FinishScanWhilePainting(scan);
  TrackCount = TrackList.size() > static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max())
                   ? std::numeric_limits<std::int32_t>::max()
                   : static_cast<std::int32_t>(TrackList.size());
  platform::SetGadgetText(TrackText, u"Found " + DecimalText(TrackCount));

  if (TrackCount == 0) {
    platform::ShowMessage(u"ERROR", u"No music files found in path specified!");
    // Cleared so that the next start asks for a folder again, but only when the folder
    // was listed and holds no music: one that cannot be listed now (a drive or share not
    // mounted yet at logon, a folder without access) keeps its setting for the next start.
    if (FolderCanBeListed(BaseDir)) {
      BaseDir.clear();
      WriteSetting(SettingsFileName, SettingsGroup, u"BaseDir", u"");
    }
    EndProgram();
  }
  // Taken only now: the scan handles no events, so a command sent during it would
  // wait unanswered, and before there is anything to play there is nothing to control.
  platform::StartMediaControls(MainWindow);
  PickForever();
}

bool FolderCanBeListed(const std::u16string& folder) {
  // As the scan takes it: one trailing separator comes off.
  std::u16string listed = folder;
  if (!listed.empty() && listed.back() == platform::PathSeparator()) listed.pop_back();
  std::vector<platform::FolderEntry> entries;
  return platform::ListFolder(listed, entries);
}

std::u16string SpecialFolderPath(int folder) {
  std::u16string path = platform::SpecialFolderLocation(folder);
  if (path.empty()) return path;
  if (path.back() != platform::PathSeparator()) path.push_back(platform::PathSeparator());
  return path;
}
