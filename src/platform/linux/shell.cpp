// shell.h over the XDG user folders, D-Bus and the desktop's URL handlers. Nothing
// here goes through a shell command line, so no file name is ever taken for syntax.
// Only the five special folders with an XDG counterpart are known; without a file
// manager on the session bus the folder opens without the file selected.
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusReply>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QUrl>

#include <unistd.h>

#include <cerrno>
#include <vector>

#include "platform/linux/file_uri.h"
#include "platform/linux/qt_text.h"
#include "platform/posix/native_text.h"
#include "platform/posix/report_failure.h"
#include "platform/shell.h"

namespace platform {

namespace {

using linux_backend::FileUri;
using linux_backend::FromQt;
using linux_backend::ToQt;
using posix::Quoted;
using posix::ReportErrno;
using posix::ReportFailure;

// The shell folder numbers of Windows (CSIDL) that have an XDG counterpart.
bool StandardLocationOf(int folder, QStandardPaths::StandardLocation& location) {
  switch (folder) {
    case 5:
      location = QStandardPaths::DocumentsLocation;
      return true;  // My Documents
    case 13:
      location = QStandardPaths::MusicLocation;
      return true;  // My Music
    case 14:
      location = QStandardPaths::MoviesLocation;
      return true;  // My Videos
    case 16:
      location = QStandardPaths::DesktopLocation;
      return true;  // Desktop
    case 39:
      location = QStandardPaths::PicturesLocation;
      return true;  // My Pictures
    default:
      return false;
  }
}

// False also when the bus daemon cannot be asked; that failure is reported. A file
// manager that is not there is no failure: the folder is opened another way.
bool FileManagerAvailable(const QDBusConnection& bus) {
  static const QString kService = QStringLiteral("org.freedesktop.FileManager1");
  QDBusConnectionInterface* daemon = bus.interface();
  if (daemon == nullptr) return false;
  const QDBusReply<bool> registered = daemon->isServiceRegistered(kService);
  if (!registered.isValid()) {
    ReportFailure("D-Bus NameHasOwner(\"org.freedesktop.FileManager1\")",
                  registered.error().message().toStdString());
    return false;
  }
  if (registered.value()) return true;
  const QDBusReply<QStringList> activatable = daemon->activatableServiceNames();
  if (!activatable.isValid()) {
    ReportFailure("D-Bus ListActivatableNames()", activatable.error().message().toStdString());
    return false;
  }
  return activatable.value().contains(kService);
}

bool OpenUrl(const QUrl& url) {
  if (QDesktopServices::openUrl(url)) return true;
  // Qt hands on no reason: the desktop's handler could not be found or started.
  ReportFailure("QDesktopServices::openUrl(" + Quoted(url.toString().toStdString()) + ")",
                "no handler could be started");
  return false;
}

// Starts the URL's handler with workingFolder as the current folder it inherits.
bool OpenUrlIn(const QUrl& url, const std::u16string& workingFolder) {
  std::vector<char> previous(4096);
  bool moved = false;
  if (!workingFolder.empty()) {
    const std::string folder = native::ToNative(workingFolder);
    if (getcwd(previous.data(), previous.size()) == nullptr) {
      ReportErrno("getcwd()", errno);
    } else if (chdir(folder.c_str()) != 0) {
      ReportErrno("chdir(" + Quoted(folder) + ")", errno);
    } else {
      moved = true;
    }
  }
  const bool started = OpenUrl(url);
  if (moved && chdir(previous.data()) != 0) {
    // The program uses no relative paths; a folder it cannot go back to changes nothing.
    ReportErrno("chdir(" + Quoted(previous.data()) + ")", errno);
  }
  return started;
}

}  // namespace

std::u16string SpecialFolderLocation(int folder) {
  QStandardPaths::StandardLocation location;
  if (!StandardLocationOf(folder, location)) return std::u16string();
  const QString path = QStandardPaths::writableLocation(location);
  if (path.isEmpty() || !QDir(path).exists()) return std::u16string();
  return native::FromNative(QFile::encodeName(path).toStdString());
}

std::u16string ProgramFileName() {
  std::vector<char> buffer(4096);
  for (;;) {
    const ssize_t n = readlink("/proc/self/exe", buffer.data(), buffer.size());
    if (n < 0) {
      ReportErrno("readlink(\"/proc/self/exe\")", errno);
      return std::u16string();
    }
    if (static_cast<std::size_t>(n) < buffer.size()) {
      return native::FromNative(std::string(buffer.data(), static_cast<std::size_t>(n)));
    }
    buffer.resize(buffer.size() * 2);
  }
}

bool ShowFileInFolder(const std::u16string& path, const std::u16string& workingFolder) {
  const std::string file = native::ToNative(path);
  QDBusConnection bus = QDBusConnection::sessionBus();
  if (bus.isConnected() && FileManagerAvailable(bus)) {
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.FileManager1"),
        QStringLiteral("/org/freedesktop/FileManager1"),
        QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("ShowItems"));
    call << QStringList{FileUri(file)} << QString();
    // Sent without waiting for the reply: the file manager may take its time to start.
    if (bus.send(call)) return true;
    ReportFailure(
        "D-Bus org.freedesktop.FileManager1.ShowItems(" + Quoted(FileUri(file).toStdString()) + ")",
        bus.lastError().message().toStdString());
  }
  // No file manager on the bus: open the folder with whatever handles folders.
  const std::size_t slash = file.find_last_of('/');
  const std::string folder =
      slash == std::string::npos ? "." : file.substr(0, slash == 0 ? 1 : slash);
  return OpenUrlIn(QUrl(FileUri(folder)), workingFolder);
}

bool OpenAddress(const std::u16string& address) {
  const QUrl url(ToQt(address), QUrl::StrictMode);
  if (!url.isValid() || url.scheme().isEmpty()) return false;
  return OpenUrl(url);
}

}  // namespace platform
