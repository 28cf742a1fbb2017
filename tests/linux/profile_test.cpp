// The INI profile functions on real files in a private XDG configuration folder.
#include <gtest/gtest.h>
#include <algorithm>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <string>

#include "platform/posix/native_text.h"
#include "platform/profile.h"
#include "platform/system.h"
#include "temp_folder.h"

namespace {

using linux_test::ReadFile;
using linux_test::TempFolder;
using linux_test::WriteFile;

// Each test gets a fresh temporary folder as XDG_CONFIG_HOME, so a bare profile name resolves
// inside it, and file_ is that resolved path for reading and writing the bytes directly.
class ProfileTest : public testing::Test {
 protected:
  void SetUp() override {
    // The overwrite flag replaces any value the environment or an earlier test left, and this must
    // happen before any profile call. The profile functions look the folder up again on each call,
    // as RelativeConfigHomeIsIgnoredForHomeDotConfig shows by changing it between calls.
    setenv("XDG_CONFIG_HOME", folder_.path().c_str(), 1);
    file_ = folder_ / "Shufflo.ini";
  }

  // Reads through ReadProfileText and returns the text up to the first NUL it wrote. For example,
  // with size 512 and a 600-character value, 511 characters and a terminator come back, and count
  // is 511.
  std::u16string Read(const std::u16string& group, const std::u16string& key, int size = 512,
                      int* count = nullptr) {
    // The buffer is prefilled with '#' and has one slot beyond what ReadProfileText is told it may
    // use, so any character it did not write shows up as '#' in the result.
    std::u16string buffer(static_cast<std::size_t>(size) + 1, u'#');
    // The fallback "(fallback)" cannot come from any file in these tests, so a row can tell a
    // missing key apart from a key whose value is empty.
    const int copied =
        platform::ReadProfileText(group, key, u"(fallback)", buffer.data(), size, u"Shufflo.ini");
    if (count != nullptr) *count = copied;
    return buffer.substr(0, buffer.find(u'\0'));
  }

