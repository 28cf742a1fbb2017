// Directory listings over FindFirstFileW / FindNextFileW on real folders.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>

#include "platform/files.h"
#include "test_support.h"

namespace {

struct Entry {
  bool folder;
  bool link;
};

// Everything listing `number` hands out, by name.
std::map<std::u16string, Entry> ListAll(int number) {
  std::map<std::u16string, Entry> entries;
  while (platform::NextEntry(number)) {
    entries[platform::EntryName(number)] =
        Entry{platform::EntryIsFolder(number), platform::EntryIsFolderLink(number)};
  }
  return entries;
}

class ListingTest : public ::testing::Test {
 protected:
  void SetUp() override {
    wchar_t temp[MAX_PATH] = {};
    ::GetTempPathW(MAX_PATH, temp);
    root_ = std::wstring(temp) + L"shufflo-listing-" + std::to_wstring(::GetCurrentProcessId());
    RemoveTree(root_);
    ASSERT_TRUE(::CreateDirectoryW(root_.c_str(), nullptr));
  }
  void TearDown() override { RemoveTree(root_); }

  void MakeFile(const std::wstring& name, DWORD attributes = FILE_ATTRIBUTE_NORMAL) {
    const std::wstring path = root_ + L"\\" + name;
    HANDLE file =
        ::CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, attributes, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE) << Narrow(path);
    ::CloseHandle(file);
  }
  void MakeFolder(const std::wstring& name, DWORD attributes = 0) {
    const std::wstring path = root_ + L"\\" + name;
    ASSERT_TRUE(::CreateDirectoryW(path.c_str(), nullptr)) << Narrow(path);
    if (attributes) ::SetFileAttributesW(path.c_str(), attributes);
  }

  static void RemoveTree(const std::wstring& folder) {
    WIN32_FIND_DATAW data;
    HANDLE search = ::FindFirstFileW((folder + L"\\*").c_str(), &data);
    if (search != INVALID_HANDLE_VALUE) {
      do {
        const std::wstring name = data.cFileName;
        if (name == L"." || name == L"..") continue;
        const std::wstring path = folder + L"\\" + name;
        ::SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_NORMAL);
        if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
          if (!(data.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT)) RemoveTree(path);
          ::RemoveDirectoryW(path.c_str());
        } else {
          ::DeleteFileW(path.c_str());
        }
      } while (::FindNextFileW(search, &data));
      ::FindClose(search);
    }
    ::RemoveDirectoryW(folder.c_str());
  }

  std::u16string Root() const { return U16(root_); }

  std::wstring root_;
};

TEST_F(ListingTest, ListsEveryEntryHiddenAndSystemOnesAndTheDotEntriesIncluded) {
  MakeFile(L"Song.mp3");
  MakeFile(L"Track 01");  // a name without a dot is listed by "*.*" too
  MakeFile(L"hidden.mp3", FILE_ATTRIBUTE_HIDDEN);
  MakeFile(L"system.ogg", FILE_ATTRIBUTE_SYSTEM);
  MakeFile(L"read-only.wma", FILE_ATTRIBUTE_READONLY);
  MakeFolder(L"Album.mp3");
  MakeFolder(L"Hidden Folder", FILE_ATTRIBUTE_HIDDEN);

  ASSERT_TRUE(platform::OpenListing(10, Root(), u""));
  const auto entries = ListAll(10);
  platform::CloseListing(10);

  const std::map<std::u16string, bool> expected = {
      {u".", true},
      {u"..", true},
      {u"Song.mp3", false},
      {u"Track 01", false},
      {u"hidden.mp3", false},
      {u"system.ogg", false},
      {u"read-only.wma", false},
      {u"Album.mp3", true},
      {u"Hidden Folder", true},
  };
  EXPECT_EQ(entries.size(), expected.size());
  for (const auto& want : expected) {
    auto found = entries.find(want.first);
    ASSERT_NE(found, entries.end()) << "missing " << Narrow(want.first);
    EXPECT_EQ(found->second.folder, want.second) << Narrow(want.first);
    EXPECT_FALSE(found->second.link) << Narrow(want.first);
  }
}

TEST_F(ListingTest, TheSearchTextGetsOneSeparatorAndThePattern) {
  MakeFile(L"a.mp3");
  MakeFile(L"b.ogg");
  const std::u16string spellings[] = {Root(), Root() + u"\\"};
  for (const std::u16string& folder : spellings) {
    ASSERT_TRUE(platform::OpenListing(10, folder, u"*.mp3")) << Narrow(folder);
    const auto entries = ListAll(10);
    ASSERT_EQ(entries.size(), 1u) << Narrow(folder);
    EXPECT_EQ(entries.begin()->first, u"a.mp3") << Narrow(folder);
  }
  platform::CloseListing(10);
}

