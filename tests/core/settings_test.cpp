// The settings file through the in-memory profile store, and the text-to-integer rule.
#include <cstdint>
#include <string>

#include <gtest/gtest.h>

#include "../common/test_text.h"
#include "scripted/scripted_platform.h"
#include "scripted/scripted_stores.h"
#include "settings/settings_file.h"

namespace {

// Every test starts from scripted::Reset(), so none relies on profile files or settings another
// test left behind.
class SettingsTest : public ::testing::Test {
 protected:
  void SetUp() override { scripted::Reset(); }
};

TEST_F(SettingsTest, ReadSetting) {
  const std::u16string longValue(600, u'x');
  struct Row {
    const char* what;
    // An empty text stands for no file at all, so this table cannot express a file that exists but
    // is empty.
    std::u16string fileText;  // empty: no file at all
    std::u16string key;
    std::u16string expected;
  };
  // The last row shows the read cut to its first 511 characters: a 600-character value comes back
  // as 511 x's. The "key of another group" row shows a key found only under its own group:
  // AutoStart sits under [Other], so reading it under Config gives nothing.
  const Row rows[] = {
      {"missing file", u"", u"BaseDir", u""},
      {"missing group", u"[Other]\r\nBaseDir=/m/\r\n", u"BaseDir", u""},
      {"missing key", u"[Config]\r\nAutoStart=1\r\n", u"BaseDir", u""},
      {"empty value", u"[Config]\r\nBaseDir=\r\nAutoStart=1\r\n", u"BaseDir", u""},
      {"plain", u"[Config]\r\nBaseDir=/music/\r\n", u"BaseDir", u"/music/"},
      {"quoted", u"[Config]\r\nBaseDir=\"C:\\My Music\\\"\r\n", u"BaseDir", u"C:\\My Music\\"},
      {"blanks around", u"[Config]\r\n  BaseDir =  /m/  \r\n", u"BaseDir", u"/m/"},
      {"names in any case", u"[config]\r\nbasedir=/m/\r\n", u"BaseDir", u"/m/"},
      {"names in any case beyond ASCII", u"[Config]\r\n\u00C4NDERUNG=1\r\n", u"\u00E4nderung",
       u"1"},
      {"group line without its ]", u"[Config\r\nBaseDir=/m/\r\n", u"BaseDir", u""},
      {"lines ending in LF alone", u"[Config]\nBaseDir=/m/\n", u"BaseDir", u"/m/"},
      {"key of another group", u"[Other]\r\nAutoStart=1\r\n[Config]\r\nBaseDir=/m/\r\n",
       u"AutoStart", u""},
      {"600 characters", u"[Config]\r\nBaseDir=" + longValue + u"\r\n", u"BaseDir",
       longValue.substr(0, 511)},
  };
  for (const Row& row : rows) {
    // Profiles are cleared on every row, so a file set for one row cannot answer the next row's
    // "missing file" case.
    scripted::ResetProfiles();
    if (!row.fileText.empty()) scripted::SetProfileFile(u"Shufflo.ini", row.fileText);
    std::u16string got = ReadSetting(u"Shufflo.ini", u"Config", row.key);
    EXPECT_EQ(got, row.expected) << row.what << ": expected \"" << Narrow(row.expected)
                                 << "\", got \"" << Narrow(got) << "\"";
  }
}

// What start-up makes of the stored "AutoStart": the number, then its low 8 bits.
TEST_F(SettingsTest, AutoStartValues) {
  struct Row {
    std::u16string stored;
    std::int64_t number;
    std::int8_t flag;
  };
  // Worked rows: "%11" reads as binary, 3; "$fF" reads as hex, 255, whose low byte as int8 is -1;
  // "%102" stops at the '2', giving binary 10, that is 2; "- 1" gives 0 because a blank follows
  // the sign; "1 2" and "1x" stop at the first character that is no digit.
  const Row rows[] = {
      {u"1", 1, 1},
      {u"0", 0, 0},
      {u"", 0, 0},
      {u"yes", 0, 0},
      {u"1x", 1, 1},
      {u"$1", 1, 1},
      {u"%11", 3, 3},
      {u"257", 257, 1},
      {u"-1", -1, -1},
      {u"+7", 7, 7},
      {u"$fF", 255, -1},
      {u"%102", 2, 2},
      {u" \t12", 12, 12},
      {u"-$10", -16, -16},
      {u"$", 0, 0},
      {u"%", 0, 0},
      {u"- 1", 0, 0},
      {u"1 2", 1, 1},
      // Too long for 64 bits: wraps rather than overflowing.
      {u"18446744073709551617", 1, 1},
  };
  // Each row's SetProfileFile replaces the whole file, so no earlier row's AutoStart remains.
  for (const Row& row : rows) {
    scripted::SetProfileFile(u"Shufflo.ini",
                             u"[Config]\r\nBaseDir=/m/\r\nAutoStart=" + row.stored + u"\r\n");
    std::int64_t got = TextToInteger(ReadSetting(u"Shufflo.ini", u"Config", u"AutoStart"));
    EXPECT_EQ(got, row.number) << "AutoStart=" << Narrow(row.stored) << ": expected " << row.number
                               << ", got " << got;
    // The flag is the number's low 8 bits read as signed: 257 gives 1, and -16 stays -16.
    EXPECT_EQ(static_cast<std::int8_t>(got), row.flag) << "AutoStart=" << Narrow(row.stored);
  }
}

// Two writes into a file that does not exist yet create the group once, then add the keys in the
// order they were written; each write reports 1.
TEST_F(SettingsTest, WritesIntoAMissingFileInOrder) {
  EXPECT_EQ(WriteSetting(u"Shufflo.ini", u"Config", u"BaseDir", u""), 1);
  EXPECT_EQ(WriteSetting(u"Shufflo.ini", u"Config", u"AutoStart", u"0"), 1);
  EXPECT_EQ(Narrow(scripted::ProfileFileText(u"Shufflo.ini")),
            "[Config]\r\nBaseDir=\r\nAutoStart=0\r\n");
  // The empty value keeps its key rather than removing it.
  EXPECT_EQ(ReadSetting(u"Shufflo.ini", u"Config", u"BaseDir"), u"");
  EXPECT_EQ(ReadSetting(u"Shufflo.ini", u"Config", u"AutoStart"), u"0");
}

TEST_F(SettingsTest, RewritesAKeyWhereItStandsAndKeepsTheRest) {
  scripted::SetProfileFile(u"Shufflo.ini",
                           u"[Other]\r\nx=1\r\n[Config]\r\nAutoStart=1\r\nbasedir=/old/\r\n\r\n"
                           u"[Later]\r\ny=2\r\n");
  // The key is matched regardless of case, and the file's own spelling "basedir" stays.
  EXPECT_EQ(WriteSetting(u"Shufflo.ini", u"Config", u"BaseDir", u"/new/"), 1);
  // A key that is new to the group goes after the group's last key, ahead of the blank line before
  // [Later].
  EXPECT_EQ(WriteSetting(u"Shufflo.ini", u"Config", u"Extra", u"e"), 1);
  EXPECT_EQ(Narrow(scripted::ProfileFileText(u"Shufflo.ini")),
            "[Other]\r\nx=1\r\n[Config]\r\nAutoStart=1\r\nbasedir=/new/\r\nExtra=e\r\n\r\n"
            "[Later]\r\ny=2\r\n");
}

// Windows keeps whatever else the file holds as it was: line breaks, indents, a last
// line without its break.
TEST_F(SettingsTest, WritesKeepEveryOtherByteOfTheFile) {
  scripted::SetProfileFile(u"Shufflo.ini", u"; mine\n[Config]\n  basedir = /old/\n[Later]\ny=2");
  EXPECT_EQ(WriteSetting(u"Shufflo.ini", u"Config", u"BaseDir", u"/new/"), 1);
  EXPECT_EQ(WriteSetting(u"Shufflo.ini", u"Config", u"AutoStart", u"1"), 1);
  // The text up to and including '=' stays as it was, indent and blank included, while the old
  // value with its leading blank is replaced by "/new/". The last line keeps its missing line
  // break.
  EXPECT_EQ(Narrow(scripted::ProfileFileText(u"Shufflo.ini")),
            "; mine\n[Config]\n  basedir =/new/\nAutoStart=1\n[Later]\ny=2");
  EXPECT_EQ(ReadSetting(u"Shufflo.ini", u"Config", u"BaseDir"), u"/new/");
}

TEST_F(SettingsTest, FailedWriteReportsZeroAndKeepsTheFile) {
  const std::u16string before = u"[Config]\r\nBaseDir=/m/\r\n";
  scripted::SetProfileFile(u"Shufflo.ini", before);
  // With the store made unwritable, WriteSetting reports 0 and the stored text must stay byte for
  // byte as it was.
  scripted::SetProfileWritable(false);
  EXPECT_EQ(WriteSetting(u"Shufflo.ini", u"Config", u"BaseDir", u""), 0);
  EXPECT_EQ(scripted::ProfileFileText(u"Shufflo.ini"), before);
}

}  // namespace
