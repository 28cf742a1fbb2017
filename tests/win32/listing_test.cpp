// Directory listings over FindFirstFileExW / FindNextFileW on real folders.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "platform/files.h"
#include "test_support.h"

namespace {

struct Entry {
  bool folder;
  bool link;
};

// Everything ListFolder hands out for `folder`, by name; `listed` is its answer.
std::map<std::u16string, Entry> ListAll(const std::u16string& folder, bool* listed = nullptr) {
  std::vector<platform::FolderEntry> found;
  const bool complete = platform::ListFolder(folder, found);
  if (listed) *listed = complete;
  std::map<std::u16string, Entry> entries;
  for (const platform::FolderEntry& entry : found) {
    EXPECT_EQ(entries.count(entry.name), 0u) << "listed twice: " << Narrow(entry.name);
    entries[entry.name] = Entry{entry.isFolder, entry.isFolderLink};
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

  bool listed = false;
  const auto entries = ListAll(Root(), &listed);
  EXPECT_TRUE(listed);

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

TEST_F(ListingTest, TheSearchTextGetsOneSeparator) {
  MakeFile(L"a.mp3");
  MakeFile(L"b");
  const std::u16string spellings[] = {Root(), Root() + u"\\"};
  for (const std::u16string& folder : spellings) {
    const auto entries = ListAll(folder);
    EXPECT_EQ(entries.size(), 4u) << Narrow(folder);
    EXPECT_EQ(entries.count(u"a.mp3"), 1u) << Narrow(folder);
    EXPECT_EQ(entries.count(u"b"), 1u) << Narrow(folder);
  }
}

TEST_F(ListingTest, FoldersThatCannotBeListedGiveNothing) {
  MakeFile(L"file.mp3");
  const std::u16string unlistable[] = {Root() + u"\\no such folder",
                                       Root() + u"\\" + std::u16string(300, u'x'),
                                       Root() + u"\\file.mp3"};
  for (const std::u16string& folder : unlistable) {
    std::vector<platform::FolderEntry> entries(1);
    EXPECT_FALSE(platform::ListFolder(folder, entries)) << Narrow(folder);
    EXPECT_EQ(entries.size(), 1u) << "nothing appended for " << Narrow(folder);
  }
}

// Many entries (several large fetches), appended after what the vector held.
TEST_F(ListingTest, ManyEntriesAreAppendedEachOnce) {
  constexpr int kFiles = 600;
  for (int i = 0; i < kFiles; ++i) MakeFile(L"track " + std::to_wstring(i) + L".mp3");
  std::vector<platform::FolderEntry> entries(1);
  entries[0].name = u"kept";
  ASSERT_TRUE(platform::ListFolder(Root(), entries));
  ASSERT_EQ(entries.size(), static_cast<std::size_t>(kFiles + 3)) << "kept, . and .. and the files";
  EXPECT_EQ(entries[0].name, u"kept");
  std::map<std::u16string, int> seen;
  for (std::size_t i = 1; i < entries.size(); ++i) ++seen[entries[i].name];
  for (int i = 0; i < kFiles; ++i)
    EXPECT_EQ(seen[U16(L"track " + std::to_wstring(i) + L".mp3")], 1) << "track " << i;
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
  const auto entries = ListAll(Root());
  ASSERT_EQ(entries.count(u"Link"), 1u);
  EXPECT_TRUE(entries.at(u"Link").folder);
  EXPECT_TRUE(entries.at(u"Link").link);
  EXPECT_FALSE(entries.at(u"Target").link);
  EXPECT_EQ(platform::FolderIdentity(U16(link)), platform::FolderIdentity(U16(target)))
      << "the identity follows the link";
}

TEST(PathSeparator, IsTheBackslash) { EXPECT_EQ(platform::PathSeparator(), u'\\'); }

}  // namespace
