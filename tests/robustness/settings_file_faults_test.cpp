// The settings file on Linux when the file or the disk misbehaves: whatever is in
// the file, reading never fails or hangs; a write either stores the value and keeps
// every line the program does not own, or reports failure and leaves the file as it
// was, with nothing else left behind.
#include <dirent.h>
#include <fcntl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <functional>
#include <future>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "../common/test_text.h"
#include "../linux/temp_folder.h"
#include "settings/settings_file.h"

namespace {

using linux_test::Names;
using linux_test::ReadFile;
using linux_test::TempFolder;
using linux_test::WriteFile;

// Files of megabytes are cut short in failure messages.
constexpr std::size_t kShownBytes = 120;

// The file's lines without their line breaks; a lone "\r" before the break or at the
// end counts as part of the break.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t begin = 0;
  while (begin < text.size()) {
    std::size_t end = text.find('\n', begin);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(begin, end - begin);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
    begin = end + 1;
  }
  return lines;
}

// True when every line of `before` but those of the key written is in `after`, in order.
bool KeepsEveryLine(const std::string& before, const std::string& after) {
  std::vector<std::string> old;
  for (const std::string& line : Lines(before)) {
    if (line.rfind("BaseDir=", 0) != 0) old.push_back(line);
  }
  const std::vector<std::string> now = Lines(after);
  std::size_t i = 0;
  for (const std::string& line : now) {
    if (i < old.size() && line == old[i]) ++i;
  }
  return i == old.size();
}

class SettingsFaultsTest : public testing::Test {
 protected:
  void SetUp() override {
    config_ = folder_ / "config";
    mkdir(config_.c_str(), 0700);
    setenv("XDG_CONFIG_HOME", config_.c_str(), 1);
    file_ = config_ + "/Shufflo.ini";
  }

  std::u16string Read(const char16_t* key) {
    return ReadSetting(SettingsFileName, SettingsGroup, key);
  }
  int Write(const char16_t* key, const char16_t* value) {
    return WriteSetting(SettingsFileName, SettingsGroup, key, value);
  }

  TempFolder folder_;
  std::string config_;
  std::string file_;
};

struct FileRow {
  const char* what;
  std::string content;
};

// Files no program of ours wrote: each must still give the new value after a write,
// with all of its own lines kept.
TEST_F(SettingsFaultsTest, AWriteIntoAnyFileReadsBackAndKeepsEveryOtherLine) {
  std::mt19937 random(20240611);
  std::string garbage(64 * 1024, '\0');
  for (char& c : garbage) c = static_cast<char>(random() & 0xFF);
  std::string big;
  for (int i = 0; big.size() < 10 * 1024 * 1024; ++i) {
    big += "[Group" + std::to_string(i) + "]\nkey=" + std::string(200, 'v') + "\n";
  }
  big += "[Config]\nBaseDir=/old/\nAutoStart=1\n";

  const FileRow rows[] = {
      {"binary garbage", garbage},
      {"binary garbage holding the group", garbage + "\n[Config]\n" + garbage.substr(0, 999)},
      {"a 10 MB file with the group at its end", big},
      {"the last line ending in a lone CR", "[Config]\nAutoStart=1\r"},
      {"the only line ending in a lone CR", "[Config]\r"},
      {"NUL bytes inside lines", std::string("[Config]\nA\0B=1\nAutoStart=1\n", 26)},
  };
  for (const FileRow& row : rows) {
    WriteFile(file_, row.content);
    (void)Read(u"BaseDir");
    ASSERT_EQ(Write(u"BaseDir", u"/music/"), 1) << row.what;
    const std::string after = ReadFile(file_);
    EXPECT_EQ(Narrow(Read(u"BaseDir")), "/music/")
        << row.what << ": \"" << Shown(after, kShownBytes) << "\"";
    EXPECT_TRUE(KeepsEveryLine(row.content, after))
        << row.what << ": lines lost in \"" << Shown(after, kShownBytes) << "\"";
    EXPECT_LE(after.size(), row.content.size() + 40) << row.what;
    EXPECT_EQ(Names(config_), std::vector<std::string>{"Shufflo.ini"})
        << row.what << ": files left behind";
  }
  // The big file's own AutoStart stayed where and what it was.
  WriteFile(file_, big);
  ASSERT_EQ(Write(u"BaseDir", u"/music/"), 1);
  const std::string after = ReadFile(file_);
  EXPECT_EQ(after.size(), big.size() + 7 - 5);
  EXPECT_EQ(after.compare(0, big.size() - 30, big, 0, big.size() - 30), 0);
  EXPECT_EQ(Narrow(Read(u"AutoStart")), "1");
}

struct NameRow {
  const char* what;
  std::u16string group;
  std::u16string key;
};