  TempFolder folder_;
  std::string file_;
};

// One read row: raw UTF-8 file bytes, the group and key asked for, the UTF-16 text expected, and a
// label printed on failure.
struct ReadCase {
  const char* what;
  std::string content;
  std::u16string group;
  std::u16string key;
  std::u16string expected;
};

TEST_F(ProfileTest, ReadsValuesAsTheProfileFunctionsDo) {
  // The rows cover these rules. Names match in any case, also beyond ASCII. A header needs its
  // closing bracket. Blanks around names and values are trimmed. One matching pair of quotes is
  // removed. An empty or bare key gives "" rather than the fallback. The first of two duplicate
  // keys wins. Only the first '=' splits the line. CRLF and a byte order mark are accepted. A
  // group name must match whole, not as a prefix.
  const ReadCase cases[] = {
      {"plain", "[Config]\nBaseDir=/music/\n", u"Config", u"BaseDir", u"/music/"},
      {"names in any case", "[cONFIG]\nbasedir=/m/\n", u"Config", u"BaseDir", u"/m/"},
      {"names in any case beyond ASCII", "[Config]\n\xC3\x84NDERUNG=1\n", u"config",
       u"\u00E4nderung", u"1"},
      {"group line without its ]", "[Config\nBaseDir=x\n", u"Config", u"BaseDir", u"(fallback)"},
      {"blanks around names and value", "  [ Config ]  \n\t BaseDir \t=  a b  \t\n", u"Config",
       u"BaseDir", u"a b"},
      {"double quotes removed", "[Config]\nBaseDir=\"/my music/\"\n", u"Config", u"BaseDir",
       u"/my music/"},
      {"single quotes removed", "[Config]\nBaseDir='x'\n", u"Config", u"BaseDir", u"x"},
      {"one pair only", "[Config]\nBaseDir=\"\"x\"\"\n", u"Config", u"BaseDir", u"\"x\""},
      {"unmatched quote kept", "[Config]\nBaseDir=\"x\n", u"Config", u"BaseDir", u"\"x"},
      {"empty value is no fallback", "[Config]\nBaseDir=\n", u"Config", u"BaseDir", u""},
      {"bare key reads empty", "[Config]\nBaseDir\n", u"Config", u"BaseDir", u""},
      {"first of two keys", "[Config]\nBaseDir=1\nBaseDir=2\n", u"Config", u"BaseDir", u"1"},
      {"value holding =", "[Config]\nBaseDir=a=b\n", u"Config", u"BaseDir", u"a=b"},
      {"CRLF lines", "[Config]\r\nBaseDir=x\r\nAutoStart=1\r\n", u"Config", u"AutoStart", u"1"},
      {"byte order mark", "\xEF\xBB\xBF[Config]\nBaseDir=x\n", u"Config", u"BaseDir", u"x"},
      {"UTF-8 value", "[Config]\nBaseDir=/M\xC3\xBAsica/\n", u"Config", u"BaseDir",
       u"/M\u00FAsica/"},
      {"missing key", "[Config]\nAutoStart=1\n", u"Config", u"BaseDir", u"(fallback)"},
      {"key of another group", "[Other]\nBaseDir=x\n[Config]\n", u"Config", u"BaseDir",
       u"(fallback)"},
      {"key before any group", "BaseDir=x\n[Config]\n", u"Config", u"BaseDir", u"(fallback)"},
      {"group name is not a prefix", "[Configs]\nBaseDir=x\n", u"Config", u"BaseDir",
       u"(fallback)"},
  };
  // Each row writes its own content to the file before reading, so rows do not depend on one
  // another.
  for (const ReadCase& row : cases) {
    WriteFile(file_, row.content);
    const std::u16string got = Read(row.group, row.key);
    EXPECT_EQ(got, row.expected) << row.what << ": file \"" << Shown(row.content) << "\" gave \""
                                 << Narrow(got) << "\", expected \"" << Narrow(row.expected)
                                 << "\"";
  }
}

// With no file the fallback is returned without its trailing blanks. "abc  " gives count 3 and a
// terminator at index 3.
TEST_F(ProfileTest, MissingFileGivesTheFallbackWithoutTrailingBlanks) {
  std::u16string buffer(32, u'#');
  const int count =
      platform::ReadProfileText(u"Config", u"BaseDir", u"abc  ", buffer.data(), 32, u"Shufflo.ini");
  EXPECT_EQ(count, 3);
  EXPECT_EQ(buffer.substr(0, 4), std::u16string(u"abc\0", 4));
}

// Output is cut to the buffer size less one for the terminator: 600 characters into 512 gives 511.
// A size of 1 leaves room only for the terminator, so the result is empty and the count is 0.
TEST_F(ProfileTest, LongValueIsCutToTheBufferLessItsTerminator) {
  const std::string value(600, 'v');
  WriteFile(file_, "[Config]\nBaseDir=" + value + "\n");
  int count = 0;
  const std::u16string got = Read(u"Config", u"BaseDir", 512, &count);
  EXPECT_EQ(count, 511);
  EXPECT_EQ(got, std::u16string(511, u'v'));
  EXPECT_EQ(Read(u"Config", u"BaseDir", 1, &count), u"");
  EXPECT_EQ(count, 0);
}

// One write row: the exact bytes before and after, and the group, key and value written.
struct WriteCase {
  const char* what;
  std::string before;  // "" with missing true: no file
  bool missing;
  std::u16string group;
  std::u16string key;
  std::u16string value;
  std::string after;
};

// Rows check that a write changes only what it must. A replaced line keeps its key's spelling and
// indent but loses the blanks around the old value. A new key goes after the group's last
// non-blank line. A missing group is appended, and an unfinished last line is finished first. The
// file's line ending is reused, and unrelated bytes, even invalid UTF-8, stay byte for byte.
TEST_F(ProfileTest, WritesChangeOnlyTheirOwnLine) {
  const WriteCase cases[] = {
      {"creates the file", "", true, u"Config", u"BaseDir", u"/m/", "[Config]\nBaseDir=/m/\n"},
      {"appends a new key to its group", "[Config]\nBaseDir=/m/\n", false, u"Config", u"AutoStart",
       u"1", "[Config]\nBaseDir=/m/\nAutoStart=1\n"},
      {"replaces where it stands", "; note\n[Config]\nBaseDir=old\nAutoStart=1\n", false, u"Config",
       u"BaseDir", u"new", "; note\n[Config]\nBaseDir=new\nAutoStart=1\n"},
      {"keeps the key's own spelling and indent", "[config]\n  basedir = old  \n", false, u"Config",
       u"BaseDir", u"new", "[config]\n  basedir =new\n"},
      {"a bare key gets its =", "[Config]\nBaseDir\n", false, u"Config", u"BaseDir", u"x",
       "[Config]\nBaseDir=x\n"},
      {"new key before the blank lines that end the group", "[Config]\nA=1\n\n[Other]\nB=2\n",
       false, u"Config", u"C", u"3", "[Config]\nA=1\nC=3\n\n[Other]\nB=2\n"},
      {"new group at the end, last line finished", "[Other]\nB=2", false, u"Config", u"BaseDir",
       u"x", "[Other]\nB=2\n[Config]\nBaseDir=x\n"},
      {"new key in a group that ends the file unfinished", "[Config]\nA=1", false, u"Config", u"B",
       u"2", "[Config]\nA=1\nB=2\n"},
      {"CRLF file stays CRLF", "[Config]\r\nA=1\r\n", false, u"Config", u"B", u"2",
       "[Config]\r\nA=1\r\nB=2\r\n"},
      {"empty value keeps the key", "[Config]\nBaseDir=/m/\nAutoStart=1\n", false, u"Config",
       u"BaseDir", u"", "[Config]\nBaseDir=\nAutoStart=1\n"},
      {"other bytes untouched",
       "\xEF\xBB\xBF# \xFF\xFE odd\n[Config]\n\tX = y \nBaseDir=a\n[Z]\nq\n", false, u"Config",
       u"BaseDir", u"b", "\xEF\xBB\xBF# \xFF\xFE odd\n[Config]\n\tX = y \nBaseDir=b\n[Z]\nq\n"},
      {"UTF-8 value", "", true, u"Config", u"BaseDir", u"/M\u00FAsica/",
       "[Config]\nBaseDir=/M\xC3\xBAsica/\n"},
  };
  for (const WriteCase& row : cases) {
    // Deleting first makes a "missing" row really start with no file. The other rows recreate it
    // from before.
    unlink(file_.c_str());
    if (!row.missing) WriteFile(file_, row.before);
    const bool stored = platform::WriteProfileText(row.group, row.key, row.value, u"Shufflo.ini");
    // The file is read before the checks so that a failed write still reports what the file
    // became.
    const std::string after = ReadFile(file_);
    EXPECT_TRUE(stored) << row.what;
    EXPECT_EQ(after, row.after) << row.what << ": from \"" << Shown(row.before) << "\" came \""
                                << Shown(after) << "\", expected \"" << Shown(row.after) << "\"";
  }
}

// A round trip: values written come back on a read, even when the names are spelled in another
// case.
TEST_F(ProfileTest, WrittenValuesReadBack) {
  ASSERT_TRUE(
      platform::WriteProfileText(u"Config", u"BaseDir", u"/home/u/My Music/", u"Shufflo.ini"));
  ASSERT_TRUE(platform::WriteProfileText(u"Config", u"AutoStart", u"1", u"Shufflo.ini"));
  EXPECT_EQ(Read(u"CONFIG", u"basedir"), u"/home/u/My Music/");
  EXPECT_EQ(Read(u"Config", u"AutoStart"), u"1");
}

// Refused input is anything that would break the line or name syntax: CR, LF or NUL in a value, LF
// or '=' in a key, an empty key, and ']' or LF in a group. The first row shows the reason, since
// its LF would inject an "[Evil]" header.
TEST_F(ProfileTest, LineBreaksAndNameBreakersAreRefusedAndTheFileKept) {
  const std::string before = "[Config]\nBaseDir=/m/\n";
  WriteFile(file_, before);
  struct Refused {
    const char* what;
    std::u16string group, key, value;
  } cases[] = {
      {"LF in value", u"Config", u"BaseDir", u"/a\n[Evil]"},
      {"CR in value", u"Config", u"BaseDir", u"/a\r"},
      {"NUL in value", u"Config", u"BaseDir", std::u16string(u"a\0b", 3)},
      {"LF in key", u"Config", u"Base\nDir", u"x"},
      {"= in key", u"Config", u"Base=Dir", u"x"},
      {"empty key", u"Config", u"", u"x"},
      {"] in group", u"Con]fig", u"BaseDir", u"x"},
      {"LF in group", u"Con\nfig", u"BaseDir", u"x"},
  };
  // The file is compared after every row, so a refused write that still changed the file is caught
  // at that row.
  for (const Refused& row : cases) {
    EXPECT_FALSE(platform::WriteProfileText(row.group, row.key, row.value, u"Shufflo.ini"))
        << row.what;
    EXPECT_EQ(ReadFile(file_), before) << row.what;
  }
}

// Five writes in a row must leave only the settings file in the folder. The 0640 mode set here
// must still hold afterwards, even though the file has been rewritten each time.
TEST_F(ProfileTest, ReplacementLeavesNoTemporaryFileAndKeepsPermissions) {
  WriteFile(file_, "[Config]\nBaseDir=/m/\n");
  chmod(file_.c_str(), 0640);
  for (int i = 0; i < 5; ++i) {
    // u'0' + i gives "0" through "4", so every round stores a different value.
    ASSERT_TRUE(platform::WriteProfileText(u"Config", u"AutoStart", std::u16string(1, u'0' + i),
                                           u"Shufflo.ini"));
  }
  EXPECT_EQ(linux_test::Names(folder_.path()), std::vector<std::string>{"Shufflo.ini"});
  struct stat info {};
  ASSERT_EQ(stat(file_.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0640u);
}

// Only names shaped like this profile's temporary files (a dot, the profile name, a dot and a
// six-character suffix) that are also old get removed. The fresh one is taken to be another
// writer's, in progress. Another profile's name and a suffix of another length are left alone.
TEST_F(ProfileTest, TemporaryFilesOfKilledWritesAreRemovedByTheNextWrite) {
  WriteFile(file_, "[Config]\nBaseDir=/m/\n");
  const std::string killed = folder_ / ".Shufflo.ini.k1LLed";    // a write killed long ago
  const std::string inFlight = folder_ / ".Shufflo.ini.n0wNow";  // another program's, writing now
  const std::string other = folder_ / ".Other.ini.k1LLed";       // not ours
  const std::string longer = folder_ / ".Shufflo.ini.notours";   // not a temporary name
  for (const std::string& path : {killed, inFlight, other, longer})
    WriteFile(path, "[Config]\nBase");
  // Both the access and modification times go back an hour. The in-flight file keeps its current
  // time, which is all that sets it apart from killed.
  const timespec hourAgo[2] = {{time(nullptr) - 3600, 0}, {time(nullptr) - 3600, 0}};
  for (const std::string& path : {killed, other, longer})
    ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), hourAgo, 0), 0);

  ASSERT_TRUE(platform::WriteProfileText(u"Config", u"AutoStart", u"1", u"Shufflo.ini"));
  std::vector<std::string> names = linux_test::Names(folder_.path());
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{".Other.ini.k1LLed", ".Shufflo.ini.n0wNow",
                                             ".Shufflo.ini.notours", "Shufflo.ini"}));
}

