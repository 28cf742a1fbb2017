// One open MCI device: a libmpv player on one file. No video, no window, no terminal,
// none of mpv's own configuration files or scripts. Sound goes to PulseAudio
// (which PipeWire desktops serve too) or ALSA, whichever works first, and to mpv's
// null output (which keeps real time) when none does, so a track plays on a machine
// without any audio device too. Falling back to the null output, at the start of a
// track or when the sound server goes away under a playing one, leaves one failure
// line with libmpv's reasons; the next loss after a track that had a real output
// again leaves the next.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

struct mpv_handle;
struct mpv_event;

namespace platform::linux_backend {

class MpvPlayer {
 public:
  // Loads the file, paused at its start, and answers 0 only once it has an audio stream
  // whose decoding has begun; 275 for a missing file, 277 for one that cannot be played
  // (empty, cut short, not audio), 266 when libmpv cannot start. Waits a bounded time,
  // and no longer once `abandoned` turns true: it then answers 277 and reports nothing
  // more, as whoever started it has said all there is to say.
  static int Open(const std::string& path, std::unique_ptr<MpvPlayer>& player,
                  const std::atomic<bool>* abandoned = nullptr);

  ~MpvPlayer();
  MpvPlayer(const MpvPlayer&) = delete;
  MpvPlayer& operator=(const MpvPlayer&) = delete;

  int Play();   // plays on from the current position
  int Pause();  // holds the position (stop does the same, as MCI's stop keeps it)
  int Seek(std::int64_t milliseconds);  // moves there and leaves the track held
  std::int64_t LengthMilliseconds();
  // At the end of the data the position is the length, or where the data ended when that
  // is well short of the length the file's header gave.
  std::int64_t PositionMilliseconds();
  // MCI's mode: "paused" while held (MCI would say "stopped" after a stop; the program
  // never asks then), "stopped" once the data has run out and the position has been
  // answered there, else "playing".
  const char* Mode();
  // The path it was opened with, and a tag of the file ("title", "artist", "album",
  // matched without regard to case) as libmpv read it; "" when the file has none.
  const std::string& Path() const { return path_; }
  std::string Tag(const std::string& key);

 private:
  MpvPlayer(mpv_handle* handle, const std::string& path) : handle_(handle), path_(path) {}
  void DrainEvents();
  bool WaitForRestart(int timeoutMilliseconds);
  bool Ended();                    // libmpv has played out the data, or most of it
  std::int64_t EndMilliseconds();  // the position at the end of the data
  // What every event is looked at for, whoever takes it: the sound output's changes.
  void Watch(const mpv_event& event);

  mpv_handle* handle_;
  std::string path_;
  // Set only while Open runs: an abandoned open reports nothing.
  const std::atomic<bool>* abandoned_ = nullptr;
  // libmpv's complaints about its audio outputs since the output last worked, and
  // whether it fell back to the null output since the events were last drained.
  std::string outputErrors_;
  bool lossToReport_ = false;
  // While held (after pause, stop or seek, until play) the position to report: libmpv's
  // own creeps on for a moment after a pause and, after a seek, lags by what its audio
  // output has buffered. -1 while playing.
  std::int64_t heldTarget_ = -1;
  // The position answered last.
  std::int64_t reported_ = -1;
};

}  // namespace platform::linux_backend
