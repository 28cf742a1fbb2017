// sound.h: the MCI command texts the program sends, carried out on libmpv players,
// one per alias. Aliases match without regard to case, as in MCI. Only the program's
// own commands are understood (mci_command.h); the rest of MCI's vocabulary, which the
// Windows backend hands to the system, answers MCI's "unrecognized command".
//
// A player whose file stopped coming (a share that no longer answers) cannot be
// closed: libmpv's teardown waits for a read that may never return. Players are
// therefore closed on threads of their own, and neither a close nor the program's end
// waits for one longer than a bound; one still closing then is left to the end of the
// process.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>
#include <utility>

#include "platform/emulation/mci_command.h"
#include "platform/linux/mpv_player.h"
#include "platform/linux/sound_shutdown.h"
#include "platform/linux/track_tags.h"
#include "platform/posix/native_text.h"
#include "platform/posix/report_failure.h"
#include "platform/sound.h"

namespace platform {

namespace {

using emulation::MciCommand;
using emulation::MciVerb;
using linux_backend::MpvPlayer;

// How long a close waits for its player to go, and the program's end for them all.
// A player closes in tens of milliseconds; one that takes longer is stuck on its file.
constexpr auto kCloseWait = std::chrono::seconds(1);
constexpr auto kEndWait = std::chrono::seconds(2);

std::map<std::u16string, std::unique_ptr<MpvPlayer>>& Devices() {
  static std::map<std::u16string, std::unique_ptr<MpvPlayer>> devices;
  return devices;
}

// The threads inside libmpv on the program's behalf: opens started by StartMciString
// and players being closed. Never destroyed, since a thread may outlive every other
// static object.
struct PlayerThreads {
  std::mutex mutex;
  std::condition_variable ended;
  int running = 0;  // under mutex
  int stuck = 0;    // under mutex: of them, closes already waited for in vain
};

PlayerThreads& Threads() {
  static auto* threads = new PlayerThreads;
  return *threads;
}

// One close on a thread of its own, and whether it is over.
struct Closing {
  bool done = false;   // under Threads().mutex
  bool stuck = false;  // under Threads().mutex: counted in Threads().stuck
};

// Runs `work` on a detached thread counted in Threads() until it returns; false when no
// thread could be had, and `work` has not run.
bool RunCounted(std::function<void()> work, const std::shared_ptr<Closing>& closing = nullptr) {
  PlayerThreads& threads = Threads();
  {
    std::lock_guard<std::mutex> lock(threads.mutex);
    ++threads.running;
  }
  try {
    std::thread([work = std::move(work), closing] {
      work();
      PlayerThreads& threads = Threads();
      std::lock_guard<std::mutex> lock(threads.mutex);
      --threads.running;
      if (closing) {
        closing->done = true;
        if (closing->stuck) --threads.stuck;
      }
      threads.ended.notify_all();
    }).detach();
    return true;
  } catch (const std::system_error& error) {
    posix::ReportFailure("std::thread()", error.what());
    std::lock_guard<std::mutex> lock(threads.mutex);
    --threads.running;
    return false;
  }
}

// Destroys the player on a thread of its own; null when there is none to be had, and
// the player has been destroyed here.
std::shared_ptr<Closing> StartClosing(std::unique_ptr<MpvPlayer> player) {
  auto closing = std::make_shared<Closing>();
  MpvPlayer* raw = player.get();
  if (!RunCounted([raw] { delete raw; }, closing)) return nullptr;
  player.release();
  return closing;
}

// Closes the player, waiting for it up to kCloseWait: a player that takes longer is
// left to finish on its own.
void ClosePlayer(std::unique_ptr<MpvPlayer> player) {
  if (!player) return;
  const std::shared_ptr<Closing> closing = StartClosing(std::move(player));
  if (!closing) return;
  PlayerThreads& threads = Threads();
  std::unique_lock<std::mutex> lock(threads.mutex);
  if (!threads.ended.wait_for(lock, kCloseWait, [&closing] { return closing->done; })) {
    closing->stuck = true;
    ++threads.stuck;
  }
}

int Reply(std::int64_t number, char16_t* reply, int replyLength) {
  if (reply == nullptr || replyLength <= 0) return 0;
  const std::string digits = std::to_string(number);
  if (digits.size() > static_cast<std::size_t>(replyLength)) return emulation::kMciParamOverflow;
  for (std::size_t i = 0; i < digits.size(); ++i) reply[i] = static_cast<char16_t>(digits[i]);
  reply[digits.size()] = u'\0';
  return 0;
}

int ReplyText(const std::string& text, char16_t* reply, int replyLength) {
  if (reply == nullptr || replyLength <= 0) return 0;
  if (text.size() > static_cast<std::size_t>(replyLength)) return emulation::kMciParamOverflow;
  for (std::size_t i = 0; i < text.size(); ++i) reply[i] = static_cast<char16_t>(text[i]);
  reply[text.size()] = u'\0';
  return 0;
}

// An open started on a thread of its own (StartMciString): libmpv, and the file system
// under it, can take any time to load a file, and a file on a share that stopped
// answering never loads. The thread owns the player until the main thread takes it.
struct PendingOpen {
  std::mutex mutex;
  std::condition_variable returned;
  bool done = false;                   // under mutex
  std::atomic<bool> abandoned{false};  // set under mutex: the thread closes what it opened
  int result = -1;
  std::unique_ptr<MpvPlayer> player;
};

struct Started {
  std::u16string alias;
  std::shared_ptr<PendingOpen> open;  // null for a command carried out at once
  int result = emulation::kMciUnrecognizedCommand;
};

Started& LastStarted() {
  static Started started;
  return started;
}

}  // namespace

void StartMciString(const std::u16string& text) {
  Started& started = LastStarted();
  started = Started();
  MciCommand command;
  if (emulation::ParseMciCommand(text, command) != 0 || command.verb != MciVerb::Open ||
      Devices().count(command.alias) != 0) {
    started.result = SendMciString(text, nullptr, 0);
    return;
  }
  auto pending = std::make_shared<PendingOpen>();
  started.alias = command.alias;
  started.open = pending;
  const bool running = RunCounted([pending, path = native::ToNative(command.path)] {
    std::unique_ptr<MpvPlayer> player;
    const int result = MpvPlayer::Open(path, player, &pending->abandoned);
    std::unique_lock<std::mutex> lock(pending->mutex);
    pending->done = true;
    pending->result = result;
    pending->returned.notify_all();
    if (!pending->abandoned) {
      pending->player = std::move(player);
      return;
    }
    // Given up: closed here, where waiting for a player that still reads harms nobody.
    lock.unlock();
    player.reset();
  });
  if (!running) {
    started.open.reset();
    started.result = emulation::kMciCannotLoadDriver;
  }
}

int StartedMciResult(int waitMilliseconds) {
  Started& started = LastStarted();
  if (!started.open) return started.result;
  // Held here so that the lock below ends before the last owner lets go of it.
  const std::shared_ptr<PendingOpen> pending = started.open;
  std::unique_lock<std::mutex> lock(pending->mutex);
  if (!pending->returned.wait_for(lock, std::chrono::milliseconds(std::max(waitMilliseconds, 0)),
                                  [&pending] { return pending->done; }))
    return -1;
  if (pending->result == 0) {
    if (Devices().count(started.alias) != 0) {
      started.result = emulation::kMciDuplicateAlias;
    } else {
      Devices()[started.alias] = std::move(pending->player);
      started.result = 0;
    }
  } else {
    started.result = pending->result;
  }
  started.open.reset();
  return started.result;
}

void AbandonStartedMci() {
  Started& started = LastStarted();
  std::unique_ptr<MpvPlayer> opened;  // one that came in after all, as the open was given up
  if (started.open) {
    std::lock_guard<std::mutex> lock(started.open->mutex);
    started.open->abandoned = true;
    opened = std::move(started.open->player);
  }
  started = Started();
  ClosePlayer(std::move(opened));
}

int SendMciString(const std::u16string& text, char16_t* reply, int replyLength) {
  MciCommand command;
  if (const int error = emulation::ParseMciCommand(text, command); error != 0) return error;

  if (command.verb == MciVerb::Open) {
    if (Devices().count(command.alias) != 0) return emulation::kMciDuplicateAlias;
    std::unique_ptr<MpvPlayer> player;
    if (const int error = MpvPlayer::Open(native::ToNative(command.path), player); error != 0)
      return error;
    Devices()[command.alias] = std::move(player);
    return 0;
  }

  const auto found = Devices().find(command.alias);
  if (found == Devices().end()) return emulation::kMciInvalidDeviceName;
  MpvPlayer& player = *found->second;
  switch (command.verb) {
    case MciVerb::Play:
    case MciVerb::Resume:
      return player.Play();
    case MciVerb::Pause:
    case MciVerb::Stop:
      return player.Pause();
    case MciVerb::Close: {
      std::unique_ptr<MpvPlayer> closed = std::move(found->second);
      Devices().erase(found);
      ClosePlayer(std::move(closed));
      return 0;
    }
    case MciVerb::Seek:
      return player.Seek(command.target);
    case MciVerb::StatusLength:
      return Reply(player.LengthMilliseconds(), reply, replyLength);
    case MciVerb::StatusPosition:
      return Reply(player.PositionMilliseconds(), reply, replyLength);
    case MciVerb::StatusMode:
      return ReplyText(player.Mode(), reply, replyLength);
    case MciVerb::Open:
      break;
  }
  return emulation::kMciUnrecognizedCommand;
}

namespace linux_backend {

bool CloseAllSoundDevices() {
  AbandonStartedMci();
  // All at once, each on its thread, so that the bound holds for them together.
  for (auto& [alias, player] : Devices()) StartClosing(std::move(player));
  Devices().clear();
  PlayerThreads& threads = Threads();
  std::unique_lock<std::mutex> lock(threads.mutex);
  // Closes waited for in vain before are not waited for again.
  return threads.ended.wait_for(lock, kEndWait, [&threads] {
    return threads.running == threads.stuck;
  }) && threads.running == 0;
}

TrackTags OpenTrackTags(const std::u16string& path) {
  const std::string file = native::ToNative(path);
  for (const auto& [alias, player] : Devices()) {
    if (player->Path() != file) continue;
    return TrackTags{player->Tag("title"), player->Tag("artist"), player->Tag("album")};
  }
  return {};
}

}  // namespace linux_backend

}  // namespace platform