// When the profile path is a symbolic link, the write must change the link's target and leave the
// link itself in place.
TEST_F(ProfileTest, LinkedFileIsReplacedAtItsTarget) {
  const std::string real = folder_ / "real.ini";
  WriteFile(real, "[Config]\nBaseDir=/m/\n");
  // The link target is relative, so it resolves against the link's own folder.
  ASSERT_EQ(symlink("real.ini", file_.c_str()), 0);
  ASSERT_TRUE(platform::WriteProfileText(u"Config", u"AutoStart", u"1", u"Shufflo.ini"));
  struct stat info {};
  ASSERT_EQ(lstat(file_.c_str(), &info), 0);
  EXPECT_TRUE(S_ISLNK(info.st_mode));
  EXPECT_EQ(ReadFile(real), "[Config]\nBaseDir=/m/\nAutoStart=1\n");
}

// The configuration folder would lie below a regular file, so creating it fails and the write
// returns false.
TEST_F(ProfileTest, WriteFailsWhenTheFolderCannotBeMade) {
  const std::string blocker = folder_ / "blocker";
  WriteFile(blocker, "a file where the folder should be");
  setenv("XDG_CONFIG_HOME", (blocker + "/config").c_str(), 1);
  EXPECT_FALSE(platform::WriteProfileText(u"Config", u"BaseDir", u"x", u"Shufflo.ini"));
}

