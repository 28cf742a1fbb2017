// Folder listings over opendir/readdir on real folders: the entries as the walk sees
// them, links told apart, the root, and folders that cannot be listed.
#include <dirent.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <map>
#include <string>
#include <vector>

#include "platform/files.h"
#include "temp_folder.h"

namespace {

using linux_test::TempFolder;
using linux_test::WriteFile;

// The two flags a listing gives each entry; equality compares both, so whole maps of Kind can be
// compared with EXPECT_EQ.
struct Kind {
  bool folder;
  bool link;
  bool operator==(const Kind& other) const { return folder == other.folder && link == other.link; }
};

// Every entry of `folder`, by name, or nothing when it cannot be listed.
std::map<std::string, Kind> List(const std::u16string& folder, bool* listed = nullptr) {
  std::vector<platform::FolderEntry> found;
  // ListFolder fills `found` and returns whether the listing reached its end; a listing that fails
  // can still leave entries behind, so callers check both.
  const bool complete = platform::ListFolder(folder, found);
  if (listed != nullptr) *listed = complete;
  std::map<std::string, Kind> entries;
  for (const platform::FolderEntry& entry : found) {
    // Keying by the narrowed name makes the comparison ignore order, so a name reported twice
    // would silently overwrite its first entry; this check catches that first.
    EXPECT_EQ(entries.count(Narrow(entry.name)), 0u) << "listed twice: " << Narrow(entry.name);
    entries[Narrow(entry.name)] = Kind{entry.isFolder, entry.isFolderLink};
  }
  return entries;
}

TEST(ListingTest, EntriesWithTheDotsAndFolderLinksToldApart) {
  TempFolder folder;
  WriteFile(folder / "song.mp3", "x");
  WriteFile(folder / ".hidden.ogg", "x");
  ASSERT_EQ(mkdir((folder / "album").c_str(), 0755), 0);
  // Link targets are relative, so they resolve against the link's own folder: "to album" reaches a
  // folder, "to song.mp3" a file, and "dangling" nothing.
  ASSERT_EQ(symlink("album", (folder / "to album").c_str()), 0);
  ASSERT_EQ(symlink("song.mp3", (folder / "to song.mp3").c_str()), 0);
  ASSERT_EQ(symlink("nowhere", (folder / "dangling").c_str()), 0);

  // With and without the trailing separator.
  for (const std::string& path : {folder.path(), folder.path() + "/"}) {
    // Only a link that reaches a folder is flagged as a folder link; links to a file and dangling
    // links both read as plain files. "." and ".." appear because readdir returns them.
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
    // This relies on /usr and /tmp existing on the test host.
    ASSERT_TRUE(entries.count("usr")) << "no /usr in the listing of \"" << Narrow(root) << "\"";
    EXPECT_TRUE(entries.at("usr").folder);
    EXPECT_TRUE(entries.count("tmp"));
  }
  EXPECT_NE(platform::FolderIdentity(u""), "");
  EXPECT_EQ(platform::FolderIdentity(u""), platform::FolderIdentity(u"/"));
  // Both the empty string and "/" name the root, and the root's ".." is the root itself, so all
  // three give the same non-empty identity.
  EXPECT_EQ(platform::FolderIdentity(u"/.."), platform::FolderIdentity(u"/"))
      << "the root is its own parent";
}

TEST(ListingTest, FoldersThatCannotBeListedGiveNothing) {
  TempFolder folder;
  WriteFile(folder / "file", "x");
  for (const std::string& path : {folder / "missing", folder / "file"}) {
    // `listed` starts true, so a false afterwards can only have been written by List.
    bool listed = true;
    EXPECT_TRUE(List(U16(path), &listed).empty()) << path;
    EXPECT_FALSE(listed) << path;
  }
  ASSERT_EQ(mkdir((folder / "empty").c_str(), 0755), 0);
  // Starts false for the same reason; even an empty folder yields "." and "..", so its size is 2.
  bool listed = false;
  EXPECT_EQ(List(U16(folder / "empty"), &listed).size(), 2u) << ". and ..";
  EXPECT_TRUE(listed) << "an empty folder is listed to its end";
}

// The entries are appended: what the vector held stays in front.
TEST(ListingTest, EntriesAreAppendedInTheSystemsOrder) {
  TempFolder folder;
  for (int i = 0; i < 300; ++i) WriteFile(folder / ("track " + std::to_string(i) + ".mp3"), "x");
  std::vector<std::string> order;
  // readdir's own order for the same folder, read directly, is what ListFolder must reproduce
  // entry for entry.
  DIR* dir = opendir(folder.path().c_str());
  ASSERT_NE(dir, nullptr);
  while (const dirent* entry = readdir(dir)) order.push_back(entry->d_name);
  closedir(dir);

  // The vector already holds one entry, so the appended listing starts at index 1 and the size
  // grows by exactly the number of readdir entries.
  std::vector<platform::FolderEntry> found(1);
  found[0].name = u"kept";
  ASSERT_TRUE(platform::ListFolder(U16(folder.path()), found));
  ASSERT_EQ(found.size(), order.size() + 1);
  EXPECT_EQ(found[0].name, u"kept");
  for (std::size_t i = 0; i < order.size(); ++i)
    EXPECT_EQ(Narrow(found[i + 1].name), order[i]) << "entry " << i;
}

}  // namespace
