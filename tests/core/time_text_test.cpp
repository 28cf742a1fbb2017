#include "core_test_support.h"
#include "playback/time_text.h"

namespace {

TEST(TimeTextTest, WritesHoursMinutesAndSecondsCutToTheSecond) {
  struct Row {
    std::int32_t milliseconds;
    std::u16string expected;
  };
  const Row rows[] = {
      {0, u"00:00:00"},
      {999, u"00:00:00"},
      {1000, u"00:00:01"},
      {59999, u"00:00:59"},
      {60000, u"00:01:00"},
      {61000, u"00:01:01"},
      {215000, u"00:03:35"},
      {3599999, u"00:59:59"},
      {3600000, u"01:00:00"},
      {86400000, u"24:00:00"},
      {359999999, u"99:59:59"},
      // From 100 hours on the hours keep every digit instead of being cut to two.
      {360000000, u"100:00:00"},
      {2147483647, u"596:31:23"},
      // Never passed in use; shows as the start rather than as garbage.
      {-1, u"00:00:00"},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(TimeText(row.milliseconds), row.expected) << row.milliseconds << " ms";
  }
}

}  // namespace
