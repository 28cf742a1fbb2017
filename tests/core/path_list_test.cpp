// TrackList's storage: every path comes back as appended, wherever it lies in the blocks.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/path_list.h"

namespace {

// Paths of chosen lengths with characters that tell them apart, non-Latin ones too.
std::u16string PathOfLength(std::size_t length, std::size_t seed) {
  std::u16string path(length, u'a');
  for (std::size_t i = 0; i < length; ++i) {
    path[i] = static_cast<char16_t>(i % 7 == 0            ? u'/'
                                    : (i + seed) % 3 == 0 ? u'\u00e9' + seed % 40
                                                          : u'a' + (i + seed) % 26);
  }
  return path;
}

void ExpectHolds(const PathList& list, const std::vector<std::u16string>& expected) {
  ASSERT_EQ(list.size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) {
    ASSERT_EQ(list[i], expected[i]) << "path " << i << " of length " << expected[i].size();
  }
  std::size_t index = 0;
  for (const std::u16string& path : list) {
    ASSERT_LT(index, expected.size());
    EXPECT_EQ(path, expected[index]) << "iterated path " << index;
    ++index;
  }
  EXPECT_EQ(index, expected.size());
}

TEST(PathList, StartsEmpty) {
  PathList list;
  EXPECT_TRUE(list.empty());
  EXPECT_EQ(list.size(), 0u);
  EXPECT_TRUE(list.begin() == list.end());
}

// Lengths chosen so that paths end exactly on, start exactly on, and run across
// the 32,768-character block boundaries, including one longer than a whole block.
TEST(PathList, EveryPathComesBackWhereverItLies) {
  struct Case {
    const char* name;
    std::vector<std::size_t> lengths;
  };
  const std::vector<Case> cases = {
      {"short paths", {1, 50, 260, 3}},
      {"an empty path between others", {10, 0, 10}},
      {"the first block filled exactly, then a new one", {32768, 5}},
      {"a path across the first boundary", {32760, 20, 7}},
      {"a path longer than two blocks", {3, 70000, 9}},
      {"many paths over several blocks", std::vector<std::size_t>(3000, 61)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PathList list;
    std::vector<std::u16string> expected;
    for (std::size_t i = 0; i < c.lengths.size(); ++i) {
      expected.push_back(PathOfLength(c.lengths[i], i));
      list.push_back(expected.back());
    }
    ExpectHolds(list, expected);
  }
}

TEST(PathList, ClearEmptiesAndTheListFillsAgain) {
  PathList list;
  for (int i = 0; i < 2000; ++i) list.push_back(PathOfLength(40, static_cast<std::size_t>(i)));
  list.clear();
  EXPECT_TRUE(list.empty());
  EXPECT_TRUE(list.begin() == list.end());
  list.push_back(u"/music/b.mp3");
  list.push_back(u"/music/a.mp3");
  ExpectHolds(list, {u"/music/b.mp3", u"/music/a.mp3"});
}

}  // namespace