// A relative XDG_CONFIG_HOME is ignored in favour of HOME/.config. After the variable is unset, a
// read resolves to that same file.
TEST_F(ProfileTest, RelativeConfigHomeIsIgnoredForHomeDotConfig) {
  const std::string home = folder_ / "home";
  ASSERT_EQ(mkdir(home.c_str(), 0700), 0);
  setenv("HOME", home.c_str(), 1);
  setenv("XDG_CONFIG_HOME", "relative/config", 1);
  ASSERT_TRUE(platform::WriteProfileText(u"Config", u"BaseDir", u"x", u"Shufflo.ini"));
  EXPECT_EQ(ReadFile(home + "/.config/Shufflo.ini"), "[Config]\nBaseDir=x\n");
  unsetenv("XDG_CONFIG_HOME");
  EXPECT_EQ(Read(u"Config", u"BaseDir"), u"x");
}

// A bare name resolves inside the configuration folder. An absolute path is used as it stands.
TEST_F(ProfileTest, TheFilePathIsTheOneWritten) {
  EXPECT_EQ(platform::native::ToNative(platform::ProfileFilePath(u"Shufflo.ini")), file_);
  EXPECT_EQ(platform::native::ToNative(platform::ProfileFilePath(u"/etc/other.ini")),
            "/etc/other.ini");
}

