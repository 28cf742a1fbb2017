// Directory listings over FindFirstFileExW / FindNextFileW on real folders, paths past
// MAX_PATH and the \\?\ rule for them included.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "long_path.h"
#include "platform/files.h"
#include "test_support.h"

namespace {

// The two flags ListAll keeps for each name, copied from a FolderEntry's isFolder and
// isFolderLink.
struct Entry {
  bool folder;
  bool link;
};

// Everything ListFolder hands out for `folder`, by name; `listed` is its answer.
std::map<std::u16string, Entry> ListAll(const std::u16string& folder, bool* listed = nullptr) {
  // ListFolder appends to `found`; its answer says whether the listing reached its end, and it is
  // passed out through `listed` when asked for.
  std::vector<platform::FolderEntry> found;
  const bool complete = platform::ListFolder(folder, found);
  if (listed) *listed = complete;
  std::map<std::u16string, Entry> entries;
  for (const platform::FolderEntry& entry : found) {
    // The check runs before the assignment below, because a map would quietly overwrite a second
    // entry of the same name and hide the repeat.
    EXPECT_EQ(entries.count(entry.name), 0u) << "listed twice: " << Narrow(entry.name);
    entries[entry.name] = Entry{entry.isFolder, entry.isFolderLink};
  }
  return entries;
}

// Each test works in a fresh folder under the temp path, named by the process id, so runs in
// separate processes do not meet in one folder.
class ListingTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // GetTempPathW answers with a trailing backslash, so the name is appended without a separator
    // of its own.
    wchar_t temp[MAX_PATH] = {};
    ::GetTempPathW(MAX_PATH, temp);
    root_ = std::wstring(temp) + L"shufflo-listing-" + std::to_wstring(::GetCurrentProcessId());
    // Clears anything a run with the same process id left behind; on a folder that is not there
    // the search fails and only a failing RemoveDirectoryW runs.
    RemoveTree(root_);
    ASSERT_TRUE(::CreateDirectoryW(root_.c_str(), nullptr));
  }
  void TearDown() override { RemoveTree(root_); }

  // The test's own file calls take the \\?\ form, so they reach deep paths on Windows too.
  static std::wstring Prefixed(const std::wstring& path) { return L"\\\\?\\" + path; }

  // `name` is relative to root_ and may hold backslashes for a file in a subfolder made earlier.
  // CREATE_ALWAYS overwrites a file of that name, and `attributes` apply as the file is made.
  void MakeFile(const std::wstring& name, DWORD attributes = FILE_ATTRIBUTE_NORMAL) {
    const std::wstring path = Prefixed(root_ + L"\\" + name);
    HANDLE file =
        ::CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, attributes, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE) << Narrow(path);
    ::CloseHandle(file);
  }
  // CreateDirectoryW makes one level only, so the parents must exist. It takes no attributes, so
  // they are set afterwards; 0 leaves the defaults.
  void MakeFolder(const std::wstring& name, DWORD attributes = 0) {
    const std::wstring path = Prefixed(root_ + L"\\" + name);
    ASSERT_TRUE(::CreateDirectoryW(path.c_str(), nullptr)) << Narrow(path);
    if (attributes) ::SetFileAttributesW(path.c_str(), attributes);
  }

  // Depth first: a folder is emptied before it is removed. Each entry's attributes are reset to
  // normal first, since DeleteFileW does not delete a read-only file.
  static void RemoveTree(const std::wstring& folder) {
    WIN32_FIND_DATAW data;
    HANDLE search = ::FindFirstFileW(Prefixed(folder + L"\\*").c_str(), &data);
    if (search != INVALID_HANDLE_VALUE) {
      do {
        const std::wstring name = data.cFileName;
        if (name == L"." || name == L"..") continue;
        const std::wstring path = folder + L"\\" + name;
        ::SetFileAttributesW(Prefixed(path).c_str(), FILE_ATTRIBUTE_NORMAL);
        if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
          // A folder that is a reparse point, such as the link made below, is removed without
          // descending, so its target is not emptied through it.
          if (!(data.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT)) RemoveTree(path);
          ::RemoveDirectoryW(Prefixed(path).c_str());
        } else {
          ::DeleteFileW(Prefixed(path).c_str());
        }
      } while (::FindNextFileW(search, &data));
      ::FindClose(search);
    }
    ::RemoveDirectoryW(Prefixed(folder).c_str());
  }

  std::u16string Root() const { return U16(root_); }

  std::wstring root_;
};

