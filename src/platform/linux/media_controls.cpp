// media_controls.h over MPRIS2: a player on the session bus under
// org.mpris.MediaPlayer2.shufflo (or .instance<pid> when another program holds that
// name), answering the root and Player interfaces and their properties from what the
// core reported last. Every command is only queued as a MediaEvent; the core carries
// it out in its loop, so a command comes to nothing where a button would. Left out:
// the track list, playlists, rate, volume, loop and shuffle (read-only constants or
// absent), Previous and OpenUri (accepted, doing nothing). The keyboard's media keys
// reach the program through the desktop, which turns them into these same calls.
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusVariant>
#include <QDBusVirtualObject>
#include <QGuiApplication>
#include <QStringList>

#include <unistd.h>

#include <cmath>
#include <memory>

#include "platform/linux/mpris_metadata.h"
#include "platform/linux/toolkit_state.h"
#include "platform/linux/track_tags.h"
#include "platform/media_controls.h"
#include "platform/posix/native_text.h"
#include "platform/posix/report_failure.h"

namespace platform {

namespace linux_backend {

namespace {

const QString kObjectPath = QStringLiteral("/org/mpris/MediaPlayer2");
const QString kRootInterface = QStringLiteral("org.mpris.MediaPlayer2");
const QString kPlayerInterface = QStringLiteral("org.mpris.MediaPlayer2.Player");
const QString kPropertiesInterface = QStringLiteral("org.freedesktop.DBus.Properties");
const QString kServiceName = QStringLiteral("org.mpris.MediaPlayer2.shufflo");
const QString kBusService = QStringLiteral("org.freedesktop.DBus");
const QString kBusPath = QStringLiteral("/org/freedesktop/DBus");
const QString kBusInterface = QStringLiteral("org.freedesktop.DBus");
// RequestName's flag and answers, as the bus daemon numbers them.
constexpr uint kDoNotQueue = 4;
constexpr uint kPrimaryOwner = 1;
constexpr uint kAlreadyOwner = 4;

const char kIntrospection[] = R"(  <interface name="org.mpris.MediaPlayer2">
    <method name="Raise"/>
    <method name="Quit"/>
    <property name="CanQuit" type="b" access="read"/>
    <property name="CanRaise" type="b" access="read"/>
    <property name="HasTrackList" type="b" access="read"/>
    <property name="Identity" type="s" access="read"/>
    <property name="DesktopEntry" type="s" access="read"/>
    <property name="SupportedUriSchemes" type="as" access="read"/>
    <property name="SupportedMimeTypes" type="as" access="read"/>
  </interface>
  <interface name="org.mpris.MediaPlayer2.Player">
    <method name="Next"/>
    <method name="Previous"/>
    <method name="Pause"/>
    <method name="PlayPause"/>
    <method name="Stop"/>
    <method name="Play"/>
    <method name="Seek"><arg name="Offset" type="x" direction="in"/></method>
    <method name="SetPosition">
      <arg name="TrackId" type="o" direction="in"/>
      <arg name="Position" type="x" direction="in"/>
    </method>
    <method name="OpenUri"><arg name="Uri" type="s" direction="in"/></method>
    <signal name="Seeked"><arg name="Position" type="x"/></signal>
    <property name="PlaybackStatus" type="s" access="read"/>
    <property name="Rate" type="d" access="read"/>
    <property name="Metadata" type="a{sv}" access="read"/>
    <property name="Volume" type="d" access="read"/>
    <property name="Position" type="x" access="read"/>
    <property name="MinimumRate" type="d" access="read"/>
    <property name="MaximumRate" type="d" access="read"/>
    <property name="CanGoNext" type="b" access="read"/>
    <property name="CanGoPrevious" type="b" access="read"/>
    <property name="CanPlay" type="b" access="read"/>
    <property name="CanPause" type="b" access="read"/>
    <property name="CanSeek" type="b" access="read"/>
    <property name="CanControl" type="b" access="read"/>
  </interface>
)";

qlonglong Microseconds(double milliseconds) {
  return std::isfinite(milliseconds) ? static_cast<qlonglong>(std::llround(milliseconds * 1000.0))
                                     : 0;
}

class Player : public QDBusVirtualObject {
 public:
  QString introspect(const QString&) const override { return QString::fromLatin1(kIntrospection); }
  bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override;

