// The endless pick when files will not open, on the scripted platform's virtual
// clock: a folder of bad files must leave the program idle (few opens a second, not
// one after another without end) and answering, however many files it holds.
#include <algorithm>
#include <string>
#include <vector>

#include "core_test_support.h"

namespace {

struct Row {
  const char* what;
  int files;
};

TEST(BadTracksTest, AFolderOfFilesThatNeverOpenLeavesTheProgramIdleAndAnswering) {
  const Row rows[] = {{"four bad files", 4}, {"a thousand bad files", 1000}};
  constexpr std::uint64_t kCloseAt = 60000;
  for (const Row& row : rows) {
    scripted::Reset();
    TempFolder music;
    for (int i = 0; i < row.files; ++i) {
      scripted::AddUnopenableTrack(music.AddFile("bad" + std::to_string(i) + ".mp3"));
    }
    scripted::SetProfileFile(u"Shufflo.ini", u"[Config]\nBaseDir=" + music.Folder() + u"\n");
    scripted::PostEventAt(kCloseAt, scripted::Close());
    std::uint64_t closedAt = 0;
    scripted::OnEventDelivered([&](const scripted::Event& event) {
      if (event.code == platform::CloseEvent) closedAt = scripted::Now();
    });
    EXPECT_EQ(RunProgram(), 0) << row.what;

    // After a first burst the opens come seconds apart: a real open of a bad file
    // costs a tenth of a second of processor time or more.
    int late = 0;
    for (const scripted::MciCall& call : scripted::MciLog()) {
      if (call.command.rfind(u"OPEN ", 0) == 0 && call.time >= 10000) ++late;
    }
    EXPECT_LE(late, 20) << row.what << ": " << late
                        << " opens between 10 s and 60 s, expected at most 20";
    EXPECT_GE(late, 2) << row.what << ": " << late
                       << " opens between 10 s and 60 s: the picks stopped";
    // The close request is handled on the next idle pass, not after the wait.
    EXPECT_GE(closedAt, kCloseAt) << row.what;
    EXPECT_LE(closedAt, kCloseAt + 100)
        << row.what << ": the close request waited until " << closedAt;
  }
}

}  // namespace
