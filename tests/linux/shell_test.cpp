// Shell services: the music folder from the XDG user folders, and showing a file in
// the file manager over D-Bus, against a file manager of the test's own on a private
// session bus.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVirtualObject>
#include <QElapsedTimer>

#include <cstdio>
#include <csignal>
#include <string>

#include "platform/shell.h"
#include "temp_folder.h"

// Under LeakSanitizer: the D-Bus library keeps its connection data for the process.
extern "C" const char* __lsan_default_suppressions() { return "leak:libdbus-1.so\n"; }

namespace {

using linux_test::TempFolder;

TEST(SpecialFolder, MusicFolderComesFromTheUserFoldersWhenItExists) {
  TempFolder home;
  setenv("HOME", home.path().c_str(), 1);
  setenv("XDG_CONFIG_HOME", (home / "config").c_str(), 1);
  ASSERT_EQ(mkdir((home / "config").c_str(), 0700), 0);
  linux_test::WriteFile(home / "config/user-dirs.dirs", "XDG_MUSIC_DIR=\"$HOME/My Tunes\"\n");

  EXPECT_EQ(platform::SpecialFolderLocation(13), u"") << "named but missing";
  ASSERT_EQ(mkdir((home / "My Tunes").c_str(), 0700), 0);
  const std::u16string expected =
      std::u16string(home.path().begin(), home.path().end()) + u"/My Tunes";
  EXPECT_EQ(platform::SpecialFolderLocation(13), expected);
  EXPECT_EQ(platform::SpecialFolderLocation(9999), u"") << "a folder number with no counterpart";
}

// org.freedesktop.FileManager1 as a file manager offers it, recording what it is asked.
class FakeFileManager : public QDBusVirtualObject {
 public:
  QString introspect(const QString&) const override { return QString(); }
  bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override {
    calls.push_back(message);
    connection.send(message.createReply());
    return true;
  }
  std::vector<QDBusMessage> calls;
};

class PrivateBus {
 public:
  PrivateBus() {
    FILE* out =
        popen("dbus-daemon --session --fork --print-address=1 --print-pid=1 --nosyslog", "r");
    if (out == nullptr) return;
    char address[512] = {0};
    if (std::fgets(address, sizeof address, out) != nullptr) address_ = address;
    if (std::fscanf(out, "%d", &pid_) != 1) pid_ = 0;
    pclose(out);
    while (!address_.empty() && (address_.back() == '\n' || address_.back() == '\r'))
      address_.pop_back();
  }
  ~PrivateBus() {
    if (pid_ > 0) kill(pid_, SIGTERM);
  }
  const std::string& address() const { return address_; }

 private:
  std::string address_;
  int pid_ = 0;
};

TEST(ShowFileInFolder, AsksTheFileManagerForTheFileAsAnExactUri) {
  PrivateBus bus;
  ASSERT_FALSE(bus.address().empty()) << "dbus-daemon did not start";
  setenv("DBUS_SESSION_BUS_ADDRESS", bus.address().c_str(), 1);
  int argc = 1;
  char name[] = "shell_test";
  char* argv[] = {name, nullptr};
  QCoreApplication application(argc, argv);

  QDBusConnection connection = QDBusConnection::sessionBus();
  ASSERT_TRUE(connection.isConnected());
  FakeFileManager manager;
  ASSERT_TRUE(
      connection.registerVirtualObject(QStringLiteral("/org/freedesktop/FileManager1"), &manager));
  ASSERT_TRUE(connection.registerService(QStringLiteral("org.freedesktop.FileManager1")));

  // A blank, a percent sign, a non-ASCII letter and a byte that is not UTF-8 (kept as
  // the lone surrogate U+DCFF by the listing).
  const std::u16string path = u"/music/My Song 100%/\u00E9t\u00E9 \xDCFF.mp3";
  ASSERT_TRUE(platform::ShowFileInFolder(path, u"/music/"));
  QElapsedTimer waited;
  waited.start();
  while (manager.calls.empty() && waited.elapsed() < 5000)
    QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
  ASSERT_EQ(manager.calls.size(), 1u);
  const QDBusMessage& call = manager.calls[0];
  EXPECT_EQ(call.interface(), QStringLiteral("org.freedesktop.FileManager1"));
  EXPECT_EQ(call.member(), QStringLiteral("ShowItems"));
  ASSERT_EQ(call.arguments().size(), 2);
  EXPECT_EQ(
      call.arguments()[0].toStringList(),
      QStringList{QStringLiteral("file:///music/My%20Song%20100%25/%C3%A9t%C3%A9%20%FF.mp3")});
  connection.unregisterService(QStringLiteral("org.freedesktop.FileManager1"));
  connection.unregisterObject(QStringLiteral("/org/freedesktop/FileManager1"));
}

}  // namespace
