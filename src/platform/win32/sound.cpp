// sound.h over the MCI string interface: every command goes to the system as it is
// written, so the whole MCI vocabulary is there (the Linux backend knows the program's
// commands only). No callback window and no notification: the play loop polls the
// device's position instead.
//
// Each open runs on a thread of its own, which then carries out every later command of
// its device while the caller waits for the answer; a broken file, a hung decoder or a
// share that stopped answering can keep an open from returning for good, and the
// caller must be free to give it up. The thread is needed because a device belongs to
// the thread that opened it. Microsoft's documentation ("mciSendString function",
// "mciGetDeviceID function", "Opening a Device") promises nothing about using a device
// from another thread, and "mciGetCreatorTask function" shows MCI keeping, for each
// device, the task that opened it. Wine 8 answers MCIERR_INVALID_DEVICE_NAME (263) to
// play, status and close from any other thread, even while the opening thread lives.
// Only the opening thread's commands work everywhere.
//
// Aliases, on the other hand, are kept for the whole process under Wine 8, from the
// moment an open begins: while an open hangs with alias MP3_1, an open of MP3_1 on any
// other thread answers MCIERR_DUPLICATE_ALIAS (289). So MCI knows each device by an
// alias of its own (the caller's alias and the open's number, "MP3_1_7"), and the
// caller's alias names whichever of its devices opened last: a command to MP3_1 goes to
// that device's thread with its own alias put in. An open that is given up never takes
// the caller's alias, so MP3_1 is free again at once. Commands to "all", or to a name
// no open here gave, go to MCI from the calling thread as written.
//
// A command waits for its answer kCommandDeadlineMilliseconds at most. A device that
// does not answer by then (a decoder stuck in play or status, a share that stopped
// answering mid-track) is marked hung: its later commands fail at once, and its close
// only gives it up, so the thread is left inside its call. Each command's reply goes to
// a buffer of the device's own, copied out once answered, so a call that returns after
// its caller stopped waiting writes into nothing the caller still uses.
//
// Failures are reported from the calling thread, so that LastFailureText is the
// caller's, in the failure line of the command as the caller wrote it.
#include "platform/sound.h"

#include <windows.h>
#include <mmsystem.h>
#include <objbase.h>

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "report_failure.h"
#include "sound_shutdown.h"
#include "wide_text.h"

namespace platform {

namespace {

using win32_backend::FromWide;
using win32_backend::Wide;

// How long a command to an open device is waited for. A healthy device answers in a
// fraction of a second (Wine's slowest seen: 4 s for closing a device of random bytes,
// which is as good as given up anyway). Well under the play loop's 10 s guard: the
// window stands still this long once for a device that went quiet, and the guard still
// ends its track, its position reading 0, at its usual time.
constexpr DWORD kCommandDeadlineMilliseconds = 3000;

// What a command to a hung device answers: MCI's own "not ready", which the callers
// take for any failure (a status reply left blank reads as 0).
constexpr MCIERROR kHungDeviceError = MCIERR_DEVICE_NOT_READY;

// One open and every later command of its device, carried out on a thread of its own.
struct Device {
  std::u16string key;          // the caller's alias, folded
  std::u16string mciAlias;     // what MCI knows the device by
  std::u16string openCommand;  // the open as MCI is given it
  HANDLE wake = nullptr;       // auto-reset: a command waits, or the device is given up
  HANDLE answered = nullptr;   // auto-reset: the open, or the command, has its answer

  std::mutex mutex;  // over everything below
  bool opened = false;
  MCIERROR openResult = 0;
  bool givenUp = false;  // what opens is closed and the thread ends
  bool hung = false;     // a command went unanswered past its deadline
  bool commandWaiting = false;
  std::u16string command;      // as MCI is given it
  std::vector<wchar_t> reply;  // empty for a command without a reply
  MCIERROR result = 0;