  // What the core reported.
  bool open = false;
  bool paused = false;
  double length = 0;
  double position = 0;
  QString trackId;
  QVariantMap metadata;
  int tracksOpened = 0;
  QString serviceName;

  QVariantMap RootProperties() const;
  QVariantMap PlayerProperties() const;
  // Sends PropertiesChanged with the Player properties that differ from the last sent.
  void AnnounceChanges();

 private:
  void HandleCommand(const QDBusMessage& message);
  QVariantMap announced_;
};

Player* TheObject = nullptr;  // while the controls are taken

QVariantMap Player::RootProperties() const {
  QVariantMap properties;
  properties.insert(QStringLiteral("CanQuit"), true);
  properties.insert(QStringLiteral("CanRaise"), true);
  properties.insert(QStringLiteral("HasTrackList"), false);
  properties.insert(QStringLiteral("Identity"), QStringLiteral("Shufflo"));
  // The desktop shows the entry's icon and name; the toolkit names the same entry.
  properties.insert(QStringLiteral("DesktopEntry"), QGuiApplication::desktopFileName());
  properties.insert(QStringLiteral("SupportedUriSchemes"), QStringList());
  properties.insert(QStringLiteral("SupportedMimeTypes"), QStringList());
  return properties;
}

QVariantMap Player::PlayerProperties() const {
  QVariantMap properties;
  properties.insert(QStringLiteral("PlaybackStatus"), !open    ? QStringLiteral("Stopped")
                                                      : paused ? QStringLiteral("Paused")
                                                               : QStringLiteral("Playing"));
  properties.insert(QStringLiteral("Rate"), 1.0);
  properties.insert(QStringLiteral("MinimumRate"), 1.0);
  properties.insert(QStringLiteral("MaximumRate"), 1.0);
  properties.insert(QStringLiteral("Volume"), 1.0);
  properties.insert(QStringLiteral("Metadata"), metadata);
  properties.insert(QStringLiteral("Position"), open ? Microseconds(position) : 0);
  properties.insert(QStringLiteral("CanGoNext"), true);
  properties.insert(QStringLiteral("CanGoPrevious"), false);
  properties.insert(QStringLiteral("CanPlay"), open);
  properties.insert(QStringLiteral("CanPause"), open);
  properties.insert(QStringLiteral("CanSeek"), open);
  properties.insert(QStringLiteral("CanControl"), true);
  return properties;
}

void Player::AnnounceChanges() {
  QVariantMap now = PlayerProperties();
  // Position changes all the time: clients read it when they need it.
  now.remove(QStringLiteral("Position"));
  QVariantMap changed;
  for (auto it = now.cbegin(); it != now.cend(); ++it) {
    if (announced_.value(it.key()) != it.value()) changed.insert(it.key(), it.value());
  }
  announced_ = now;
  if (changed.isEmpty()) return;
  QDBusMessage signal = QDBusMessage::createSignal(kObjectPath, kPropertiesInterface,
                                                   QStringLiteral("PropertiesChanged"));
  signal << kPlayerInterface << changed << QStringList();
  QDBusConnection::sessionBus().send(signal);
}

void Player::HandleCommand(const QDBusMessage& message) {
  const QString member = message.member();
  const QList<QVariant> arguments = message.arguments();
  if (member == QLatin1String("Raise")) {
    QueueMediaEvent(MediaCommand::Raise);
  } else if (member == QLatin1String("Quit")) {
    QueueMediaEvent(MediaCommand::Quit);
  } else if (member == QLatin1String("PlayPause")) {
    QueueMediaEvent(MediaCommand::PlayPause);
  } else if (member == QLatin1String("Play")) {
    QueueMediaEvent(MediaCommand::Play);
  } else if (member == QLatin1String("Pause") || member == QLatin1String("Stop")) {
    QueueMediaEvent(MediaCommand::Pause);
  } else if (member == QLatin1String("Next")) {
    QueueMediaEvent(MediaCommand::Next);
  } else if (member == QLatin1String("Seek") && arguments.size() == 1 && open) {
    const double target = position + arguments[0].toLongLong() / 1000.0;
    // Past the end is the next track; before the start is the start.
    if (target > length) {
      QueueMediaEvent(MediaCommand::Next);
    } else {
      QueueMediaEvent(MediaCommand::SeekTo, target < 0 ? 0.0 : target);
    }
  } else if (member == QLatin1String("SetPosition") && arguments.size() == 2 && open) {
    // A position meant for a track that has ended since, or outside this one, is ignored.
    const QString track = qvariant_cast<QDBusObjectPath>(arguments[0]).path();
    const qlonglong target = arguments[1].toLongLong();
    if (track == trackId && target >= 0 && target <= Microseconds(length)) {
      QueueMediaEvent(MediaCommand::SeekTo, target / 1000.0);
    }
  }
  // Previous and OpenUri: nothing to do.
}

bool Player::handleMessage(const QDBusMessage& message, const QDBusConnection& connection) {
  if (message.type() != QDBusMessage::MethodCallMessage) return false;
  const QString interface = message.interface();
  const QString member = message.member();
  const QList<QVariant> arguments = message.arguments();
  if (interface == kPropertiesInterface) {
    const QString asked = arguments.value(0).toString();
    const QVariantMap properties = asked == kRootInterface     ? RootProperties()
                                   : asked == kPlayerInterface ? PlayerProperties()
                                                               : QVariantMap();
    if (member == QLatin1String("Get") && arguments.size() == 2) {
      const QString name = arguments[1].toString();
      if (!properties.contains(name)) {
        connection.send(message.createErrorReply(
            QStringLiteral("org.freedesktop.DBus.Error.UnknownProperty"),
            QStringLiteral("No property ") + name + QStringLiteral(" in ") + asked));
        return true;
      }
      connection.send(
          message.createReply(QVariant::fromValue(QDBusVariant(properties.value(name)))));
      return true;
    }
    if (member == QLatin1String("GetAll") && arguments.size() == 1) {
      connection.send(message.createReply(properties));
      return true;
    }
    if (member == QLatin1String("Set")) {
      connection.send(
          message.createErrorReply(QStringLiteral("org.freedesktop.DBus.Error.PropertyReadOnly"),
                                   QStringLiteral("Every property is read-only")));
      return true;
    }
    return false;
  }
  if (!interface.isEmpty() && interface != kRootInterface && interface != kPlayerInterface) {
    return false;  // introspection and the rest: Qt's own answers
  }
  HandleCommand(message);
  connection.send(message.createReply());
  return true;
}

// Takes the object off the bus and forgets it; its pending name request dies with it.
void Withdraw() {
  QDBusConnection::sessionBus().unregisterObject(kObjectPath);
  delete TheObject;
  TheObject = nullptr;
}

// Asks the bus daemon for `name` and takes its answer later, in the toolkit's event
// processing: no call here waits for the bus. Refused, the player asks for the
// .instance<pid> name the MPRIS2 convention gives a second player of one program; that
// refused too, it withdraws.
void RequestName(const QString& name) {
  QDBusMessage request = QDBusMessage::createMethodCall(kBusService, kBusPath, kBusInterface,
                                                        QStringLiteral("RequestName"));
  request << name << kDoNotQueue;
  auto* watcher =
      new QDBusPendingCallWatcher(QDBusConnection::sessionBus().asyncCall(request), TheObject);
  QObject::connect(
      watcher, &QDBusPendingCallWatcher::finished, watcher, [name](QDBusPendingCallWatcher* call) {
        call->deleteLater();
        const QDBusPendingReply<uint> reply = *call;
        if (reply.isValid() && (reply.value() == kPrimaryOwner || reply.value() == kAlreadyOwner)) {
          TheObject->serviceName = name;
          return;
        }
        if (name == kServiceName) {
          RequestName(kServiceName + QStringLiteral(".instance") + QString::number(getpid()));
          return;
        }
        posix::ReportFailure(
            "org.freedesktop.DBus.RequestName(" + posix::Quoted(name.toStdString()) + ")",
            reply.isError() ? reply.error().message().toStdString() : "the name is taken");
        // The watcher is the object's child and is still signalling: it must outlive it.
        call->setParent(nullptr);
        Withdraw();
      });
}

}  // namespace

}  // namespace linux_backend

