// The nine MCI command texts and the reading of status replies, against the
// scripted device.
#include <functional>

#include "core_test_support.h"
#include "playback/mci_channel.h"

namespace {

// The space in this path shows that the OPEN text puts quotes around the whole path.
constexpr char16_t kPath[] = u"/music/My Song.mp3";

class MciChannelTest : public CoreTest {
 protected:
  void SetUp() override {
    CoreTest::SetUp();
    // The track is registered at 215,000 ms, the value MciLength(1) is expected to read back once
    // the alias is open.
    scripted::AddTrack(kPath, 215000);
  }
};

TEST_F(MciChannelTest, SendsTheExactCommandTexts) {
  // Each row names the call for failure messages and gives the exact text it must send. `status`
  // marks the calls that pass a reply buffer, which are only the two status queries.
  struct Row {
    const char* operation;
    std::function<int()> call;
    std::u16string command;
    bool status;
  };
  // The number passed becomes the suffix of the MP3_ alias, as alias 12 shows. The "Seek to 0" row
  // checks that a zero target is still written out.
  const Row rows[] = {
      {"MciOpen", [] { return MciOpen(1, kPath); },
       u"OPEN \"/music/My Song.mp3\" Type MPEGVIDEO ALIAS MP3_1", false},
      {"MciPlay", [] { return MciPlay(1); }, u"play MP3_1", false},
      {"MciLength", [] { return MciLength(1); }, u"status MP3_1 length", true},
      {"MciPosition", [] { return MciPosition(1); }, u"status MP3_1 position", true},
      {"MciPause", [] { return MciPause(1); }, u"pause MP3_1", false},
      {"MciResume", [] { return MciResume(1); }, u"resume MP3_1", false},
      {"MciStop", [] { return MciStop(1); }, u"stop MP3_1", false},
      {"MciSeek", [] { return MciSeek(1, 61000); }, u"Seek MP3_1 to 61000", false},
      {"MciSeek to 0", [] { return MciSeek(1, 0); }, u"Seek MP3_1 to 0", false},
      {"MciClose", [] { return MciClose(1); }, u"close MP3_1", false},
      {"MciPlay alias 12", [] { return MciPlay(12); }, u"play MP3_12", false},
  };
  for (const Row& row : rows) {
    // With the log cleared for each row, the call's entry sits at index 0. The size check proves
    // that each function sends exactly one command.
    scripted::ClearMciLog();
    row.call();
    ASSERT_EQ(scripted::MciLog().size(), 1u) << row.operation;
    const scripted::MciCall& call = scripted::MciLog()[0];
    EXPECT_EQ(call.command, row.command) << row.operation;
    if (row.status) {
      EXPECT_TRUE(call.hadReply) << row.operation;
      EXPECT_EQ(call.replyLength, 260) << row.operation;
      // Status queries hand the device a 260-character buffer, blanked before the call so a reply
      // that writes nothing reads as empty.
      EXPECT_TRUE(call.replyWasBlank) << row.operation << ": 260 spaces and a NUL before the call";
    } else {
      // Commands that expect no answer must pass no buffer at all, with a length of 0.
      EXPECT_FALSE(call.hadReply) << row.operation;
      EXPECT_EQ(call.replyLength, 0) << row.operation;
    }
  }
}

TEST_F(MciChannelTest, OpenReportsOneOrZeroAndTheOthersPassTheCodeOn) {
  // MciOpen answers 1 or 0: a second open of a taken alias, a track the device cannot open and an
  // unregistered path all give 0. The other calls return the device's code as it is: 0 for
  // success, 263 for an alias never opened. MciLength returns the parsed number.
  EXPECT_EQ(MciOpen(1, kPath), 1);
  EXPECT_EQ(MciOpen(1, kPath), 0) << "the alias is taken";
  EXPECT_EQ(MciPlay(1), 0);
  EXPECT_EQ(MciPlay(2), 263) << "no such alias: MCI's own code comes back unchanged";
  EXPECT_EQ(MciLength(1), 215000);
  scripted::AddUnopenableTrack(u"/music/broken.mp3");
  EXPECT_EQ(MciOpen(2, u"/music/broken.mp3"), 0);
  EXPECT_EQ(MciOpen(3, u"/music/missing.mp3"), 0);
}

// A Linux file name may hold quotes, even the keywords that follow the path: the
// device still opens the whole name.
TEST_F(MciChannelTest, PassesPathsUnchangedBetweenTheQuotes) {
  // These paths hold several dots, Cyrillic and CJK characters, backslashes, embedded quotes, and
  // even the keyword text that follows the path. Each must appear verbatim between the quotes and
  // still open.
  for (std::u16string path :
       {u"/m/a.b.c.mp3", u"/m/Песня № 5.ogg", u"/m/曲 1.m4a", u"C:\\Music\\x y.wma",
        u"/m/say \"hi\".mp3", u"/m/\" Type MPEGVIDEO ALIAS x \".mp3"}) {
    scripted::ClearMciLog();
    scripted::AddTrack(path, 1000);
    EXPECT_EQ(MciOpen(1, path), 1) << Narrow(path);
    EXPECT_EQ(scripted::MciLog().at(0).command,
              u"OPEN \"" + path + u"\" Type MPEGVIDEO ALIAS MP3_1");
    // Closing frees alias 1, so the next path's open under the same alias can succeed.
    MciClose(1);
  }
}

TEST_F(MciChannelTest, ReadsTheNumberAtTheStartOfTheReply) {
  ASSERT_EQ(MciOpen(1, kPath), 1);
  struct Row {
    const char* name;
    std::optional<std::u16string> reply;
    std::int32_t expected;
  };
  // Leading blanks and tabs are skipped and one optional sign is taken. Digits are then read until
  // the first other character. No digits, a second sign or a blank after the sign all give 0, and
  // values out of range clamp to the 32-bit limits.
  const Row rows[] = {
      {"plain", u"215000", 215000},
      {"leading blanks", u"   215000", 215000},
      {"leading tab", u"\t 42", 42},
      {"trailing letters", u"12ab", 12},
      {"empty", u"", 0},
      {"spaces only", u"      ", 0},
      {"nothing written", std::nullopt, 0},
      {"minus", u"-5", -5},
      {"plus", u"+7", 7},
      {"two signs", u"--5", 0},
      {"blank after the sign", u"- 5", 0},
      {"too large", u"99999999999", 2147483647},
      {"too small", u"-99999999999", -2147483647 - 1},
  };
  for (const Row& row : rows) {
    // Each queued reply answers a single status query, so it is queued again for MciPosition,
    // which must parse it the same way.
    scripted::QueueStatusReply(row.reply);
    EXPECT_EQ(MciLength(1), row.expected) << row.name;
    scripted::QueueStatusReply(row.reply);
    EXPECT_EQ(MciPosition(1), row.expected) << row.name;
  }
}

TEST_F(MciChannelTest, StatusOfAClosedAliasReadsZero) {
  // Nothing is opened in this test, so alias 1 is unknown, and the status of an unknown alias is
  // expected to read 0.
  EXPECT_EQ(MciLength(1), 0);
  EXPECT_EQ(MciPosition(1), 0);
}

// A device that takes no path of 260 characters or more is given the file's short name,
// where it has one; a shorter path that fails is not tried again.
TEST_F(MciChannelTest, ALongPathThatFailsIsOpenedByItsShortName) {
  // "/music/" is 7 characters, so 7 + 253 = 260 is the shortest length that gets the short-name
  // retry. shorterPath is 259.
  const std::u16string longPath = u"/music/" + std::u16string(253, u'a');  // 260 characters
  const std::u16string shorterPath = u"/music/" + std::u16string(252, u'a');
  struct Row {
    const char* what;
    std::u16string path;
    std::u16string shortName;  // what ShortPathName answers
    bool shortOpens;
    int result;
    std::vector<std::u16string> opened;
  };
  const Row rows[] = {
      {"long, with a short name",
       longPath,
       u"/music/AAAAAA~1.MP3",
       true,
       1,
       {longPath, u"/music/AAAAAA~1.MP3"}},
      {"long, without one", longPath, u"", true, 0, {longPath}},
      {"long, the short name fails too",
       longPath,
       u"/music/BROKEN~1.MP3",
       false,
       0,
       {longPath, u"/music/BROKEN~1.MP3"}},
      {"259 characters", shorterPath, u"/music/AAAAAA~1.MP3", true, 0, {shorterPath}},
  };
  for (const Row& row : rows) {
    // Reset clears the registered tracks, so the long path itself is never added and its first
    // open always fails.
    scripted::Reset();
    // Only a short name meant to open is registered, so in the "fails too" row the retry fails as
    // well.
    if (row.shortOpens) scripted::AddTrack(row.shortName, 1000);
    scripted::SetShortPathName(row.path, row.shortName);
    EXPECT_EQ(MciOpen(1, row.path), row.result) << row.what;
    std::vector<std::u16string> opened;
    for (const std::u16string& command : scripted::MciCommands()) {
      // Index 6 is just past `OPEN "`, so the next quote closes the path and substr(6, end - 6)
      // extracts it.
      const std::size_t end = command.find(u'"', 6);
      if (command.rfind(u"OPEN \"", 0) == 0) opened.push_back(command.substr(6, end - 6));
    }
    EXPECT_EQ(opened, row.opened) << row.what;
  }
}

}  // namespace