TEST_F(ListingTest, NothingMatchingIsAnOpenEmptyListingAndAMissingFolderNoListing) {
  ASSERT_TRUE(platform::OpenListing(10, Root(), u"*.flac"));
  EXPECT_FALSE(platform::NextEntry(10));
  EXPECT_FALSE(platform::NextEntry(10)) << "the end stays the end";
  EXPECT_EQ(platform::EntryName(10), u"");
  platform::CloseListing(10);

  EXPECT_FALSE(platform::OpenListing(11, Root() + u"\\no such folder", u""));
  EXPECT_FALSE(platform::NextEntry(11));
  EXPECT_FALSE(platform::EntryIsFolder(11));

  const std::u16string tooLong = Root() + u"\\" + std::u16string(300, u'x');
  EXPECT_FALSE(platform::OpenListing(12, tooLong, u""));
  EXPECT_FALSE(platform::NextEntry(12));
  platform::CloseListing(99);  // an unknown number does nothing
}

TEST_F(ListingTest, NestedListingsAreIndependentByNumber) {
  MakeFolder(L"sub");
  MakeFile(L"top.mp3");
  MakeFile(L"sub\\inner.mp3");
  ASSERT_TRUE(platform::OpenListing(10, Root(), u""));
  std::map<std::u16string, int> seen;
  while (platform::NextEntry(10)) {
    const std::u16string name = platform::EntryName(10);
    seen[name] = 10;
    if (name == u"sub") {
      ASSERT_TRUE(platform::OpenListing(11, Root() + u"\\sub", u""));
      for (const auto& inner : ListAll(11)) seen[inner.first] = 11;
      platform::CloseListing(11);
      EXPECT_EQ(platform::EntryName(10), u"sub") << "the outer listing keeps its entry";
    }
  }
  platform::CloseListing(10);
  EXPECT_EQ(seen[u"top.mp3"], 10);
  EXPECT_EQ(seen[u"inner.mp3"], 11);
}

TEST_F(ListingTest, ReopeningANumberStartsAfresh) {
  MakeFile(L"only.mp3");
  ASSERT_TRUE(platform::OpenListing(10, Root(), u"*.mp3"));
  ASSERT_TRUE(platform::NextEntry(10));
  ASSERT_TRUE(platform::OpenListing(10, Root(), u"*.mp3"));
  EXPECT_EQ(ListAll(10).size(), 1u);
  platform::CloseListing(10);
}

TEST_F(ListingTest, FolderIdentityIsEqualExactlyForTheSameFolder) {
  MakeFolder(L"Same");
  MakeFolder(L"Other");
  const std::string same = platform::FolderIdentity(Root() + u"\\Same");
  ASSERT_FALSE(same.empty());
  const std::u16string spellings[] = {Root() + u"\\Same\\", Root() + u"\\SAME",
                                      Root() + u"\\Other\\..\\Same"};
  for (const std::u16string& spelling : spellings)
    EXPECT_EQ(platform::FolderIdentity(spelling), same) << Narrow(spelling);
  EXPECT_NE(platform::FolderIdentity(Root() + u"\\Other"), same);
  EXPECT_EQ(platform::FolderIdentity(Root() + u"\\Missing"), "");
  MakeFile(L"file.mp3");
  EXPECT_EQ(platform::FolderIdentity(Root() + u"\\file.mp3"), "") << "a file is no folder";
}

TEST_F(ListingTest, AFolderLinkCountsAsAFolderAndAsALink) {
  MakeFolder(L"Target");
  MakeFile(L"Target\\inside.mp3");
  const std::wstring link = root_ + L"\\Link";
  const std::wstring target = root_ + L"\\Target";
  // Some systems (Wine 8) answer success without making the link.
  const bool made =
      ::CreateSymbolicLinkW(link.c_str(), target.c_str(), SYMBOLIC_LINK_FLAG_DIRECTORY) &&
      ::GetFileAttributesW(link.c_str()) != INVALID_FILE_ATTRIBUTES;
  if (!made) GTEST_SKIP() << "this system makes no folder links";
  ASSERT_TRUE(platform::OpenListing(10, Root(), u""));
  const auto entries = ListAll(10);
  platform::CloseListing(10);
  ASSERT_EQ(entries.count(u"Link"), 1u);
  EXPECT_TRUE(entries.at(u"Link").folder);
  EXPECT_TRUE(entries.at(u"Link").link);
  EXPECT_FALSE(entries.at(u"Target").link);
  EXPECT_EQ(platform::FolderIdentity(U16(link)), platform::FolderIdentity(U16(target)))
      << "the identity follows the link";
}

TEST(PathSeparator, IsTheBackslash) { EXPECT_EQ(platform::PathSeparator(), u'\\'); }

}  // namespace
