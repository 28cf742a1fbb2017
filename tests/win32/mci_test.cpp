// MCI through the seam, with the command texts the playback channel sends, on short
// generated MP3 and WMA files. Playback runs in real time; the tests wait for the
// position to move instead of sleeping fixed times.
#include <windows.h>

#include <gtest/gtest.h>

#include <cwctype>
#include <string>

#include "platform/sound.h"
#include "platform/system.h"
#include "test_support.h"

namespace {

constexpr int kToneLength = 5000;  // milliseconds, as the fixtures are made

int Send(const std::u16string& command) { return platform::SendMciString(command, nullptr, 0); }

// A status query the way the channel makes it: 260 spaces, 260 passed as the length.
int Status(const std::u16string& item) {
  char16_t reply[261];
  std::fill(reply, reply + 260, u' ');
  reply[260] = u'\0';
  platform::SendMciString(u"status MP3_1 " + item, reply, 260);
  const char16_t* p = reply;
  while (*p == u' ' || *p == u'\t') ++p;
  int value = 0;
  while (*p >= u'0' && *p <= u'9') value = value * 10 + (*p++ - u'0');
  return value;
}

// Polls the position until it passes `above` or two seconds are over; returns the last one.
int PositionAbove(int above) {
  int position = Status(u"position");
  for (int waited = 0; position <= above && waited < 2000; waited += 20) {
    platform::SleepMilliseconds(20);
    position = Status(u"position");
  }
  return position;
}

class MciTest : public ::testing::TestWithParam<const wchar_t*> {
 protected:
  void TearDown() override { Send(u"close MP3_1"); }
};

TEST_P(MciTest, PlaysPausesResumesSeeksAndCloses) {
  const std::u16string path = U16(FixturePath(GetParam()));
  ASSERT_EQ(Send(u"OPEN \"" + path + u"\" Type MPEGVIDEO ALIAS MP3_1"), 0) << Narrow(path);
  ASSERT_EQ(Send(u"play MP3_1"), 0);
  const int length = Status(u"length");
  EXPECT_NEAR(length, kToneLength, 150) << "length in milliseconds, the device's default";

  const int playing = PositionAbove(300);
  EXPECT_GT(playing, 300) << "the position grows while the track plays";
  EXPECT_LT(playing, length);

  ASSERT_EQ(Send(u"pause MP3_1"), 0);
  const int paused = Status(u"position");
  platform::SleepMilliseconds(300);
  EXPECT_NEAR(Status(u"position"), paused, 30) << "a paused track holds its position";

  ASSERT_EQ(Send(u"resume MP3_1"), 0);
  EXPECT_GT(PositionAbove(paused + 100), paused + 100) << "resume plays on";

  ASSERT_EQ(Send(u"stop MP3_1"), 0);
  ASSERT_EQ(Send(u"close MP3_1"), 0);
  EXPECT_NE(Send(u"status MP3_1 length"), 0) << "the alias is free after close";
  ASSERT_EQ(Send(u"OPEN \"" + path + u"\" Type MPEGVIDEO ALIAS MP3_1"), 0)
      << "and can be opened again";
}

INSTANTIATE_TEST_SUITE_P(Formats, MciTest, ::testing::Values(L"tone.mp3", L"tone.wma"),
                         [](const ::testing::TestParamInfo<const wchar_t*>& info) {
                           std::wstring name = info.param;
                           return Narrow(name.substr(name.find(L'.') + 1));
                         });

// Wine 8's MPEGVideo device leaves seeking to a position unimplemented (it answers
// MCIERR_INTERNAL), so there the seek is checked on Windows only.
bool RunsOnWine() {
  HMODULE ntdll = ::GetModuleHandleW(L"ntdll.dll");
  return ntdll && ::GetProcAddress(ntdll, "wine_get_version") != nullptr;
}

TEST_P(MciTest, SeeksAfterStopAndPlaysOnFromTheTarget) {
  if (RunsOnWine()) GTEST_SKIP() << "Wine's MPEGVideo device cannot seek to a position";
  const std::u16string path = U16(FixturePath(GetParam()));
  ASSERT_EQ(Send(u"OPEN \"" + path + u"\" Type MPEGVIDEO ALIAS MP3_1"), 0) << Narrow(path);
  ASSERT_EQ(Send(u"play MP3_1"), 0);
  PositionAbove(200);
  // The play loop stops before it seeks; the target is in milliseconds.
  ASSERT_EQ(Send(u"stop MP3_1"), 0);
  ASSERT_EQ(Send(u"Seek MP3_1 to 3000"), 0);
  EXPECT_NEAR(Status(u"position"), 3000, 100);
  ASSERT_EQ(Send(u"play MP3_1"), 0);
  EXPECT_GT(PositionAbove(3100), 3100) << "playback goes on from the target";
}

TEST(MciOpen, APathWithASpaceAndACommaOpensBetweenQuotes) {
  const std::u16string path = U16(FixturePath(L"two words, tone.mp3"));
  EXPECT_EQ(Send(u"OPEN \"" + path + u"\" Type MPEGVIDEO ALIAS MP3_1"), 0) << Narrow(path);
  EXPECT_NEAR(Status(u"length"), kToneLength, 150);
  EXPECT_EQ(Send(u"close MP3_1"), 0);
}

TEST(MciOpen, FailsOnFilesItCannotPlay) {
  const std::wstring files[] = {FixturePath(L"not-audio.mp3"), FixturePath(L"missing.mp3")};
  for (const std::wstring& file : files) {
    const int result = Send(u"OPEN \"" + U16(file) + u"\" Type MPEGVIDEO ALIAS MP3_1");
    EXPECT_NE(result, 0) << Narrow(file);
    if (result == 0) Send(u"close MP3_1");
    EXPECT_NE(Send(u"play MP3_1"), 0) << "nothing is open after a failed open: " << Narrow(file);
  }
}

TEST(MciStatus, AQueryOnNothingOpenFailsAndReadsAsZero) {
  char16_t reply[261];
  std::fill(reply, reply + 260, u' ');
  reply[260] = u'\0';
  EXPECT_NE(platform::SendMciString(u"status MP3_9 position", reply, 260), 0);
  // Windows leaves the spaces, Wine empties the reply: either way no number.
  const std::u16string text(reply);
  EXPECT_EQ(text.find_first_not_of(u' '), std::u16string::npos) << Narrow(text);
  EXPECT_EQ(Status(u"position"), 0);
}

}  // namespace
