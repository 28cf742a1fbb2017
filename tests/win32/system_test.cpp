// The text of the last reported failure: what the configuration window shows in its
// "ERROR" box after a failed save. It is the system's own text from the failure line,
// kept per thread, and only a failure changes it.
#include <windows.h>
#include <mmsystem.h>

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "platform/files.h"
#include "platform/registry.h"
#include "platform/sound.h"
#include "platform/system.h"
#include "test_support.h"

namespace {

// The system's text as the failure line carries it: no line break, no trailing blank.
std::u16string Trimmed(std::wstring text) {
  // FormatMessageW ends its text with a CR LF and sometimes a blank. Stripping them from the end
  // only lets "Text.\r\n" compare equal to the failure line's "Text.".
  while (!text.empty() && (text.back() == L'\n' || text.back() == L'\r' || text.back() == L' '))
    text.pop_back();
  return U16(text);
}

std::u16string SystemText(DWORD error) {
  // The buffer starts zeroed, so an error with no system text gives an empty string, which the
  // test then reports.
  wchar_t text[512] = {};
  ::FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, error, 0,
                   text, 512, nullptr);
  return Trimmed(text);
}

// MCI errors have their own texts, read with mciGetErrorStringW rather than FormatMessageW.
std::u16string MciText(DWORD error) {
  wchar_t text[256] = {};
  ::mciGetErrorStringW(error, text, 256);
  return Trimmed(text);
}

// A name under the fixtures folder that the tests need to be absent.
std::u16string MissingFolder() { return U16(FixturePath(L"no such folder")); }

// The entries are thrown away. Only the false return and the failure text it leaves matter.
bool ListMissingFolder() {
  std::vector<platform::FolderEntry> entries;
  return platform::ListFolder(MissingFolder(), entries);
}

TEST(LastFailureText, IsTheSystemsTextOfTheLastFailedCall) {
  // The same calls made here directly give the errors the backend must describe.
  WIN32_FIND_DATAW found = {};
  ASSERT_EQ(::FindFirstFileW((W(MissingFolder()) + L"\\*").c_str(), &found), INVALID_HANDLE_VALUE);
  // Taken straight after the call, before anything else can change the thread's last error.
  const DWORD listingError = ::GetLastError();
  HKEY remote = nullptr;
  // RegConnectRegistryW returns its error code itself rather than through GetLastError, so the
  // return value is the code.
  const DWORD connectError = static_cast<DWORD>(
      ::RegConnectRegistryW(L"\\\\no-such-computer-here", HKEY_CURRENT_USER, &remote));
  ASSERT_NE(connectError, 0u);
  const std::wstring open =
      L"open \"" + FixturePath(L"no such track.mp3") + L"\" type mpegvideo alias failing";
  // mciSendStringW also returns its error code, and that code needs MciText, not SystemText.
  const DWORD mciError = ::mciSendStringW(open.c_str(), nullptr, 0, nullptr);
  ASSERT_NE(mciError, 0u);

  // Each row has a label for messages, a backend call made to fail (it returns false on failure),
  // and the text that failure must leave.
  struct Row {
    const char* what;
    std::function<bool()> failingCall;
    std::u16string expected;
  } rows[] = {
      {"a listing of a missing folder", ListMissingFolder, SystemText(listingError)},
      {"a registry of an unknown computer",
       [] {
         platform::RegistryKey key = 0;
         // RegistryConnect gives 0 on success, so "== 0" turns its result into the row's true or
         // false.
         return platform::RegistryConnect(
                    u"\\\\no-such-computer-here",
                    platform::RegistryRootKey(platform::RegistryRoot::CurrentUser), &key) == 0;
       },
       SystemText(connectError)},
      {"an MCI open of a missing track",
       [&] { return platform::SendMciString(U16(open), nullptr, 0) == 0; }, MciText(mciError)},
  };
  for (const Row& row : rows) {
    // Clearing first means a text left over by the previous row cannot pass for this row's text.
    platform::ForgetFailure();
    ASSERT_FALSE(row.failingCall()) << row.what << " succeeded";
    // Guards against an empty expected text, which would match a forgotten failure by accident.
    EXPECT_FALSE(row.expected.empty()) << row.what;
    EXPECT_EQ(platform::LastFailureText(), row.expected) << row.what;
    platform::ForgetFailure();
    EXPECT_EQ(platform::LastFailureText(), u"") << row.what << ", forgotten";
  }
}