TEST_F(ListingTest, ListsEveryEntryHiddenAndSystemOnesAndTheDotEntriesIncluded) {
  MakeFile(L"Song.mp3");
  // Listing with "*.*" also returns names that contain no dot.
  MakeFile(L"Track 01");  // a name without a dot is listed by "*.*" too
  MakeFile(L"hidden.mp3", FILE_ATTRIBUTE_HIDDEN);
  MakeFile(L"system.ogg", FILE_ATTRIBUTE_SYSTEM);
  MakeFile(L"read-only.wma", FILE_ATTRIBUTE_READONLY);
  MakeFolder(L"Album.mp3");
  MakeFolder(L"Hidden Folder", FILE_ATTRIBUTE_HIDDEN);

  bool listed = false;
  const auto entries = ListAll(Root(), &listed);
  EXPECT_TRUE(listed);

  // The dot entries count as folders, and no entry here is a link.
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
  // Equal sizes, with every expected name found below, mean no name outside this list was handed
  // out.
  EXPECT_EQ(entries.size(), expected.size());
  for (const auto& want : expected) {
    auto found = entries.find(want.first);
    ASSERT_NE(found, entries.end()) << "missing " << Narrow(want.first);
    EXPECT_EQ(found->second.folder, want.second) << Narrow(want.first);
    EXPECT_FALSE(found->second.link) << Narrow(want.first);
  }
}

// With and without a trailing separator the answer is the same four entries: ".", "..", a.mp3 and
// b.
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

// A folder that does not exist, a name of 300 characters (longer than one path component may be),
// and a file. The vector holds one entry beforehand to show a failure appends nothing.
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
  // 600 files plus ".", ".." and the entry already held give the 603 checked below.
  constexpr int kFiles = 600;
  for (int i = 0; i < kFiles; ++i) MakeFile(L"track " + std::to_wstring(i) + L".mp3");
  std::vector<platform::FolderEntry> entries(1);
  entries[0].name = u"kept";
  ASSERT_TRUE(platform::ListFolder(Root(), entries));
  ASSERT_EQ(entries.size(), static_cast<std::size_t>(kFiles + 3)) << "kept, . and .. and the files";
  EXPECT_EQ(entries[0].name, u"kept");
  std::map<std::u16string, int> seen;
  // Starts at 1 to leave out the "kept" entry.
  for (std::size_t i = 1; i < entries.size(); ++i) ++seen[entries[i].name];
  for (int i = 0; i < kFiles; ++i)
    EXPECT_EQ(seen[U16(L"track " + std::to_wstring(i) + L".mp3")], 1) << "track " << i;
}

// The identity must match across a trailing separator, another letter case and a route through
// "..", differ for another folder, and be empty for a missing folder or a file.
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
  // The link counts as made only when the call succeeded and the link can be read back.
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

// tail is 1 + 250 + 10 = 261 characters, so each path that holds it passes MAX_PATH (260). at259
// is "C:\" plus 256 characters, 259 in all, and stays as it is; one more character reaches 260 and
// takes the prefix. Forward slashes become backslashes only in paths that take the prefix.
// Relative, drive-relative, rooted, device and already prefixed paths are returned as they are.
TEST(ExtendedLengthPath, PrefixesAbsolutePathsOfMaxPathCharactersOrMore) {
  const std::u16string tail = u"\\" + std::u16string(250, u'a') + u"\\track.mp3";
  std::u16string slashTail = tail;
  std::replace(slashTail.begin(), slashTail.end(), u'\\', u'/');
  const std::u16string at259 = u"C:\\" + std::u16string(256, u'b');
  struct Row {
    const char* what;
    std::u16string path, expected;
  } rows[] = {
      {"drive path", u"C:\\Music" + tail, u"\\\\?\\C:\\Music" + tail},
      {"lower-case drive", u"d:\\Music" + tail, u"\\\\?\\d:\\Music" + tail},
      {"UNC path", u"\\\\server\\share" + tail, u"\\\\?\\UNC\\server\\share" + tail},
      {"forward slashes", u"C:/Music" + slashTail, u"\\\\?\\C:\\Music" + tail},
      {"forward-slash UNC", u"//server/share" + slashTail, u"\\\\?\\UNC\\server\\share" + tail},
      {"already prefixed", u"\\\\?\\C:\\Music" + tail, u"\\\\?\\C:\\Music" + tail},
      {"prefixed UNC", u"\\\\?\\UNC\\s\\h" + tail, u"\\\\?\\UNC\\s\\h" + tail},
      {"device prefix", u"\\\\.\\C:\\Music" + tail, u"\\\\.\\C:\\Music" + tail},
      {"short path", u"C:\\Music\\track.mp3", u"C:\\Music\\track.mp3"},
      {"short path with slashes", u"C:/Music/track.mp3", u"C:/Music/track.mp3"},
      {"short UNC path", u"\\\\server\\share\\a.mp3", u"\\\\server\\share\\a.mp3"},
      {"259 characters", at259, at259},
      {"260 characters", at259 + u"c", u"\\\\?\\" + at259 + u"c"},
      {"relative", u"Music" + tail, u"Music" + tail},
      {"rooted without a drive", u"\\Music" + tail, u"\\Music" + tail},
      {"relative to a drive", u"C:Music" + tail, u"C:Music" + tail},
      {"empty", u"", u""},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(platform::win32_backend::ExtendedLengthPath(row.path), row.expected)
        << row.what << ": " << Narrow(row.path);
  }
}