using linux_backend::TheObject;

void StartMediaControls(int) {
  if (TheObject != nullptr) return;
  // No session bus is a desktop without media controls, not a failure.
  QDBusConnection bus = QDBusConnection::sessionBus();
  if (!bus.isConnected()) return;
  auto object = std::make_unique<linux_backend::Player>();
  if (!bus.registerVirtualObject(linux_backend::kObjectPath, object.get())) {
    posix::ReportFailure("QDBusConnection::registerVirtualObject(\"/org/mpris/MediaPlayer2\")",
                         bus.lastError().message().toStdString());
    return;
  }
  TheObject = object.release();
  TheObject->AnnounceChanges();
  // The name is asked for without waiting for the answer: a bus daemon that hangs
  // must not hold up the first track.
  linux_backend::RequestName(linux_backend::kServiceName);
}

void ReportNowPlaying(const std::u16string& path, double length, bool paused) {
  if (TheObject == nullptr) return;
  linux_backend::Player& player = *TheObject;
  const bool opened = !path.empty();
  if (opened && !player.open) {
    // Each track opened gets its own id, so that a SetPosition meant for an earlier
    // one is told apart.
    ++player.tracksOpened;
    player.trackId =
        QStringLiteral("/org/mpris/MediaPlayer2/Track/") + QString::number(player.tracksOpened);
    player.metadata = linux_backend::TrackMetadata(player.trackId, native::ToNative(path), length,
                                                   linux_backend::OpenTrackTags(path));
    player.position = 0;
  } else if (!opened) {
    player.trackId.clear();
    player.metadata.clear();
    player.position = 0;
  }
  player.open = opened;
  player.paused = opened && paused;
  player.length = opened ? length : 0;
  player.AnnounceChanges();
}

void ReportPosition(double position) {
  if (TheObject != nullptr && TheObject->open) TheObject->position = position;
}

void ReportSeeked(double position) {
  if (TheObject == nullptr || !TheObject->open) return;
  TheObject->position = position;
  QDBusMessage signal = QDBusMessage::createSignal(
      linux_backend::kObjectPath, linux_backend::kPlayerInterface, QStringLiteral("Seeked"));
  signal << linux_backend::Microseconds(position);
  QDBusConnection::sessionBus().send(signal);
}

void StopMediaControls() {
  if (TheObject == nullptr) return;
  QDBusConnection bus = QDBusConnection::sessionBus();
  // Given back without waiting for the answer, as the name was asked for (closing the
  // connection when the program ends gives it back in any case).
  if (!TheObject->serviceName.isEmpty()) {
    QDBusMessage release =
        QDBusMessage::createMethodCall(linux_backend::kBusService, linux_backend::kBusPath,
                                       linux_backend::kBusInterface, QStringLiteral("ReleaseName"));
    release << TheObject->serviceName;
    bus.send(release);
  }
  linux_backend::Withdraw();
}

}  // namespace platform
