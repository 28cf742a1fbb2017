// The Linux program with a trace around three seams, for the figures an outside
// observer cannot see: where the time to the first sound goes, and the pace and the
// cost of the play loop's idle passes. The program itself is the same core on the
// same backend; the linker routes the core's calls to ScanFolder, RepaintWindow,
// StartMciString and StartedMciResult (the open), SendMciString (every other command)
// and SleepMilliseconds through the wrappers below (--wrap), which note
// the time and pass every call on unchanged. The scan runs on a thread of its own
// beside the toolkit's start; the main thread notes nothing meanwhile.
//
// Usage: bench_play TRACE_FILE LAUNCHED_NS first|track
//   LAUNCHED_NS  CLOCK_MONOTONIC of the launch, in nanoseconds, as the harness saw it
//   first        ends right after the first track has started to play
//   track        ends once the first track has been played and closed
// The trace file receives JSON: the marks in milliseconds since the launch, and
// every idle pass that ran while the track was open.
#include <sys/resource.h>
#include <time.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "app/startup.h"

namespace {

std::string TracePath;
std::int64_t Launched = 0;
bool EndAfterFirstPlay = false;

struct Mark {
  const char* name;
  std::int64_t at;
};

// One idle pass: the main thread's CPU time and the clock when its sleep began
// and when it ended.
struct Pass {
  std::int64_t sleepStart, sleepEnd, cpuAtSleep, cpuAfterSleep;
};

std::vector<Mark> Marks;
std::vector<Pass> Passes;
bool TrackOpen = false;

std::int64_t Now(clockid_t clock) {
  timespec t{};
  clock_gettime(clock, &t);
  return static_cast<std::int64_t>(t.tv_sec) * 1000000000 + t.tv_nsec;
}

void Note(const char* name) { Marks.push_back({name, Now(CLOCK_MONOTONIC)}); }

bool StartsWith(const std::u16string& text, const char* prefix) {
  for (std::size_t i = 0; prefix[i] != '\0'; ++i) {
    if (i >= text.size() || text[i] != static_cast<char16_t>(prefix[i])) return false;
  }
  return true;
}

[[noreturn]] void WriteTraceAndEnd() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  double cpu = usage.ru_utime.tv_sec + usage.ru_stime.tv_sec +
               (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
  std::FILE* out = std::fopen(TracePath.c_str(), "w");
  if (out == nullptr) std::_Exit(3);
  std::fprintf(out, "{\"process_cpu_seconds\": %.6f,\n \"marks\": {", cpu);
  for (std::size_t i = 0; i < Marks.size(); ++i) {
    std::fprintf(out, "%s\"%s\": %.3f", i == 0 ? "" : ", ", Marks[i].name,
                 (Marks[i].at - Launched) / 1e6);
  }
  std::fprintf(out, "},\n \"passes\": [");
  for (std::size_t i = 0; i < Passes.size(); ++i) {
    const Pass& p = Passes[i];
    std::fprintf(out, "%s\n  [%.3f, %.3f, %.1f, %.1f]", i == 0 ? "" : ",",
                 (p.sleepStart - Launched) / 1e6, (p.sleepEnd - Launched) / 1e6, p.cpuAtSleep / 1e3,
                 p.cpuAfterSleep / 1e3);
  }
  std::fprintf(out, "]}\n");
  std::fclose(out);
  // The process ends here, as a killed program would: nothing is torn down.
  std::_Exit(0);
}

}  // namespace

extern "C" {

int __real__Z10ScanFolderRKNSt7__cxx1112basic_stringIDsSt11char_traitsIDsESaIDsEEEi(
    const std::u16string& folder, int listing);
int __wrap__Z10ScanFolderRKNSt7__cxx1112basic_stringIDsSt11char_traitsIDsESaIDsEEEi(
    const std::u16string& folder, int listing) {
  Note("scan_start");
  int result = __real__Z10ScanFolderRKNSt7__cxx1112basic_stringIDsSt11char_traitsIDsESaIDsEEEi(
      folder, listing);
  Note("scan_end");
  return result;
}

int __real__Z13RepaintWindowi(int window);
int __wrap__Z13RepaintWindowi(int window) {
  static bool drawn = false;
  int result = __real__Z13RepaintWindowi(window);
  if (!drawn) Note("window_drawn");  // the first, start-up's, on the main thread
  drawn = true;
  return result;
}

// The open is started, then looked at until it returns.
bool OpenPending = false;
void __real__ZN8platform14StartMciStringERKNSt7__cxx1112basic_stringIDsSt11char_traitsIDsESaIDsEEE(
    const std::u16string& command);
void __wrap__ZN8platform14StartMciStringERKNSt7__cxx1112basic_stringIDsSt11char_traitsIDsESaIDsEEE(
    const std::u16string& command) {
  OpenPending = StartsWith(command, "OPEN ") && !TrackOpen;
  if (OpenPending) Note("open_start");
  __real__ZN8platform14StartMciStringERKNSt7__cxx1112basic_stringIDsSt11char_traitsIDsESaIDsEEE(
      command);
}

int __real__ZN8platform16StartedMciResultEi(int waitMilliseconds);
int __wrap__ZN8platform16StartedMciResultEi(int waitMilliseconds) {
  const int result = __real__ZN8platform16StartedMciResultEi(waitMilliseconds);
  if (OpenPending && result >= 0) {
    Note(result == 0 ? "open_end" : "open_failed");
    TrackOpen = result == 0;
    OpenPending = false;
  }
  return result;
}

int __real__ZN8platform13SendMciStringERKNSt7__cxx1112basic_stringIDsSt11char_traitsIDsESaIDsEEEPDsi(
    const std::u16string& command, char16_t* reply, int replyLength);
int __wrap__ZN8platform13SendMciStringERKNSt7__cxx1112basic_stringIDsSt11char_traitsIDsESaIDsEEEPDsi(
    const std::u16string& command, char16_t* reply, int replyLength) {
  bool play = StartsWith(command, "play ");
  bool close = StartsWith(command, "close ");
  int result =
      __real__ZN8platform13SendMciStringERKNSt7__cxx1112basic_stringIDsSt11char_traitsIDsESaIDsEEEPDsi(
          command, reply, replyLength);
  if (play && TrackOpen) {
    Note("playing");
    if (EndAfterFirstPlay) WriteTraceAndEnd();
  }
  if (close && TrackOpen) {
    Note("closed");
    WriteTraceAndEnd();
  }
  return result;
}

void __real__ZN8platform17SleepMillisecondsEi(int milliseconds);
void __wrap__ZN8platform17SleepMillisecondsEi(int milliseconds) {
  if (!TrackOpen) {
    __real__ZN8platform17SleepMillisecondsEi(milliseconds);
    return;
  }
  Pass pass{};
  pass.cpuAtSleep = Now(CLOCK_THREAD_CPUTIME_ID);
  pass.sleepStart = Now(CLOCK_MONOTONIC);
  __real__ZN8platform17SleepMillisecondsEi(milliseconds);
  pass.sleepEnd = Now(CLOCK_MONOTONIC);
  pass.cpuAfterSleep = Now(CLOCK_THREAD_CPUTIME_ID);
  Passes.push_back(pass);
}

}  // extern "C"

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: %s TRACE_FILE LAUNCHED_NS first|track\n", argv[0]);
    return 2;
  }
  TracePath = argv[1];
  Launched = std::strtoll(argv[2], nullptr, 10);
  EndAfterFirstPlay = std::string(argv[3]) == "first";
  Passes.reserve(4096);
  Note("main");
  StartProgram();
}
