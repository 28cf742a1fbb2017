// Folder listings over opendir/readdir on real folders: the entries as the walk sees
// them, links told apart, the root, and folders that cannot be listed.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <map>
#include <string>

#include "platform/files.h"
#include "temp_folder.h"

namespace {

using linux_test::TempFolder;
using linux_test::WriteFile;

struct Kind {
  bool folder;
  bool link;
  bool operator==(const Kind& other) const { return folder == other.folder && link == other.link; }
};

// Every entry of listing 10 on `folder`, by name, or nothing when it cannot be opened.
std::map<std::string, Kind> List(const std::u16string& folder, bool* opened = nullptr) {
  std::map<std::string, Kind> entries;
  const bool open = platform::OpenListing(10, folder, u"");
  if (opened != nullptr) *opened = open;
  while (platform::NextEntry(10)) {
    entries[Narrow(platform::EntryName(10))] =
        Kind{platform::EntryIsFolder(10), platform::EntryIsFolderLink(10)};
  }
  platform::CloseListing(10);
  return entries;
}

TEST(ListingTest, EntriesWithTheDotsAndFolderLinksToldApart) {
  TempFolder folder;
  WriteFile(folder / "song.mp3", "x");
  WriteFile(folder / ".hidden.ogg", "x");
  ASSERT_EQ(mkdir((folder / "album").c_str(), 0755), 0);
  ASSERT_EQ(symlink("album", (folder / "to album").c_str()), 0);
  ASSERT_EQ(symlink("song.mp3", (folder / "to song.mp3").c_str()), 0);
  ASSERT_EQ(symlink("nowhere", (folder / "dangling").c_str()), 0);

  // With and without the trailing separator.
  for (const std::string& path : {folder.path(), folder.path() + "/"}) {
    const std::map<std::string, Kind> expected = {
        {".", {true, false}},
        {"..", {true, false}},
        {"song.mp3", {false, false}},
        {".hidden.ogg", {false, false}},
        {"album", {true, false}},
        {"to album", {true, true}},
        {"to song.mp3", {false, false}},
        {"dangling", {false, false}},
    };
    EXPECT_EQ(List(U16(path)), expected) << path;
  }
}

TEST(ListingTest, TheRootIsListedFromAnEmptyFolderOrASlash) {
  for (const std::u16string& root : {std::u16string(), std::u16string(u"/")}) {
    const std::map<std::string, Kind> entries = List(root);
    ASSERT_TRUE(entries.count("usr")) << "no /usr in the listing of \"" << Narrow(root) << "\"";
    EXPECT_TRUE(entries.at("usr").folder);
    EXPECT_TRUE(entries.count("tmp"));
  }
  EXPECT_NE(platform::FolderIdentity(u""), "");
  EXPECT_EQ(platform::FolderIdentity(u""), platform::FolderIdentity(u"/"));
  EXPECT_EQ(platform::FolderIdentity(u"/.."), platform::FolderIdentity(u"/"))
      << "the root is its own parent";
}

TEST(ListingTest, FoldersThatCannotBeListedLeaveNoListing) {
  TempFolder folder;
  WriteFile(folder / "file", "x");
  for (const std::string& path : {folder / "missing", folder / "file"}) {
    bool opened = true;
    EXPECT_TRUE(List(U16(path), &opened).empty()) << path;
    EXPECT_FALSE(opened) << path;
    EXPECT_FALSE(platform::NextEntry(10));
    EXPECT_EQ(platform::EntryName(10), u"");
  }
}

TEST(ListingTest, NestedListingsByNumberAreIndependent) {
  TempFolder folder;
  ASSERT_EQ(mkdir((folder / "a").c_str(), 0755), 0);
  WriteFile(folder / "a/inner.mp3", "x");
  ASSERT_TRUE(platform::OpenListing(10, U16(folder.path()), u""));
  int outer = 0;
  while (platform::NextEntry(10)) {
    ++outer;
    if (platform::EntryName(10) != u"a") continue;
    ASSERT_TRUE(platform::OpenListing(11, U16(folder / "a"), u""));
    int inner = 0;
    while (platform::NextEntry(11)) ++inner;
    platform::CloseListing(11);
    EXPECT_EQ(inner, 3) << ". .. inner.mp3";
    EXPECT_EQ(platform::EntryName(10), u"a") << "the outer listing keeps its entry";
  }
  platform::CloseListing(10);
  EXPECT_EQ(outer, 3) << ". .. a";
}

}  // namespace
