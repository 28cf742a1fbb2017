// The program the failure report test runs under its debugger: it makes the platform
// calls named on its command line and exits with what they answered, so the test sees
// the debug output of a process of its own, as a debugger or a viewer would.
//   failure_child listing <folder>   ListFolder; exit 0 when it listed the folder
//   failure_child profile <file>     WriteProfileText; exit 0 when it wrote
//   failure_child mci <file>         OPEN of the file; exit with the MCI error code
//   failure_child ok <fixtures>      calls that succeed or find nothing as the seam
//                                    allows; exit 0, or the number of the step that failed
//   failure_child opens <file>       three opens of the file as the playback channel makes
//                                    them, each writing "child: open answered <code>";
//                                    exit with the number that failed
//   failure_child problem <text>     ReportProblem(<text>, a line break, "and more"); exit 0
#include <windows.h>
#include <shellapi.h>

#include <string>
#include <vector>

#include "platform/files.h"
#include "platform/profile.h"
#include "platform/registry.h"
#include "platform/shell.h"
#include "platform/sound.h"
#include "platform/system.h"
#include "test_support.h"

namespace {

constexpr wchar_t kTestKey[] = L"Software\\ShuffloReportTest";

int Send(const std::u16string& command) { return platform::SendMciString(command, nullptr, 0); }

std::u16string OpenCommand(const std::u16string& file) {
  return u"OPEN \"" + file + u"\" Type MPEGVIDEO ALIAS report";
}

int SucceedingCalls(const std::u16string& fixtures) {
  const std::u16string settings = fixtures + u"\\report-ok.ini";
  char16_t buffer[32] = {};
  // No file yet, then one written and read back.
  ::DeleteFileW(W(settings).c_str());
  if (platform::ReadProfileText(u"Check", u"Key", u"none", buffer, 32, settings) != 4) return 1;
  if (!platform::WriteProfileText(u"Check", u"Key", u"1", settings)) return 2;
  if (platform::ReadProfileText(u"Check", u"Key", u"none", buffer, 32, settings) != 1) return 3;
  ::DeleteFileW(W(settings).c_str());

  // A listing to its end, an empty folder's, and a folder's identity.
  std::vector<platform::FolderEntry> entries;
  if (!platform::ListFolder(fixtures, entries)) return 4;
  if (entries.size() < 3) return 5;
  const std::u16string empty = fixtures + u"\\report-empty";
  ::CreateDirectoryW(W(empty).c_str(), nullptr);
  entries.clear();
  const bool emptyListed = platform::ListFolder(empty, entries);
  ::RemoveDirectoryW(W(empty).c_str());
  if (!emptyListed || entries.size() != 2) return 6;
  if (platform::FolderIdentity(fixtures).empty()) return 7;

  // A key made, a value set and deleted; deleting it again and opening a key that is
  // not there answer "not found" (2), which is no failure.
  const platform::RegistryKey user = platform::RegistryRootKey(platform::RegistryRoot::CurrentUser);
  platform::RegistryKey key = 0;
  if (platform::RegistryCreateKey(user, U16(kTestKey), &key) != 0) return 8;
  const std::u16string data = u"value";
  if (platform::RegistrySetValue(key, u"Name", platform::RegistryTypeString, data.c_str(),
                                 static_cast<std::uint32_t>((data.size() + 1) * 2)) != 0)
    return 9;
  if (platform::RegistryDeleteValue(key, u"Name") != 0) return 10;
  if (platform::RegistryDeleteValue(key, u"Name") != ERROR_FILE_NOT_FOUND) return 11;
  platform::RegistryKey missing = 0;
  if (platform::RegistryOpenKey(key, u"Missing", &missing) != ERROR_FILE_NOT_FOUND) return 12;
  if (platform::RegistryCloseKey(key) != 0) return 13;
  ::RegDeleteKeyW(HKEY_CURRENT_USER, kTestKey);

  // A track opened, played, asked for its length, stopped and closed.
  if (Send(OpenCommand(fixtures + u"\\tone.mp3")) != 0) return 14;
  if (Send(u"play report") != 0) return 15;
  char16_t reply[32] = {};
  if (platform::SendMciString(u"status report length", reply, 31) != 0) return 16;
  if (Send(u"stop report") != 0 || Send(u"close report") != 0) return 17;

  if (platform::ProgramFileName().empty()) return 18;
  return 0;
}

// The open started and its result waited for, as the playback channel does.
int OpensOfOneFile(const std::u16string& file) {
  int failed = 0;
  for (int open = 0; open < 3; ++open) {
    platform::StartMciString(OpenCommand(file));
    const ULONGLONG start = ::GetTickCount64();
    int result = -1;
    while ((result = platform::StartedMciResult(50)) < 0 && ::GetTickCount64() - start < 20000) {
    }
    if (result < 0) return 100;
    ::OutputDebugStringW((L"child: open answered " + std::to_wstring(result) + L"\n").c_str());
    if (result == 0) {
      Send(u"close report");
    } else {
      ++failed;
    }
  }
  return failed;
}

}  // namespace

int main() {
  int count = 0;
  wchar_t** arguments = ::CommandLineToArgvW(::GetCommandLineW(), &count);
  if (!arguments || count != 3) return 100;
  const std::wstring action = arguments[1];
  const std::u16string target = U16(arguments[2]);
  ::LocalFree(arguments);
  if (action == L"listing") {
    std::vector<platform::FolderEntry> entries;
    return platform::ListFolder(target, entries) ? 0 : 1;
  }
  if (action == L"profile")
    return platform::WriteProfileText(u"Check", u"Key", u"1", target) ? 0 : 1;
  if (action == L"mci") return Send(OpenCommand(target));
  if (action == L"ok") return SucceedingCalls(target);
  if (action == L"opens") return OpensOfOneFile(target);
  if (action == L"problem") {
    platform::ReportProblem(target + u"\nand more");
    return 0;
  }
  return 101;
}
