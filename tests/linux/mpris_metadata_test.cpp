// The Metadata map the program offers on the session bus, for tagged and untagged
// files and for names that need escaping in a URI or are not UTF-8.
#include <gtest/gtest.h>
#include <unistd.h>

#include <QDBusObjectPath>
#include <QStringList>

#include <string>

#include "platform/linux/file_uri.h"
#include "platform/linux/mpris_metadata.h"

namespace {

using platform::linux_backend::FileUri;
using platform::linux_backend::TrackMetadata;
using platform::linux_backend::TrackTags;

std::string CurrentFolder() {
  char buffer[4096];
  // An empty string if getcwd fails, for example when the path is longer than the 4096-byte
  // buffer.
  return getcwd(buffer, sizeof buffer) != nullptr ? buffer : "";
}

TEST(MprisMetadata, TitleArtistAlbumFromTagsElseTheFileName) {
  struct Row {
    const char* name;
    std::string path;
    TrackTags tags;
    QString title;
    QStringList artist;  // empty: no xesam:artist at all
    QString album;       // empty: no xesam:album at all
  };
  // The tag braces follow TrackTags' order: title, artist, album. An empty title falls back to the
  // path's last part, so "/m/Album/My Song.mp3" gives "My Song.mp3". An empty artist or album
  // leaves its key out altogether.
  const Row rows[] = {
      {"all tags",
       "/m/a.mp3",
       {"Morning Tune", "The Testers", "Fixtures"},
       "Morning Tune",
       {"The Testers"},
       "Fixtures"},
      {"no tags", "/m/Album/My Song.mp3", {}, "My Song.mp3", {}, ""},
      {"artist only", "/m/b.ogg", {"", "Solo", ""}, "b.ogg", {"Solo"}, ""},
      {"tags in UTF-8",
       "/m/c.mp3",
       {"Caf\xc3\xa9", "\xc3\x89mile", "\xe6\x97\xa5"},
       QString::fromUtf8("Caf\xc3\xa9"),
       {QString::fromUtf8("\xc3\x89mile")},
       QString::fromUtf8("\xe6\x97\xa5")},
      {"file name in UTF-8",
       "/m/\xc3\xa9t\xc3\xa9.mp3",
       {},
       QString::fromUtf8("\xc3\xa9t\xc3\xa9.mp3"),
       {},
       ""},
  };
  for (const Row& row : rows) {
    const QVariantMap metadata =
        TrackMetadata("/org/mpris/MediaPlayer2/Track/3", row.path, 1500.5, row.tags);
    EXPECT_EQ(metadata.value("xesam:title").toString(), row.title) << row.name;
    EXPECT_EQ(metadata.contains("xesam:artist"), !row.artist.isEmpty()) << row.name;
    EXPECT_EQ(metadata.value("xesam:artist").toStringList(), row.artist) << row.name;
    EXPECT_EQ(metadata.contains("xesam:album"), !row.album.isEmpty()) << row.name;
    EXPECT_EQ(metadata.value("xesam:album").toString(), row.album) << row.name;
    // The length is given in milliseconds and offered in microseconds: 1500.5 × 1000 = 1500500.
    EXPECT_EQ(metadata.value("mpris:length").toLongLong(), 1500500) << row.name << ": microseconds";
    EXPECT_EQ(qvariant_cast<QDBusObjectPath>(metadata.value("mpris:trackid")).path(),
              "/org/mpris/MediaPlayer2/Track/3")
        << row.name << ": an object path, not a string";
    // Checking the stored type, not only the path text, shows the id goes on the bus as an object
    // path rather than a string.
    EXPECT_EQ(metadata.value("mpris:trackid").userType(), qMetaTypeId<QDBusObjectPath>())
        << row.name;
  }
}

TEST(MprisMetadata, FileUrisEscapeEveryByteButUnreservedOnesAndSlashes) {
  struct Row {
    const char* name;
    std::string path;
    std::string uri;
  };
  // Unreserved bytes and slashes stay as they are, and every other byte becomes %XX in upper case.
  // So "\xff\x41" gives "%FFA", because 0x41 is the unreserved 'A'. A relative path is first
  // joined to the current folder, which is encoded the same way.
  const Row rows[] = {
      {"plain", "/music/a-b_c.~d.mp3", "file:///music/a-b_c.~d.mp3"},
      {"blank, hash, question mark, percent", "/m/a b#1?%.mp3", "file:///m/a%20b%231%3F%25.mp3"},
      {"reserved characters", "/m/x&y=z;[1]@+,$.ogg",
       "file:///m/x%26y%3Dz%3B%5B1%5D%40%2B%2C%24.ogg"},
      {"UTF-8 bytes one by one", "/m/\xc3\xa9.mp3", "file:///m/%C3%A9.mp3"},
      {"a byte that is not UTF-8", "/m/\xff\x41.mp3", "file:///m/%FFA.mp3"},
      {"relative, from the current folder", "rel/x.mp3",
       "file://" + QByteArray::fromStdString(CurrentFolder()).toPercentEncoding("/").toStdString() +
           "/rel/x.mp3"},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(FileUri(row.path).toStdString(), row.uri) << row.name;
    // The xesam:url entry must match FileUri exactly for every row.
    EXPECT_EQ(TrackMetadata("/t", row.path, 1, {}).value("xesam:url").toString().toStdString(),
              row.uri)
        << row.name;
  }
}

TEST(MprisMetadata, AFileNameThatIsNotUtf8StillGivesATitleTheBusTakes) {
  const QString title =
      TrackMetadata("/t", "/m/a\xff\xfe.mp3", 1, {}).value("xesam:title").toString();
  const QByteArray bytes = title.toUtf8();
  // The bus refuses invalid UTF-8; the bytes that were not UTF-8 become stand-ins.
  EXPECT_TRUE(QString::fromUtf8(bytes).toUtf8() == bytes);
  EXPECT_TRUE(title.startsWith("a")) << title.toStdString();
  EXPECT_TRUE(title.endsWith(".mp3")) << title.toStdString();
  // "a" plus two characters for the two bad bytes plus ".mp3" makes 1 + 2 + 4 = 7.
  EXPECT_EQ(title.size(), 7) << "one stand-in for each byte";
}

}  // namespace
