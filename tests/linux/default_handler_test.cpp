// The web link and, with no file manager on the session bus, the playing file's folder
// go to the desktop's default handler (xdg-open), never through a shell command line.
// A stand-in xdg-open first on PATH records the folder it starts in and its arguments.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QApplication>
#include <QElapsedTimer>

#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "platform/shell.h"
#include "temp_folder.h"

namespace {

using linux_test::ReadFile;
using linux_test::TempFolder;
using linux_test::WriteFile;

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

TEST(DefaultHandler, WebLinkAndFolderFallbackStartTheHandlerWithTheirArguments) {
  if (std::getenv("DISPLAY") == nullptr) GTEST_SKIP() << "needs an X display (DISPLAY unset)";
  TempFolder top;
  const std::string record = top / "calls";
  ASSERT_EQ(mkdir((top / "bin").c_str(), 0755), 0);
  WriteFile(top / "bin/xdg-open",
            "#!/bin/sh\nprintf '%s|%s|%s\\n' \"$(pwd -P)\" \"$#\" \"$1\" >> \"" + record + "\"\n");
  ASSERT_EQ(chmod((top / "bin/xdg-open").c_str(), 0755), 0);
  setenv("PATH", (top / "bin:" + std::getenv("PATH")).c_str(), 1);
  setenv("DBUS_SESSION_BUS_ADDRESS", ("unix:path=" + top / "no-bus").c_str(),
         1);  // no file manager
  unsetenv("XDG_CURRENT_DESKTOP");
  unsetenv("DESKTOP_SESSION");
  // A folder with a blank and a semicolon: a shell command line would split or end there.
  const std::string music = top / "My Music; Best";
  ASSERT_EQ(mkdir(music.c_str(), 0755), 0);
  WriteFile(music + "/a b.mp3", "x");

  int argc = 1;
  char name[] = "default_handler_test";
  char* argv[] = {name, nullptr};
  QApplication application(argc, argv);

  EXPECT_FALSE(platform::OpenAddress(u"")) << "no address";
  EXPECT_FALSE(platform::OpenAddress(u"no scheme here")) << "not an address";
  EXPECT_TRUE(platform::OpenAddress(u"https://example.org/shufflo?a=1&b=2"));
  EXPECT_TRUE(platform::ShowFileInFolder(U16(music + "/a b.mp3"), U16(music + "/")));

  QElapsedTimer waited;
  waited.start();
  while (Lines(ReadFile(record)).size() < 2 && waited.elapsed() < 10000) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
  }
  std::vector<std::string> calls = Lines(ReadFile(record));
  ASSERT_EQ(calls.size(), 2u) << ReadFile(record);
  // The two handlers run detached, so either may write first.
  if (calls[0].find("https:") == std::string::npos) std::swap(calls[0], calls[1]);
  EXPECT_EQ(calls[0].substr(calls[0].find('|')), "|1|https://example.org/shufflo?a=1&b=2");
  EXPECT_EQ(calls[1], music + "|1|file://" + top.path() + "/My%20Music%3B%20Best")
      << "the folder, as one URL, started in the music folder";
}

}  // namespace