TEST(ExtendedLengthPath, TheShortNameGoesBackWithoutThePrefix) {
  struct Row {
    std::u16string path, expected;
  } rows[] = {
      {u"\\\\?\\C:\\MUSIC~1\\A.MP3", u"C:\\MUSIC~1\\A.MP3"},
      {u"\\\\?\\UNC\\server\\share\\A.MP3", u"\\\\server\\share\\A.MP3"},
      {u"C:\\MUSIC~1\\A.MP3", u"C:\\MUSIC~1\\A.MP3"},
      // A volume path has no form without the prefix.
      {u"\\\\?\\Volume{01234567-89ab-cdef-0123-456789abcdef}\\A.MP3",
       u"\\\\?\\Volume{01234567-89ab-cdef-0123-456789abcdef}\\A.MP3"},
  };
  for (const Row& row : rows)
    EXPECT_EQ(platform::win32_backend::WithoutExtendedPrefix(row.path), row.expected)
        << Narrow(row.path);
}

// Everything a listing hands out, in order, for comparing two spellings of one folder.
std::vector<std::u16string> Listed(const std::u16string& folder) {
  // Folder names get a trailing backslash so that two listings compare on the folder flag too; the
  // order is the one ListFolder gave.
  std::vector<platform::FolderEntry> entries;
  EXPECT_TRUE(platform::ListFolder(folder, entries)) << Narrow(folder);
  std::vector<std::u16string> names;
  for (const platform::FolderEntry& entry : entries)
    names.push_back(entry.name + (entry.isFolder ? u"\\" : u""));
  return names;
}

// Folders and files deeper than MAX_PATH. Wine opens such paths as they are, so
// listings there pass with or without the \\?\ form; on Windows without it
// FindFirstFileExW fails with ERROR_PATH_NOT_FOUND ("Maximum Path Length Limitation").
// That the form reaches the system is shown by the failure line the report test reads.
class LongPathTest : public ListingTest {
 protected:
  void SetUp() override {
    ListingTest::SetUp();
    // Ten folders of 28 characters: the track lies more than 300 characters deep.
    for (int i = 0; i < 10; ++i) {
      // Each level is 26 characters of text plus a two-digit number, 28 in all; the ten levels and
      // nine separators make 289 characters below the root, and each level is made before the
      // next.
      deep_ += (deep_.empty() ? L"" : L"\\") + std::wstring(L"a folder with a long name ") +
               std::to_wstring(10 + i);
      MakeFolder(deep_);
    }
    MakeFile(deep_ + L"\\the deep track.mp3");
    MakeFile(deep_ + L"\\another track.ogg");
    MakeFolder(deep_ + L"\\a folder inside");
    // The deep folder and the track name together pass 300 characters, well past MAX_PATH.
    ASSERT_GT(DeepFolder().size() + std::string("\\the deep track.mp3").size(), 300u);
  }

  std::u16string DeepFolder() const { return Root() + u"\\" + U16(deep_); }

  std::wstring deep_;  // below the root
};