  ~Device() {
    if (wake) ::CloseHandle(wake);
    if (answered) ::CloseHandle(answered);
  }
};

std::map<std::u16string, std::shared_ptr<Device>>& Devices() {
  static std::map<std::u16string, std::shared_ptr<Device>> devices;
  return devices;
}

// MCI calls on device threads that have not returned (opens, commands, the closes of
// devices given up), whether anyone still waits for them or not: ExitProgram must not
// wait for them.
std::atomic<int> callsRunning{0};

// The open command started last (StartMciString), while its result is not taken.
struct Started {
  std::shared_ptr<Device> device;
  std::u16string command;  // as the caller wrote it
  int result = MCIERR_UNRECOGNIZED_COMMAND;
};

Started& LastStarted() {
  static Started started;
  return started;
}

// Set once an open has failed for want of an audio device and said so; until an open
// works again, further opens that fail for the same want say nothing.
bool audioDeviceMissing = false;

std::u16string Folded(std::u16string text) {
  if (!text.empty()) ::CharLowerBuffW(Wide(&text[0]), static_cast<DWORD>(text.size()));
  return text;
}

// A word of a command text as MCI reads it: separated by blanks, or in double quotes
// with the blanks it holds.
struct Word {
  std::size_t begin = 0;  // the quotes included
  std::size_t end = 0;
  std::u16string text;  // the quotes left out
};

// False when a quote is not closed: MCI answers such a text itself.
bool SplitWords(const std::u16string& command, std::vector<Word>& words) {
  std::size_t at = 0;
  for (;;) {
    while (at < command.size() && (command[at] == u' ' || command[at] == u'\t')) ++at;
    if (at == command.size()) return true;
    Word word;
    word.begin = at;
    if (command[at] == u'"') {
      const std::size_t close = command.find(u'"', at + 1);
      if (close == std::u16string::npos) return false;
      word.text = command.substr(at + 1, close - at - 1);
      at = close + 1;
    } else {
      while (at < command.size() && command[at] != u' ' && command[at] != u'\t') ++at;
      word.text = command.substr(word.begin, at - word.begin);
    }
    word.end = at;
    words.push_back(std::move(word));
  }
}

// An open's caller alias (or, without one, the name it opens, which MCI would then know
// it by) and the same open with the device's own alias in its place.
bool ReadOpen(const std::u16string& command, std::u16string& key, std::u16string& forMci,
              std::u16string& mciAlias) {
  static unsigned opens = 0;
  std::vector<Word> words;
  if (!SplitWords(command, words) || words.size() < 2 || Folded(words[0].text) != u"open")
    return false;
  const Word* alias = nullptr;
  for (std::size_t i = 2; i + 1 < words.size(); ++i) {
    if (Folded(words[i].text) == u"alias") alias = &words[i + 1];
  }
  const std::u16string& name = alias ? alias->text : words[1].text;
  key = Folded(name);
  // Letters, digits and underscores of the caller's name keep it recognisable in MCI's
  // traces; the number after the last underscore keeps every device's alias its own.
  mciAlias.clear();
  for (char16_t c : name) {
    if ((c >= u'0' && c <= u'9') || (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') ||
        c == u'_')
      mciAlias.push_back(c);
  }
  mciAlias += u"_" + FromWide(std::to_wstring(++opens).c_str());
  if (alias) {
    forMci = command.substr(0, alias->begin) + mciAlias + command.substr(alias->end);
  } else {
    forMci = command + u" alias " + mciAlias;
  }
  return true;
}

// The device a command is for, with the command as that device's thread sends it.
std::shared_ptr<Device> DeviceFor(const std::u16string& command, std::u16string& forMci) {
  std::vector<Word> words;
  if (!SplitWords(command, words) || words.size() < 2) return nullptr;
  const auto found = Devices().find(Folded(words[1].text));
  if (found == Devices().end()) return nullptr;
  forMci =
      command.substr(0, words[1].begin) + found->second->mciAlias + command.substr(words[1].end);
  return found->second;
}

bool IsClose(const std::u16string& command) {
  std::vector<Word> words;
  return SplitWords(command, words) && !words.empty() && Folded(words[0].text) == u"close";
}

// The device's thread waits for commands with its messages dispatched: it is a
// single-threaded apartment, and a driver may give it windows of its own.
void Serve(Device& device) {
  for (;;) {
    std::u16string command;
    wchar_t* reply = nullptr;
    UINT replyLength = 0;
    bool waiting = false;
    {
      std::lock_guard<std::mutex> lock(device.mutex);
      // A command sent is always carried out, so that callsRunning, counted up when it
      // was sent, comes down again.
      waiting = device.commandWaiting;
      if (!waiting && device.givenUp) break;
      if (waiting) {
        command = device.command;
        // Not resized while the command runs: the caller waits, or has given up on the
        // device and sends it nothing more.
        if (!device.reply.empty()) {
          reply = device.reply.data();
          replyLength = static_cast<UINT>(device.reply.size() - 1);
        }
      }
    }
    if (waiting) {
      const MCIERROR result = ::mciSendStringW(Wide(command), reply, replyLength, nullptr);
      {
        std::lock_guard<std::mutex> lock(device.mutex);
        device.result = result;
        device.commandWaiting = false;
      }
      --callsRunning;
      ::SetEvent(device.answered);
      if (result == 0 && IsClose(command)) return;
      continue;
    }
    if (::MsgWaitForMultipleObjectsEx(1, &device.wake, INFINITE, QS_ALLINPUT,
                                      MWMO_INPUTAVAILABLE) == WAIT_OBJECT_0 + 1) {
      MSG message;
      while (::PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
        ::TranslateMessage(&message);
        ::DispatchMessageW(&message);
      }
    }
  }
  ++callsRunning;
  ::mciSendStringW(Wide(u"close " + device.mciAlias), nullptr, 0, nullptr);
  --callsRunning;
}

DWORD WINAPI DeviceThread(void* parameter) {
  const std::shared_ptr<Device> device = *static_cast<std::shared_ptr<Device>*>(parameter);
  delete static_cast<std::shared_ptr<Device>*>(parameter);
  // A single-threaded apartment, as the program's window thread is, which opened the
  // devices before they had threads of their own.
  const HRESULT com = ::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  const MCIERROR result = ::mciSendStringW(Wide(device->openCommand), nullptr, 0, nullptr);
  bool givenUp = false;
  {
    std::lock_guard<std::mutex> lock(device->mutex);
    device->opened = true;
    device->openResult = result;
    givenUp = device->givenUp;
  }
  --callsRunning;
  if (!givenUp) ::SetEvent(device->answered);
  if (result == 0) Serve(*device);
  if (SUCCEEDED(com)) ::CoUninitialize();
  return 0;
}

// Starts the open on a thread of its own, or reports why it could not and returns null.
std::shared_ptr<Device> Launch(const std::u16string& key, const std::u16string& forMci,
                               const std::u16string& mciAlias) {
  auto device = std::make_shared<Device>();
  device->key = key;
  device->mciAlias = mciAlias;
  device->openCommand = forMci;
  device->wake = ::CreateEventW(nullptr, FALSE, FALSE, nullptr);
  device->answered = ::CreateEventW(nullptr, FALSE, FALSE, nullptr);
  if (!device->wake || !device->answered) {
    win32_backend::ReportFailure(u"CreateEventW", ::GetLastError());
    return nullptr;
  }
  auto* handed = new std::shared_ptr<Device>(device);
  ++callsRunning;
  HANDLE thread = ::CreateThread(nullptr, 0, DeviceThread, handed, 0, nullptr);
  if (!thread) {
    win32_backend::ReportFailure(u"CreateThread", ::GetLastError());
    --callsRunning;
    delete handed;
    return nullptr;
  }
  ::CloseHandle(thread);  // the thread is left to itself
  return device;
}

void GiveUp(Device& device) {
  {
    std::lock_guard<std::mutex> lock(device.mutex);
    device.givenUp = true;
  }
  ::SetEvent(device.wake);
}

enum class Answer { Given, TimedOut, DeviceHung };

// A command to the device's thread and its answer, with `reply` (replyLength characters
// and a terminator, or null) filled as MCI would fill it. Past the deadline the device
// is marked hung; then, and for a device already hung, `reply` is left as it was.
MCIERROR Ask(Device& device, const std::u16string& command, wchar_t* reply, UINT replyLength,
             Answer& answer) {
  answer = Answer::Given;
  {
    std::lock_guard<std::mutex> lock(device.mutex);
    if (device.hung) {
      answer = Answer::DeviceHung;
      return kHungDeviceError;
    }
    // An answer that came after its caller's wait had ended is no answer to this one.
    ::ResetEvent(device.answered);
    ++callsRunning;
    device.command = command;
    // MCI may leave the reply as it found it, and some callers rely on what they put there.
    if (reply && replyLength > 0) {
      device.reply.assign(reply, reply + replyLength);
      device.reply.push_back(L'\0');
    } else {
      device.reply.clear();
    }
    device.commandWaiting = true;
  }
  ::SetEvent(device.wake);
  const bool answered =
      ::WaitForSingleObject(device.answered, kCommandDeadlineMilliseconds) == WAIT_OBJECT_0;
  std::lock_guard<std::mutex> lock(device.mutex);
  // The answer may have come between the wait's end and the lock.
  if (!answered && device.commandWaiting) {
    device.hung = true;
    answer = Answer::TimedOut;
    return kHungDeviceError;
  }
  if (reply && replyLength > 0) std::copy(device.reply.begin(), device.reply.end() - 1, reply);
  return device.result;
}

bool IsHung(Device& device) {
  std::lock_guard<std::mutex> lock(device.mutex);
  return device.hung;
}

// The device leaves the caller's alias, and its thread ends once its call returns.
void Forget(const std::shared_ptr<Device>& device) {
  Devices().erase(device->key);
  GiveUp(*device);
}

// Whether an open failed for want of something to play on rather than for its file:
// MCI's codes for wave output and for drivers and hardware, or any failure while the
// system counts no wave output device at all (Wine then answers MCIERR_INTERNAL, as it
// does for a broken file; "waveOutGetNumDevs function": zero means that no devices are
// present or that an error occurred).
bool ForWantOfAudioDevice(MCIERROR error) {
  switch (LOWORD(error)) {
    case MCIERR_WAVE_OUTPUTSINUSE:
    case MCIERR_WAVE_SETOUTPUTINUSE:
    case MCIERR_WAVE_OUTPUTUNSPECIFIED:
    case MCIERR_WAVE_OUTPUTSUNSUITABLE:
    case MCIERR_WAVE_SETOUTPUTUNSUITABLE:
    case MCIERR_HARDWARE:
    case MCIERR_DEVICE_NOT_READY:
    case MCIERR_CANNOT_LOAD_DRIVER:
    case MCIERR_DEVICE_NOT_INSTALLED:
    case MCIERR_DRIVER:
      return true;
    default:
      return ::waveOutGetNumDevs() == 0;
  }
}

// A failed open's line. Without an audio device every track fails alike: the first
// says so, the rest are left unsaid until an open works again.
void ReportFailedOpen(const std::u16string& command, MCIERROR error) {
  if (!ForWantOfAudioDevice(error)) {
    win32_backend::ReportMciFailure(command, error);
    return;
  }
  if (audioDeviceMissing) return;
  audioDeviceMissing = true;
  win32_backend::ReportMciFailure(command, error,
                                  u"no audio device; said once until a track opens again");
}

// The answer of an open whose thread has answered: the device takes the caller's alias.
int TakeOpen(const std::shared_ptr<Device>& device, const std::u16string& command) {
  MCIERROR result = 0;
  {
    std::lock_guard<std::mutex> lock(device->mutex);
    result = device->openResult;
  }
  if (result != 0) {
    ReportFailedOpen(command, result);
    return static_cast<int>(result);
  }
  if (Devices().count(device->key) != 0) {
    // Opened meanwhile through SendMciString under the same alias: MCI's own answer.
    GiveUp(*device);
    win32_backend::ReportMciFailure(command, MCIERR_DUPLICATE_ALIAS);
    return MCIERR_DUPLICATE_ALIAS;
  }
  Devices()[device->key] = device;
  audioDeviceMissing = false;
  return 0;
}

}  // namespace

int SendMciString(const std::u16string& command, char16_t* reply, int replyLength) {
  if (!reply || replyLength < 0) {
    reply = nullptr;
    replyLength = 0;
  }
  std::u16string key;
  std::u16string forMci;
  std::u16string mciAlias;
  if (ReadOpen(command, key, forMci, mciAlias)) {
    if (Devices().count(key) != 0) {
      win32_backend::ReportMciFailure(command, MCIERR_DUPLICATE_ALIAS);
      return MCIERR_DUPLICATE_ALIAS;
    }
    const std::shared_ptr<Device> device = Launch(key, forMci, mciAlias);
    if (!device) return MCIERR_OUT_OF_MEMORY;
    ::WaitForSingleObject(device->answered, INFINITE);
    return TakeOpen(device, command);
  }
  MCIERROR error = 0;
  if (const std::shared_ptr<Device> device = DeviceFor(command, forMci)) {
    if (IsClose(command) && IsHung(*device)) {
      // Its thread is left inside the call that hung; should that ever return, the
      // thread closes the device and ends. The alias is free at once.
      Forget(device);
      return 0;
    }
    Answer answer = Answer::Given;
    error = Ask(*device, forMci, Wide(reply), static_cast<UINT>(replyLength), answer);
    // One line for the command that hung; the device's later commands fail unsaid.
    if (answer == Answer::DeviceHung) return static_cast<int>(error);
    if (answer == Answer::TimedOut) {
      win32_backend::ReportMciFailure(
          command, error,
          u"no answer within " +
              FromWide(std::to_wstring(kCommandDeadlineMilliseconds / 1000).c_str()) +
              u" s; the device is given up");
      if (IsClose(command)) Forget(device);
      return static_cast<int>(error);
    }
    if (error == 0 && IsClose(command)) Devices().erase(device->key);
  } else {
    error = ::mciSendStringW(Wide(command), Wide(reply), static_cast<UINT>(replyLength), nullptr);
  }
  if (error != 0) win32_backend::ReportMciFailure(command, error);
  return static_cast<int>(error);
}

void StartMciString(const std::u16string& command) {
  AbandonStartedMci();
  Started& started = LastStarted();
  std::u16string key;
  std::u16string forMci;
  std::u16string mciAlias;
  if (!ReadOpen(command, key, forMci, mciAlias) || Devices().count(key) != 0) {
    started.result = SendMciString(command, nullptr, 0);
    return;
  }
  started.device = Launch(key, forMci, mciAlias);
  started.command = command;
  started.result = started.device ? -1 : MCIERR_OUT_OF_MEMORY;
}

int StartedMciResult(int waitMilliseconds) {
  Started& started = LastStarted();
  if (!started.device) return started.result;
  const DWORD wait = waitMilliseconds > 0 ? static_cast<DWORD>(waitMilliseconds) : 0;
  if (::WaitForSingleObject(started.device->answered, wait) != WAIT_OBJECT_0) return -1;
  started.result = TakeOpen(started.device, started.command);
  started.device.reset();
  return started.result;
}

void AbandonStartedMci() {
  Started& started = LastStarted();
  if (started.device) GiveUp(*started.device);
  started = Started();
}

namespace win32_backend {

bool MciCallStillRunning() { return callsRunning.load() > 0; }

}  // namespace win32_backend

}  // namespace platform
