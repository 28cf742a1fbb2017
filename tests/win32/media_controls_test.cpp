// The media keys on a real (virtual) display: WM_APPCOMMAND on the main window and
// its gadgets, the hot keys taken system-wide and keys sent through SendInput while
// the window is hidden, and a hot key that another holder keeps.
#include <windows.h>

#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <thread>
#include <vector>

#include "platform/media_controls.h"
#include "platform/toolkit.h"
#include "send_input.h"

namespace {

using platform::MediaCommand;

constexpr int kMain = 0;
constexpr int kSkipButton = 2;

struct Media {
  MediaCommand command;
  bool operator==(const Media& other) const { return command == other.command; }
};

std::ostream& operator<<(std::ostream& out, const Media& media) {
  return out << "MediaEvent " << static_cast<int>(media.command);
}

// Polls until nothing is pending and returns the media events met on the way, failing
// on any other toolkit event.
std::vector<Media> Drain() {
  std::vector<Media> events;
  for (int code = platform::PollEvent(), guard = 0; code != 0 && guard < 10000;
       code = platform::PollEvent(), ++guard) {
    if (code == platform::MediaEvent) {
      events.push_back(Media{platform::EventMediaCommand()});
      EXPECT_EQ(platform::EventMediaPosition(), 0.0) << "only SeekTo carries a position";
    }
    EXPECT_NE(code, platform::GadgetEvent);
    EXPECT_NE(code, platform::TrayEvent);
  }
  return events;
}

// The first media event to come within `ms`, with a failure naming `what` otherwise.
bool WaitForMedia(const char* what, int ms, Media* media) {
  const ULONGLONG end = ::GetTickCount64() + static_cast<ULONGLONG>(ms);
  while (::GetTickCount64() < end) {
    const int code = platform::PollEvent();
    if (code == platform::MediaEvent) {
      *media = Media{platform::EventMediaCommand()};
      return true;
    }
    if (code == 0) ::Sleep(10);
  }
  ADD_FAILURE() << "waited " << ms << " ms for the media event of " << what;
  return false;
}

LPARAM AppCommandParameter(int command) {
  return MAKELPARAM(0, static_cast<WORD>(command) | FAPPCOMMAND_KEY);
}

// True when a window of nobody, on a thread of its own, can take `key` now, which it
// gives back at once: the key is held by no one.
bool KeyIsFree(UINT key) {
  bool free = false;
  std::thread other([&] {
    free = ::RegisterHotKey(nullptr, 1, 0, key) != FALSE;
    if (free) ::UnregisterHotKey(nullptr, 1);
  });
  other.join();
  return free;
}

class MediaControlsTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { ASSERT_TRUE(platform::InitToolkit()); }
  static void TearDownTestSuite() { platform::ShutdownToolkit(); }

  void SetUp() override {
    ASSERT_TRUE(platform::OpenWindow(kMain, u"Media test", 385, 90, platform::WindowFrame::Main));
    platform::CreatePushButton(kMain, kSkipButton, {165, 48, 55, 20}, u"Skip");
    main_ = ::FindWindowW(L"ShuffloWindow", L"Media test");
    ASSERT_NE(main_, nullptr);
    Drain();
  }
  void TearDown() override {
    platform::StopMediaControls();
    platform::CloseNumberedWindow(kMain);
    Drain();
  }

  HWND main_ = nullptr;
};

TEST_F(MediaControlsTest, AppCommandsOfTheMainWindowAndItsGadgetsBecomeMediaEvents) {
  struct Row {
    int appCommand;
    bool taken;
    MediaCommand command;
  } rows[] = {
      {APPCOMMAND_MEDIA_PLAY_PAUSE, true, MediaCommand::PlayPause},
      {APPCOMMAND_MEDIA_PLAY, true, MediaCommand::Play},
      {APPCOMMAND_MEDIA_PAUSE, true, MediaCommand::Pause},
      {APPCOMMAND_MEDIA_STOP, true, MediaCommand::Pause},
      {APPCOMMAND_MEDIA_NEXTTRACK, true, MediaCommand::Next},
      {APPCOMMAND_MEDIA_PREVIOUSTRACK, false, {}},
      {APPCOMMAND_VOLUME_UP, false, {}},
      {APPCOMMAND_BROWSER_BACKWARD, false, {}},
  };

  for (const Row& row : rows) {
    ::SendMessageW(main_, WM_APPCOMMAND, reinterpret_cast<WPARAM>(main_),
                   AppCommandParameter(row.appCommand));
    EXPECT_TRUE(Drain().empty()) << "before the start, command " << row.appCommand;
  }

  platform::StartMediaControls(kMain);
  for (const Row& row : rows) {
    const LRESULT answer = ::SendMessageW(main_, WM_APPCOMMAND, reinterpret_cast<WPARAM>(main_),
                                          AppCommandParameter(row.appCommand));
    if (row.taken) {
      EXPECT_EQ(answer, TRUE) << "command " << row.appCommand << " is answered as handled";
      EXPECT_EQ(Drain(), std::vector<Media>{{row.command}}) << "command " << row.appCommand;
    } else {
      EXPECT_TRUE(Drain().empty()) << "command " << row.appCommand;
    }
  }

  // A key pressed while a gadget has the focus reaches the gadget first, whose
  // default handling hands the command on to the window.
  HWND skip = ::GetDlgItem(main_, kSkipButton);
  ::PostMessageW(skip, WM_APPCOMMAND, reinterpret_cast<WPARAM>(skip),
                 AppCommandParameter(APPCOMMAND_MEDIA_NEXTTRACK));
  EXPECT_EQ(Drain(), std::vector<Media>{{MediaCommand::Next}}) << "from the Skip button";

  // One command still pending is queued once; a different one in between keeps both.
  for (int command :
       {APPCOMMAND_MEDIA_PLAY_PAUSE, APPCOMMAND_MEDIA_PLAY_PAUSE, APPCOMMAND_MEDIA_NEXTTRACK,
        APPCOMMAND_MEDIA_PLAY_PAUSE, APPCOMMAND_MEDIA_PAUSE, APPCOMMAND_MEDIA_STOP})
    ::PostMessageW(main_, WM_APPCOMMAND, reinterpret_cast<WPARAM>(main_),
                   AppCommandParameter(command));
  // The posted messages are all dispatched before the first event is handed out.
  for (MSG message; ::PeekMessageW(&message, main_, 0, 0, PM_REMOVE);) ::DispatchMessageW(&message);
  const std::vector<Media> expected = {{MediaCommand::PlayPause},
                                       {MediaCommand::Next},
                                       {MediaCommand::PlayPause},
                                       {MediaCommand::Pause}};
  EXPECT_EQ(Drain(), expected);

  platform::StopMediaControls();
  ::SendMessageW(main_, WM_APPCOMMAND, reinterpret_cast<WPARAM>(main_),
                 AppCommandParameter(APPCOMMAND_MEDIA_PLAY_PAUSE));
  EXPECT_TRUE(Drain().empty()) << "after the stop";
}

