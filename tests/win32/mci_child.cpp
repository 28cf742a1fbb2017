// The program the MCI test runs where an open or a command must hang, under the test as
// its debugger: a hung call keeps its thread, and under Wine the process that holds one
// cannot end without a crash of Wine's own (which the test process must not show as its
// exit status), so it is left to a process of its own.
//   mci_child <file that hangs> <good file> <end>
// starts an open of the file that hangs under alias MP3_1, and then, by <end>:
//   return               gives it up, opens, plays and closes the good file under MP3_1,
//                        and returns from main
//   exit                 the same, then ends through ExitProgram(0)
//   exit-while-opening   ends through ExitProgram(0) while the open still runs
// With a WAV file as the file that hangs, it opens it as a waveaudio device under MP3_1
// and sends "play MP3_1 wait", which holds the device's thread until the file's end,
// and then, by <end>:
//   held-return          asks the position and closes the alias, opens, plays and
//                        closes the good file under MP3_1, and returns from main; each
//                        command's answer and how long it took is said
//   exit-while-held      ends through ExitProgram(0) once the play has answered
// Each step writes a "child: " line; the exit code is 0, or the number of the step that
// failed.
#include <windows.h>
#include <shellapi.h>

#include <algorithm>
#include <string>

#include "platform/sound.h"
#include "platform/toolkit.h"
#include "test_support.h"

namespace {

void Say(const std::wstring& text) { ::OutputDebugStringW((L"child: " + text + L"\n").c_str()); }

std::u16string OpenCommand(const std::u16string& file) {
  return u"OPEN \"" + file + u"\" Type MPEGVIDEO ALIAS MP3_1";
}

// The open's result, waited for 50 ms at a time as the playback channel does, or -1
// after `ms`.
int StartedResult(ULONGLONG ms) {
  const ULONGLONG start = ::GetTickCount64();
  int result = -1;
  while ((result = platform::StartedMciResult(50)) < 0 && ::GetTickCount64() - start < ms) {
  }
  return result;
}

std::u16string Mode() {
  char16_t reply[261] = {};
  platform::SendMciString(u"status MP3_1 mode", reply, 260);
  return reply;
}

int OpenTheGoodFile(const std::u16string& good) {
  const ULONGLONG start = ::GetTickCount64();
  platform::StartMciString(OpenCommand(good));
  const int result = StartedResult(20000);
  if (result != 0) {
    Say(L"the good file's open answered " + std::to_wstring(result));
    return 3;
  }
  Say(L"the good file opened under MP3_1 in " + std::to_wstring(::GetTickCount64() - start) +
      L" ms");
  if (platform::SendMciString(u"play MP3_1", nullptr, 0) != 0) return 4;
  const ULONGLONG playing = ::GetTickCount64();
  while (Mode() != u"playing" && ::GetTickCount64() - playing < 5000) ::Sleep(20);
  if (Mode() != u"playing") {
    Say(L"mode " + W(Mode()) + L" after play");
    return 5;
  }
  if (platform::SendMciString(u"close MP3_1", nullptr, 0) != 0) return 6;
  return 0;
}

// "<what> answered <code> after <ms> ms".
int Timed(const wchar_t* what, const std::u16string& command, char16_t* reply = nullptr,
          int replyLength = 0) {
  const ULONGLONG start = ::GetTickCount64();
  const int result = platform::SendMciString(command, reply, replyLength);
  Say(std::wstring(what) + L" answered " + std::to_wstring(result) + L" after " +
      std::to_wstring(::GetTickCount64() - start) + L" ms");
  return result;
}

int HoldACommand(const std::u16string& wav, const std::u16string& good, const std::wstring& end) {
  platform::StartMciString(u"OPEN \"" + wav + u"\" Type waveaudio ALIAS MP3_1");
  if (const int result = StartedResult(10000); result != 0) {
    Say(L"the WAV's open answered " + std::to_wstring(result));
    return 1;
  }
  Timed(L"play wait", u"play MP3_1 wait");
  if (end == L"exit-while-held") {
    Say(L"done");
    platform::ExitProgram(0);
  }
  char16_t reply[261];
  std::fill(reply, reply + 260, u' ');
  reply[260] = u'\0';
  Timed(L"status", u"status MP3_1 position", reply, 260);
  const std::u16string text(reply);
  Say(L"the reply holds " + std::wstring(text.find_first_not_of(u' ') == std::u16string::npos
                                             ? L"blanks only"
                                             : L"\"" + W(text) + L"\""));
  Timed(L"close", u"close MP3_1");
  if (const int failed = OpenTheGoodFile(good); failed != 0) return failed;
  Say(L"done");
  return end == L"held-return" ? 0 : 101;
}

}  // namespace

int main() {
  int count = 0;
  wchar_t** arguments = ::CommandLineToArgvW(::GetCommandLineW(), &count);
  if (!arguments || count != 4) return 100;
  const std::u16string hangs = U16(arguments[1]);
  const std::u16string good = U16(arguments[2]);
  const std::wstring end = arguments[3];
  ::LocalFree(arguments);
  if (end.rfind(L"held", 0) == 0 || end == L"exit-while-held")
    return HoldACommand(hangs, good, end);

  platform::StartMciString(OpenCommand(hangs));
  if (StartedResult(2000) >= 0) {
    Say(L"the open of the file that hangs answered");
    return 1;
  }
  Say(L"the open still runs after 2000 ms");
  if (end == L"exit-while-opening") {
    Say(L"done");
    platform::ExitProgram(0);
  }
  platform::AbandonStartedMci();
  if (const int failed = OpenTheGoodFile(good); failed != 0) return failed;
  Say(L"done");
  if (end == L"exit") platform::ExitProgram(0);
  return end == L"return" ? 0 : 101;
}