// A name the file cannot hold would be stored as something else while the write
// reports success; such writes are refused and the file stays as it was.
TEST_F(SettingsFaultsTest, NamesThatWouldReadBackAsOtherNamesAreRefused) {
  const std::string content = "[Config]\nBaseDir=/m/\n[Other]\nx=1\n";
  const NameRow rows[] = {
      {"a key like a group line", u"Other", u"[Config]"},
      {"a key like a group line after blanks", u"Other", u"\t[Config] x"},
      {"a key with a blank in front", u"Config", u" BaseDir"},
      {"a key with a blank after it", u"Config", u"BaseDir\t"},
      {"a group with a blank in front", u" Config", u"BaseDir"},
      {"a key of blanks only", u"Config", u"  "},
      {"a key holding =", u"Config", u"a=b"},
      {"a group holding ]", u"Con]fig", u"BaseDir"},
      {"a key holding a line break", u"Config", u"a\nb"},
  };
  for (const NameRow& row : rows) {
    WriteFile(file_, content);
    EXPECT_EQ(WriteSetting(SettingsFileName, row.group, row.key, u"/evil/"), 0) << row.what;
    EXPECT_EQ(ReadFile(file_), content) << row.what;
    EXPECT_EQ(Narrow(Read(u"BaseDir")), "/m/") << row.what;
  }
}

// A settings file that is no regular file: reading must not wait for a writer that
// never comes, nor read a device without end.
TEST_F(SettingsFaultsTest, ASettingsFileThatIsNoFileIsNeitherWaitedOnNorReplaced) {
  struct SpecialRow {
    const char* what;
    std::function<void(const std::string&)> make;
  };
  const SpecialRow rows[] = {
      {"a named pipe", [](const std::string& path) { ASSERT_EQ(mkfifo(path.c_str(), 0600), 0); }},
      {"a link to an endless device",
       [](const std::string& path) { ASSERT_EQ(symlink("/dev/zero", path.c_str()), 0); }},
      {"a folder", [](const std::string& path) { ASSERT_EQ(mkdir(path.c_str(), 0700), 0); }},
  };
  std::error_code ignored;
  for (const SpecialRow& row : rows) {
    std::filesystem::remove_all(file_, ignored);
    row.make(file_);
    auto read = std::async(std::launch::async, [this] { return Read(u"BaseDir"); });
    if (read.wait_for(std::chrono::seconds(5)) != std::future_status::ready) {
      ADD_FAILURE() << row.what << ": reading the settings did not return";
      // Let the blocked reader go so the test can end.
      const int writer = open(file_.c_str(), O_WRONLY | O_NONBLOCK);
      if (writer >= 0) close(writer);
      read.wait();
      continue;
    }
    EXPECT_EQ(Narrow(read.get()), "") << row.what;
    EXPECT_EQ(Write(u"BaseDir", u"/music/"), 0) << row.what;
    struct stat info {};
    ASSERT_EQ(lstat(file_.c_str(), &info), 0) << row.what;
    EXPECT_FALSE(S_ISREG(info.st_mode)) << row.what << ": replaced by a file";
    EXPECT_EQ(Names(config_), std::vector<std::string>{"Shufflo.ini"})
        << row.what << ": files left behind";
  }
  std::filesystem::remove_all(file_, ignored);
}

// A file system of its own for the settings folder: root only.
class MountedConfig {
 public:
  explicit MountedConfig(const std::string& folder) : folder_(folder) {
    mounted_ = mount("tmpfs", folder.c_str(), "tmpfs", 0, "size=64k,mode=0700") == 0;
    error_ = errno;
  }
  ~MountedConfig() {
    if (mounted_) umount2(folder_.c_str(), MNT_DETACH);
  }
  bool mounted() const { return mounted_; }
  std::string error() const { return std::strerror(error_); }
  bool ReadOnly() {
    return mount(nullptr, folder_.c_str(), nullptr, MS_REMOUNT | MS_RDONLY, "size=64k") == 0;
  }

 private:
  std::string folder_;
  bool mounted_ = false;
  int error_ = 0;
};

TEST_F(SettingsFaultsTest, AFullDiskOrReadOnlyFolderFailsTheWriteAndKeepsTheOldFile) {
  MountedConfig disk(config_);
  if (!disk.mounted())
    GTEST_SKIP() << "cannot mount a tmpfs here (" << disk.error() << "); needs root";
  const std::string content = "; mine\n[Config]\nBaseDir=/old/\nAutoStart=1\n[Other]\nx=1\n";
  WriteFile(file_, content);

  // Fill the disk to its last byte.
  {
    const int filler = open((config_ + "/filler").c_str(), O_CREAT | O_WRONLY, 0600);
    ASSERT_GE(filler, 0);
    const std::string block(4096, 'f');
    while (write(filler, block.data(), block.size()) > 0) {
    }
    while (write(filler, block.data(), 1) > 0) {
    }
    close(filler);
  }
  EXPECT_EQ(Write(u"BaseDir", u"/new/"), 0) << "a full disk";
  EXPECT_EQ(ReadFile(file_), content);
  EXPECT_EQ(Narrow(Read(u"BaseDir")), "/old/");
  std::vector<std::string> names = Names(config_);
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"Shufflo.ini", "filler"}))
      << "a temporary file was left";

  unlink((config_ + "/filler").c_str());
  ASSERT_TRUE(disk.ReadOnly()) << std::strerror(errno);
  EXPECT_EQ(Write(u"BaseDir", u"/new/"), 0) << "a read-only folder";
  EXPECT_EQ(ReadFile(file_), content);
  EXPECT_EQ(Narrow(Read(u"BaseDir")), "/old/");
  EXPECT_EQ(Narrow(Read(u"AutoStart")), "1");
}

}  // namespace