TEST_F(MediaControlsTest, TheKeysAreHeldSystemWideAndReachTheHiddenWindow) {
  const UINT keys[] = {VK_MEDIA_PLAY_PAUSE, VK_MEDIA_NEXT_TRACK, VK_MEDIA_STOP};
  for (UINT key : keys) ASSERT_TRUE(KeyIsFree(key)) << "key " << key << " before the start";
  platform::StartMediaControls(kMain);
  for (UINT key : keys) EXPECT_FALSE(KeyIsFree(key)) << "key " << key << " is held";

  // Hidden as in the notification area, and not the foreground window.
  ::ShowWindow(main_, SW_MINIMIZE);
  platform::HideNumberedWindow(kMain);
  Drain();
  ASSERT_FALSE(::IsWindowVisible(main_));
  struct Row {
    WORD key;
    MediaCommand command;
  } rows[] = {{VK_MEDIA_PLAY_PAUSE, MediaCommand::PlayPause},
              {VK_MEDIA_NEXT_TRACK, MediaCommand::Next},
              {VK_MEDIA_STOP, MediaCommand::Pause}};
  for (const Row& row : rows) {
    PressKey(row.key);
    Media media{};
    if (WaitForMedia("a key sent to the hidden window", 5000, &media)) {
      EXPECT_EQ(media, Media{row.command}) << "key " << row.key;
    }
    EXPECT_TRUE(Drain().empty()) << "key " << row.key << " is one command";
  }

  // Closing the window gives the keys back, as stopping does.
  platform::CloseNumberedWindow(kMain);
  for (UINT key : keys) EXPECT_TRUE(KeyIsFree(key)) << "key " << key << " after the close";
}

TEST_F(MediaControlsTest, AKeyHeldByAnotherLeavesTheStartSilentAndTheOthersWorking) {
  // Another holder takes Play/Pause first, on a thread of its own that keeps it until
  // told to let go.
  HANDLE holding = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
  HANDLE release = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
  bool held = false;
  std::thread other([&] {
    held = ::RegisterHotKey(nullptr, 7, 0, VK_MEDIA_PLAY_PAUSE) != FALSE;
    ::SetEvent(holding);
    ::WaitForSingleObject(release, INFINITE);
    if (held) ::UnregisterHotKey(nullptr, 7);
  });
  ::WaitForSingleObject(holding, INFINITE);

  if (held) {
    // A failure would be a line through OutputDebugStringW or a box; a box would
    // stop the test right here.
    platform::StartMediaControls(kMain);
    EXPECT_FALSE(KeyIsFree(VK_MEDIA_NEXT_TRACK)) << "the free keys are taken all the same";
    EXPECT_FALSE(KeyIsFree(VK_MEDIA_STOP));

    EXPECT_EQ(::SendMessageW(main_, WM_APPCOMMAND, reinterpret_cast<WPARAM>(main_),
                             AppCommandParameter(APPCOMMAND_MEDIA_PLAY_PAUSE)),
              TRUE);
    EXPECT_EQ(Drain(), std::vector<Media>{{MediaCommand::PlayPause}})
        << "play/pause still comes as an application command";

    // Stopping gives back its own keys and leaves the other holder's alone.
    platform::StopMediaControls();
    EXPECT_TRUE(KeyIsFree(VK_MEDIA_NEXT_TRACK));
    EXPECT_FALSE(KeyIsFree(VK_MEDIA_PLAY_PAUSE)) << "still the other holder's";
  }
  ::SetEvent(release);
  other.join();
  ::CloseHandle(holding);
  ::CloseHandle(release);
  ASSERT_TRUE(held) << "the other holder could not take the key";
}

}  // namespace