// The short spelling stays under 200 characters, so it lists without the prefix and is a baseline
// for the deep spelling.
TEST_F(LongPathTest, AFolderPastMaxPathListsAsItsShortSpellingDoes) {
  const std::u16string shortSpelling = platform::ShortPathName(DeepFolder());
  ASSERT_FALSE(shortSpelling.empty()) << "Wine keeps 8.3 names";
  ASSERT_LT(shortSpelling.size(), 200u) << Narrow(shortSpelling);

  const std::vector<std::u16string> deep = Listed(DeepFolder());
  EXPECT_EQ(deep, Listed(shortSpelling)) << "same names in the same order";
  EXPECT_EQ(deep, Listed(DeepFolder() + u"\\")) << "with a trailing separator";
  EXPECT_NE(std::find(deep.begin(), deep.end(), u"the deep track.mp3"), deep.end());
  EXPECT_NE(std::find(deep.begin(), deep.end(), u"a folder inside\\"), deep.end());
  // ".", "..", the two tracks and the inner folder.
  EXPECT_EQ(deep.size(), 5u);

  const std::string identity = platform::FolderIdentity(DeepFolder());
  EXPECT_FALSE(identity.empty());
  EXPECT_EQ(platform::FolderIdentity(shortSpelling), identity);
}

TEST_F(LongPathTest, ALongSpellingIsMadeFullBeforeThePrefix) {
  // The \\?\ form resolves no "." or ".." and takes no '/': a spelling of a short
  // folder stretched past MAX_PATH with them must list what the folder holds.
  std::u16string stretched = Root();
  while (stretched.size() < 300) stretched += u"\\.\\x\\..";
  stretched += u"/";
  ASSERT_GE(stretched.size(), 300u);
  EXPECT_EQ(Listed(stretched), Listed(Root()));
  EXPECT_EQ(platform::FolderIdentity(stretched), platform::FolderIdentity(Root()));
  // Once resolved, the spelling is Root() with a trailing separator, below MAX_PATH, so it comes
  // back with no prefix.
  EXPECT_EQ(platform::win32_backend::LongPathForm(stretched), Root() + u"\\")
      << "made full, and short enough then to go without the prefix";
  // The same stretch on the deep folder still resolves past MAX_PATH, so that form keeps the
  // prefix.
  const std::u16string deepStretched = DeepFolder() + u"\\.\\x\\../";
  EXPECT_EQ(platform::win32_backend::LongPathForm(deepStretched),
            u"\\\\?\\" + DeepFolder() + u"\\");
}

TEST_F(LongPathTest, ShortPathNameGivesAnOpenableNameOnlyWhereOneHelps) {
  const std::u16string track = DeepFolder() + u"\\the deep track.mp3";
  const std::u16string shortName = platform::ShortPathName(track);
  ASSERT_FALSE(shortName.empty()) << Narrow(track);
  EXPECT_LT(shortName.size(), static_cast<size_t>(MAX_PATH)) << Narrow(shortName);
  EXPECT_EQ(shortName.rfind(u"\\\\?\\", 0), std::u16string::npos) << "no prefix for MCI";
  // The short name opens the same file, without any prefix.
  auto fileIndex = [](const std::wstring& path) {
    HANDLE file = ::CreateFileW(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                OPEN_EXISTING, 0, nullptr);
    BY_HANDLE_FILE_INFORMATION information = {};
    if (file == INVALID_HANDLE_VALUE) return std::string("not opened");
    ::GetFileInformationByHandle(file, &information);
    ::CloseHandle(file);
    return std::to_string(information.nFileIndexHigh) + ":" +
           std::to_string(information.nFileIndexLow);
  };
  EXPECT_EQ(fileIndex(W(shortName)), fileIndex(Prefixed(W(track))));

  // No name that helps: a path of 8.3 names already, a missing file, and a path whose
  // short form is still MAX_PATH long or more.
  wchar_t system[MAX_PATH] = {};
  ::GetSystemDirectoryW(system, MAX_PATH);
  // 28 names of 8 characters, already 8.3, with 27 separators: 251 characters below the root that
  // a short form cannot shrink, so root, folders and the file's short name together are expected
  // to reach MAX_PATH.
  std::wstring eightDotThree;
  for (int i = 0; i < 28; ++i) {
    eightDotThree += (i ? L"\\" : L"") + std::wstring(L"dir") + std::to_wstring(10000 + i);
    MakeFolder(eightDotThree);
  }
  MakeFile(eightDotThree + L"\\long track name.mp3");
  struct Row {
    const char* what;
    std::u16string path;
  } rows[] = {
      {"8.3 names", U16(system) + u"\\kernel32.dll"},
      {"missing", DeepFolder() + u"\\no such track.mp3"},
      {"still too long", Root() + u"\\" + U16(eightDotThree) + u"\\long track name.mp3"},
  };
  // In every row the answer is empty: nothing shorter that helps, or no file at all.
  for (const Row& row : rows)
    EXPECT_EQ(platform::ShortPathName(row.path), u"") << row.what << ": " << Narrow(row.path);
}

}  // namespace