TEST(LastFailureText, SuccessesAndAnswersLeaveItAsItWas) {
  // One failure is recorded first. The successful listing and the "not there" answer below must
  // then leave its text untouched.
  platform::ForgetFailure();
  ASSERT_FALSE(ListMissingFolder());
  const std::u16string failure = platform::LastFailureText();
  ASSERT_FALSE(failure.empty());

  // A listing that works, and a value that is not there: an answer, no failure.
  std::vector<platform::FolderEntry> entries;
  std::wstring fixtures = FixturePath(L"");
  // FixturePath(L"") ends in a backslash. Removing it lists the fixtures folder itself.
  fixtures.pop_back();
  ASSERT_TRUE(platform::ListFolder(U16(fixtures), entries));
  platform::RegistryKey key = 0;
  ASSERT_EQ(
      platform::RegistryCreateKey(platform::RegistryRootKey(platform::RegistryRoot::CurrentUser),
                                  u"Software\\ShuffloSystemTest", &key),
      0);
  // ERROR_FILE_NOT_FOUND is an answer here, not a failure, and must not replace the stored text.
  EXPECT_EQ(platform::RegistryDeleteValue(key, u"NeverThere"), ERROR_FILE_NOT_FOUND);
  platform::RegistryCloseKey(key);
  ::RegDeleteKeyW(HKEY_CURRENT_USER, L"Software\\ShuffloSystemTest");

  // Still the text of the listing failure from the start of the test.
  EXPECT_EQ(platform::LastFailureText(), failure);
  platform::ForgetFailure();
}

TEST(LastFailureText, BelongsToTheThreadThatMadeTheCall) {
  platform::ForgetFailure();
  std::u16string onWorker;
  std::u16string workerAfterOurFailure;
  // The worker both fails and reads on its own thread. join() comes before onWorker is read, so
  // its write is seen.
  std::thread worker([&] {
    ListMissingFolder();
    onWorker = platform::LastFailureText();
  });
  worker.join();
  EXPECT_FALSE(onWorker.empty()) << "the worker sees its own failure";
  // The worker's failure leaves this thread's cleared text empty.
  EXPECT_EQ(platform::LastFailureText(), u"") << "a worker's failure is not this thread's";

  ASSERT_FALSE(ListMissingFolder());
  // A fresh thread starts with an empty text, even though this thread has just failed.
  std::thread other([&] { workerAfterOurFailure = platform::LastFailureText(); });
  other.join();
  EXPECT_EQ(workerAfterOurFailure, u"") << "nor this thread's failure another's";
  // Both threads failed on the same missing folder, so their texts are equal.
  EXPECT_EQ(platform::LastFailureText(), onWorker);
  platform::ForgetFailure();
}

// The play loop times its deadlines by it: milliseconds, and never back.
TEST(TickMilliseconds, CountsMillisecondsAndNeverGoesBack) {
  std::uint64_t last = platform::TickMilliseconds();
  // 100000 back-to-back reads, each of which must be at least the one before.
  for (int read = 0; read < 100000; ++read) {
    const std::uint64_t now = platform::TickMilliseconds();
    ASSERT_GE(now, last) << "read " << read;
    last = now;
  }
  const std::uint64_t before = platform::TickMilliseconds();
  platform::SleepMilliseconds(300);
  const std::uint64_t slept = platform::TickMilliseconds() - before;
  // The lower bound of 280 ms leaves room for tick granularity. The upper bound of 5000 ms catches
  // a sleep that hangs or counts in the wrong unit.
  EXPECT_GE(slept, 280u) << "a sleep of 300 ms";
  EXPECT_LT(slept, 5000u) << "a sleep of 300 ms";
}

}  // namespace
