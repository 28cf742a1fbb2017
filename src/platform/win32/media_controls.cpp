// media_controls.h: the keyboard's media keys. Play/Pause, Next Track and Stop are
// taken as system-wide hot keys on the main window, so that they reach the program
// in the background and while the window is hidden in the notification area. Where
// another program holds a key, the key goes to that program; the window still takes
// the same commands as WM_APPCOMMAND while it has the focus. A key that cannot be
// taken is no failure: the program runs as before, without a word.
#include <windows.h>

#include <algorithm>

#include "toolkit_state.h"

namespace platform::win32_backend {
namespace {

// The keys and what each one asks for; each key's hot key identifier is the key itself.
struct MediaKey {
  UINT key;
  platform::MediaCommand command;
};
constexpr MediaKey kMediaKeys[] = {
    {VK_MEDIA_PLAY_PAUSE, platform::MediaCommand::PlayPause},
    {VK_MEDIA_NEXT_TRACK, platform::MediaCommand::Next},
    {VK_MEDIA_STOP, platform::MediaCommand::Pause},
};

bool HotKeyCommand(WPARAM identifier, platform::MediaCommand* command) {
  const std::vector<int>& taken = State().media.hotKeys;
  if (std::find(taken.begin(), taken.end(), static_cast<int>(identifier)) == taken.end())
    return false;
  for (const MediaKey& key : kMediaKeys) {
    if (key.key == identifier) {
      *command = key.command;
      return true;
    }
  }
  return false;
}

bool AppCommand(int appCommand, platform::MediaCommand* command) {
  switch (appCommand) {
    case APPCOMMAND_MEDIA_PLAY_PAUSE:
      *command = platform::MediaCommand::PlayPause;
      return true;
    case APPCOMMAND_MEDIA_PLAY:
      *command = platform::MediaCommand::Play;
      return true;
    case APPCOMMAND_MEDIA_PAUSE:
    case APPCOMMAND_MEDIA_STOP:
      *command = platform::MediaCommand::Pause;
      return true;
    case APPCOMMAND_MEDIA_NEXTTRACK:
      *command = platform::MediaCommand::Next;
      return true;
    default:
      return false;
  }
}

}  // namespace

bool HandleMediaMessage(HWND handle, UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) {
  if (handle == nullptr || handle != State().media.window) return false;
  platform::MediaCommand command = platform::MediaCommand::PlayPause;
  if (message == WM_HOTKEY) {
    if (!HotKeyCommand(wParam, &command)) return false;
    *result = 0;
  } else if (message == WM_APPCOMMAND) {
    // A command this program has no use for goes on to DefWindowProc and the shell.
    if (!AppCommand(GET_APPCOMMAND_LPARAM(lParam), &command)) return false;
    *result = TRUE;
  } else {
    return false;
  }
  QueueMediaEvent(command);
  return true;
}

}  // namespace platform::win32_backend

namespace platform {

void StartMediaControls(int window) {
  const win32_backend::Window* found = win32_backend::FindNumberedWindow(window);
  if (!found) return;
  StopMediaControls();
  win32_backend::MediaControls& media = win32_backend::State().media;
  media.window = found->handle;
  for (const win32_backend::MediaKey& key : win32_backend::kMediaKeys) {
    // Fails when another program holds the key: then only WM_APPCOMMAND brings it.
    if (::RegisterHotKey(media.window, static_cast<int>(key.key), 0, key.key))
      media.hotKeys.push_back(static_cast<int>(key.key));
  }
}

void ReportNowPlaying(const std::u16string& path, double length, bool paused) {
  win32_backend::MediaControls& media = win32_backend::State().media;
  media.path = path;
  media.length = path.empty() ? 0.0 : length;
  media.paused = !path.empty() && paused;
  if (path.empty()) media.position = 0.0;
}

void ReportPosition(double position) { win32_backend::State().media.position = position; }

void ReportSeeked(double position) { win32_backend::State().media.position = position; }

void StopMediaControls() {
  win32_backend::MediaControls& media = win32_backend::State().media;
  for (int identifier : media.hotKeys) ::UnregisterHotKey(media.window, identifier);
  media = win32_backend::MediaControls{};
}

}  // namespace platform
