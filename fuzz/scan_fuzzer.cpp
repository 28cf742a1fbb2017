// The folder walk and its extension rule on any names a listing can hand out. The
// tree comes from the input, one entry a line: "name/" is a folder whose entries
// follow until a line "..", every other line a file. The first byte picks the
// separator. The walk's result is checked against a walk written here afresh.
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "common/program_state.h"
#include "fuzz_check.h"
#include "library/scan.h"
#include "platform/files.h"

namespace {

struct Entry {
  std::u16string name;
  bool folder;
};

char16_t separator = u'/';
std::map<std::u16string, std::vector<Entry>> tree;  // folder path -> its entries

}  // namespace

namespace platform {

char16_t PathSeparator() { return separator; }

// Called from the walk's threads: the tree is only read while the walk runs.
bool ListFolder(const std::u16string& folder, std::vector<FolderEntry>& entries) {
  const auto found = tree.find(folder);
  if (found == tree.end()) return false;
  for (const Entry& entry : found->second) entries.push_back({entry.name, entry.folder, false});
  return true;
}
std::string FolderIdentity(const std::u16string& folder) {
  return std::string(folder.begin(), folder.end());
}

}  // namespace platform

namespace {

// The extension: what follows the last dot, unless a space or separator comes after
// it or the dot opens the name or follows a separator.
bool Accepted(const std::u16string& name) {
  const std::size_t dot = name.rfind(u'.');
  if (dot == std::u16string::npos || dot == 0) return false;
  if (name[dot - 1] == u'/' || name[dot - 1] == u'\\') return false;
  std::u16string extension = name.substr(dot + 1);
  if (extension.empty() || extension.find_first_of(u" /\\") != std::u16string::npos) return false;
  for (char16_t& c : extension) {
    if (c >= u'a' && c <= u'z') c = static_cast<char16_t>(c + u'A' - u'a');
  }
  return std::u16string(u"M4A:MP3:OGG:WMA").find(extension) != std::u16string::npos;
}

void Expect(const std::u16string& folder, std::vector<std::u16string>& found) {
  const auto entries = tree.find(folder);
  if (entries == tree.end()) return;
  for (const Entry& entry : entries->second) {
    const std::u16string path = folder + separator + entry.name;
    if (entry.folder) {
      if (entry.name != u"." && entry.name != u"..") Expect(path, found);
    } else if (Accepted(entry.name)) {
      found.push_back(path);
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  separator = (data[0] & 1) != 0 ? u'\\' : u'/';
  const std::u16string top = (data[0] & 2) != 0 ? u"M:" : u"/music";
  tree.clear();

  std::vector<std::u16string> path{top};
  tree[top] = {{u".", true}, {u"..", true}};
  for (std::string_view line :
       fuzz::Lines(std::string_view(reinterpret_cast<const char*>(data) + 1, size - 1))) {
    if (line == "..") {
      if (path.size() > 1) path.pop_back();
      continue;
    }
    const bool folder = !line.empty() && line.back() == '/';
    std::u16string name = fuzz::Text(folder ? line.substr(0, line.size() - 1) : line);
    tree[path.back()].push_back({name, folder});
    if (folder && name != u"." && name != u"..") {
      path.push_back(path.back() + separator + name);
      tree.emplace(path.back(), std::vector<Entry>{{u".", true}, {u"..", true}});
    }
  }

  std::vector<std::u16string> expected;
  Expect(top, expected);
  ExtensionList = u"M4A:MP3:OGG:WMA";
  TrackList.clear();
  // Given with a trailing separator, as the folder prompt hands it out.
  FUZZ_CHECK(ScanFolder(top + separator, 10) == 0, "the walk's result");
  FUZZ_CHECK(TrackList.size() == expected.size(), std::to_string(TrackList.size()) + " found, " +
                                                      std::to_string(expected.size()) +
                                                      " expected");
  for (std::size_t i = 0; i < expected.size(); ++i) {
    FUZZ_CHECK(TrackList[i] == expected[i], "entry " + std::to_string(i) + ": " +
                                                Shown(TrackList[i]) + ", expected " +
                                                Shown(expected[i]));
  }
  return 0;
}