// Renaming a new file over the old needs only the folder's permission: a settings file
// its user made read-only would be replaced all the same. Run as a user (root, as in CI,
// ignores file modes), the write is refused with the system's reason and the file kept.
TEST_F(ProfileTest, AFileItsUserMayNotWriteIsKept) {
  // The file is read-only, but its folder stays writable, so only the file mode can stop the
  // write.
  const std::string before = "[Config]\nBaseDir=/kept/\n";
  WriteFile(file_, before);
  ASSERT_EQ(chmod(file_.c_str(), 0444), 0);
  ASSERT_EQ(chmod(folder_.path().c_str(), 0777), 0);  // the folder stays writable
  // The write runs in a forked child so that dropping root privileges affects only the child. The
  // parent checks the exit code and the file.
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // As root, the child switches to an unprivileged id, and file modes then apply. The group is
    // set before the user, because once root is given up setgid would be refused. Exit 3 means the
    // switch failed.
    if (getuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) _exit(3);
    // Clears this thread's last failure text, so a text left from earlier cannot satisfy the check
    // below.
    platform::ForgetFailure();
    const bool written =
        platform::WriteProfileText(u"Config", u"BaseDir", u"/new/", u"Shufflo.ini");
    const bool reason =
        platform::native::ToNative(platform::LastFailureText()) == std::strerror(EACCES);
    // 0 means refused with the EACCES text, 1 means written anyway, and 2 means refused without
    // that text.
    _exit(written ? 1 : reason ? 0 : 2);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "1: written anyway, 2: not said why, 3: no user to be";
  // The file must be unchanged whatever code the child returned.
  EXPECT_EQ(ReadFile(file_), before);
}

}  // namespace
