// The configuration window on the scripted toolkit, the in-memory INI and registry.
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/main_window.h"
#include "common/program_state.h"
#include "core_test_support.h"
#include "scripted/scripted_platform.h"
#include "scripted/scripted_stores.h"
#include "settings/config_window.h"

namespace {

using scripted::GadgetKind;

constexpr char16_t kRun[] = u"Software\\Microsoft\\Windows\\CurrentVersion\\Run";
// The journal lines the in-memory stores record for setting and deleting the program's Run value;
// tests compare whole journals to check the order of writes.
const std::u16string kSetRun =
    u"RegistrySetValue HKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\CurrentVersion\\Run "
    u"Shufflo";
const std::u16string kDeleteRun =
    u"RegistryDeleteValue HKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\CurrentVersion\\Run "
    u"Shufflo";

// Indents each journal entry on a line of its own so a failing comparison prints readably.
std::string Lines(const std::vector<std::u16string>& lines) {
  std::string text;
  for (const std::u16string& line : lines) text += "  " + Narrow(line) + "\n";
  return text;
}

class ConfigWindowTest : public CoreTest {
 protected:
  // ConfigWindow reads these globals. ProgramPath contains a space so that the quoting of the Run
  // value is tested. The main window is built first because the config window repaints it and the
  // tests count its redraws.
  void SetUp() override {
    CoreTest::SetUp();
    BaseDir = u"/music/old/";
    AutoStart = 1;
    ExtensionList = u"M4A:MP3:OGG:WMA";
    ProgramPath = u"/opt/My Apps/shufflo";
    ASSERT_TRUE(BuildMainWindow());
  }

  // What the user does while the window is open: each step is an event, and its
  // action (ticking, typing) happens as the event is handed out.
  struct Step {
    // The event posted for this step.
    scripted::Event event;
    // Runs while its event is delivered, before the window handles it, so a typed text or a
    // changed box state is already in place when the window reacts. It may be empty.
    std::function<void()> action;
  };

  // Runs the window over these steps; it must end by itself before they run out.
  void Run(const std::vector<Step>& steps) {
    // All events are queued up front. Equal events in a row would be merged by the queue, and then
    // actions would run against the wrong events, so the steps must avoid them.
    for (const Step& step : steps) scripted::PostEvent(step.event);
    std::size_t next = 0;
    // next counts deliveries, so the nth delivered event runs the nth step's action. Deliveries
    // beyond the steps still advance it but run nothing.
    scripted::OnEventDelivered([&](const scripted::Event&) {
      if (next < steps.size() && steps[next].action) steps[next].action();
      ++next;
    });
    // Taken just before the window runs so ExpectClosedAndMainRepainted can demand exactly one
    // more redraw.
    redrawsBefore_ = scripted::FindWindow(MainWindow)->redraws;
    try {
      EXPECT_EQ(ConfigWindow(), 0);
    } catch (const scripted::NothingToWaitFor&) {
      ADD_FAILURE() << "the window was still waiting after the last step";
    }
    // Cleared because the callback holds references to steps and next, which go out of scope on
    // return.
    scripted::OnEventDelivered(nullptr);
  }

  void ExpectClosedAndMainRepainted() {
    // The record outlives the window; closed means open is false and its gadgets are gone, checked
    // through the Ok button.
    const scripted::WindowRecord* window = scripted::FindWindow(ConfigWindowNumber);
    ASSERT_NE(window, nullptr);
    EXPECT_FALSE(window->open);
    EXPECT_EQ(scripted::FindGadget(OkButton), nullptr);
    EXPECT_EQ(scripted::FindWindow(MainWindow)->redraws, redrawsBefore_ + 1);
  }

  static void ExpectStored(const std::u16string& baseDir, const std::u16string& autoStart) {
    // Compares the whole file: a [Config] section with exactly BaseDir and then AutoStart, each
    // line ending in CRLF.
    EXPECT_EQ(
        Narrow(scripted::ProfileFileText(u"Shufflo.ini")),
        "[Config]\r\nBaseDir=" + Narrow(baseDir) + "\r\nAutoStart=" + Narrow(autoStart) + "\r\n");
  }

  static void ExpectNothingStored() {
    // Both checks are needed, since a run may create no file yet still touch the registry, which
    // only the journal shows.
    EXPECT_TRUE(scripted::StoreJournal().empty()) << Lines(scripted::StoreJournal());
    EXPECT_FALSE(scripted::ProfileFileExists(u"Shufflo.ini"));
  }

  int redrawsBefore_ = 0;
};

TEST_F(ConfigWindowTest, OpensWithItsGadgetsPresetFromMemory) {
  struct Expected {
    int gadget;
    GadgetKind kind;
    platform::GadgetRect rect;
    std::u16string text;
  };
  // Every gadget of the window with its kind, rectangle and text; the check box itself has no
  // text, and its caption is the separate label beside it.
  const Expected gadgets[] = {
      {PathLabel,
       GadgetKind::StaticText,
       {9, 5, 280, 13},
       u"Path to Music (Clear to prompt on program start)"},
      {PathField, GadgetKind::EditField, {8, 21, 256, 19}, u"/music/old/"},
      {BrowseButton, GadgetKind::PushButton, {270, 20, 60, 20}, u"Browse"},
      {AutostartBox, GadgetKind::CheckBox, {9, 48, 19, 21}, u""},
      {AutostartLabel, GadgetKind::StaticText, {31, 52, 145, 18}, u"Autostart with Windows logon"},
      {OkButton, GadgetKind::PushButton, {198, 49, 60, 20}, u"Ok"},
      {CancelButton, GadgetKind::PushButton, {270, 49, 60, 20}, u"Cancel"},
  };
  // Both values are run so the box's state is shown to follow the AutoStart global, 0 or 1.
  for (int autoStart : {0, 1}) {
    AutoStart = static_cast<std::int8_t>(autoStart);
    std::vector<int> created;
    int boxState = -1;
    // The count of gadgets the main window created, so the later check can require at least seven
    // more.
    const std::size_t mainGadgets = scripted::GadgetCreationOrder().size();
    // All checks run inside Cancel's action because the window is still open at that moment; after
    // Cancel is handled its gadgets are freed.
    Run({{scripted::Gadget(CancelButton), [&] {
            const auto& order = scripted::GadgetCreationOrder();
            // The window's gadgets are the last seven created, after the main window's.
            created.assign(order.end() - 7, order.end());
            for (const Expected& expected : gadgets) {
              const scripted::GadgetRecord* gadget = scripted::FindGadget(expected.gadget);
              ASSERT_NE(gadget, nullptr) << "gadget " << expected.gadget;
              EXPECT_EQ(gadget->window, ConfigWindowNumber) << "gadget " << expected.gadget;
              EXPECT_EQ(gadget->kind, expected.kind) << "gadget " << expected.gadget;
              EXPECT_EQ(gadget->rect.x, expected.rect.x) << "gadget " << expected.gadget;
              EXPECT_EQ(gadget->rect.y, expected.rect.y) << "gadget " << expected.gadget;
              EXPECT_EQ(gadget->rect.width, expected.rect.width) << "gadget " << expected.gadget;
              EXPECT_EQ(gadget->rect.height, expected.rect.height) << "gadget " << expected.gadget;
              EXPECT_EQ(gadget->text, expected.text)
                  << "gadget " << expected.gadget << ": expected \"" << Narrow(expected.text)
                  << "\", got \"" << Narrow(gadget->text) << "\"";
            }
            // Read at the same moment, since the box no longer exists once Run returns.
            boxState = scripted::FindGadget(AutostartBox)->state;
          }}});
    EXPECT_GE(scripted::GadgetCreationOrder().size(), mainGadgets + 7);
    // The seven gadgets must be created in exactly this order of numbers.
    EXPECT_EQ(created, (std::vector<int>{21, 22, 23, 24, 25, 26, 27}));
    // boxState starts at -1 so a capture that never happened cannot pass for 0.
    EXPECT_EQ(boxState, autoStart) << "AutoStart " << autoStart;

    const scripted::WindowRecord* window = scripted::FindWindow(ConfigWindowNumber);
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(Narrow(window->title), "Shufflo Configuration");
    // A fixed 340 by 74 window whose frame has only a title.
    EXPECT_EQ(window->width, 340);
    EXPECT_EQ(window->height, 74);
    EXPECT_EQ(window->frame, platform::WindowFrame::TitleOnly);
    ExpectClosedAndMainRepainted();
  }
  // Checked once after both runs, since each ended with Cancel.
  ExpectNothingStored();
}

// The file goes first: a file that cannot be written leaves the Run value alone.
TEST_F(ConfigWindowTest, OkWritesBaseDirThenAutoStartThenTheQuotedRunValue) {
  // Ok with nothing changed still writes both settings and the Run value, because the box starts
  // ticked from AutoStart = 1.
  Run({{scripted::Gadget(OkButton), nullptr}});
  EXPECT_EQ(scripted::StoreJournal(),
            (std::vector<std::u16string>{u"WriteProfileText [Config] BaseDir=/music/old/",
                                         u"WriteProfileText [Config] AutoStart=1", kSetRun}))
      << Lines(scripted::StoreJournal());
  auto run = scripted::RegistryValue(platform::RegistryRoot::CurrentUser, kRun, u"Shufflo");
  ASSERT_TRUE(run.has_value());
  // Unquoted, Windows would run "/opt/My" with the rest as arguments where such a file is.
  EXPECT_EQ(scripted::RegistryValueText(*run), u"\"/opt/My Apps/shufflo\"");
  ExpectStored(u"/music/old/", u"1");
  // The globals already held these values; Ok must leave them as the saved values.
  EXPECT_EQ(Narrow(BaseDir), "/music/old/");
  EXPECT_EQ(AutoStart, 1);
  ExpectClosedAndMainRepainted();
}

TEST_F(ConfigWindowTest, UntickedBoxRemovesTheRunValue) {
  struct Row {
    const char* what;
    bool runValueBefore;
  };
  for (const Row& row :
       {Row{"with a Run value", true}, Row{"without one (nothing to remove, no failure)", false}}) {
    // Resets only the stores (INI file and registry), so each row starts from its own registry
    // contents.
    scripted::ResetStores();
    // A neighbour value under the same key that deleting the program's value must not touch.
    scripted::PutRegistryText(platform::RegistryRoot::CurrentUser, kRun, u"Other",
                              u"/usr/bin/other");
    if (row.runValueBefore) {
      scripted::PutRegistryText(platform::RegistryRoot::CurrentUser, kRun, u"Shufflo", u"/old");
    }
    AutoStart = 1;
    const std::size_t messagesBefore = scripted::MessagesShown().size();
    // The box is unticked as its event is delivered, and then Ok is pressed.
    Run({{scripted::Gadget(AutostartBox), [] { scripted::SetStateAsUser(AutostartBox, 0); }},
         {scripted::Gadget(OkButton), nullptr}});
    // The delete is journalled in both rows, even when there was no value to delete.
    EXPECT_EQ(scripted::StoreJournal(),
              (std::vector<std::u16string>{u"WriteProfileText [Config] BaseDir=/music/old/",
                                           u"WriteProfileText [Config] AutoStart=0", kDeleteRun}))
        << row.what << "\n"
        << Lines(scripted::StoreJournal());
    EXPECT_FALSE(scripted::RegistryValue(platform::RegistryRoot::CurrentUser, kRun, u"Shufflo"))
        << row.what;
    EXPECT_TRUE(scripted::RegistryValue(platform::RegistryRoot::CurrentUser, kRun, u"Other"))
        << row.what;
    ExpectStored(u"/music/old/", u"0");
    EXPECT_EQ(AutoStart, 0) << row.what;
    // No message appears even when nothing was there to remove, since a missing value is not an
    // error.
    EXPECT_EQ(scripted::MessagesShown().size(), messagesBefore) << row.what;
    ExpectClosedAndMainRepainted();
  }
}

// A save that fails, or a folder the next start could not read back, is said in the
// "ERROR" box; nothing is stored or changed anywhere, and the window stays open with
// the user's choice in it until they try again or cancel.
TEST_F(ConfigWindowTest, AFailedSaveIsShownAndChangesNothing) {
  // 1 + 509 + 1 = 511 characters, the longest folder that may be saved; the 512-character row
  // appends one more.
  const std::u16string longest = u"/" + std::u16string(509, u'x') + u"/";  // 511 characters
  struct Row {
    const char* what;
    std::u16string folder;  // typed into the field
    int box;                // the box's state at Ok
    bool fileWritable;
    bool registryWritable;
    std::u16string message;  // "" for a save that succeeds
  };
  // A refused file gives the same message whatever the box says. A refused registry gives a save
  // message when the box is ticked and a remove message when it is unticked. Only the length row
  // fails while both stores are writable.
  const Row rows[] = {
      {"settings file refused, box ticked", u"/music/new/", 1, false, true,
       u"Could not save the settings to /config/Shufflo.ini: Access is denied."},
      {"settings file refused, box unticked", u"/music/new/", 0, false, true,
       u"Could not save the settings to /config/Shufflo.ini: Access is denied."},
      {"Run value refused", u"/music/new/", 1, true, false,
       u"Could not save the autostart entry to "
       u"HKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\CurrentVersion\\Run\\Shufflo: "
       u"Access is denied."},
      {"Run value not removed", u"/music/new/", 0, true, false,
       u"Could not remove the autostart entry "
       u"HKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\CurrentVersion\\Run\\Shufflo: "
       u"Access is denied."},
      {"512 characters", longest + u"y", 1, true, true,
       u"The music folder path is longer than 511 characters and cannot be saved."},
      {"511 characters are stored", longest, 1, true, true, u""},
  };
  // The file's text before the attempt, which must still be there afterwards in every failing row.
  const std::u16string before = u"[Config]\r\nBaseDir=/music/old/\r\nAutoStart=1\r\n";
  for (const Row& row : rows) {
    scripted::ResetStores();
    scripted::SetProfileFile(u"Shufflo.ini", before);
    // An existing Run value that must come through every failure unchanged.
    scripted::PutRegistryText(platform::RegistryRoot::CurrentUser, kRun, u"Shufflo", u"\"/old\"");
    scripted::SetProfileWritable(row.fileWritable);
    scripted::SetRegistryWritable(row.registryWritable);
    BaseDir = u"/music/old/";
    AutoStart = 1;
    const std::size_t messagesBefore = scripted::MessagesShown().size();
    bool openAtMessage = false;
    // Records whether the window still exists when the message box appears, so the box is known to
    // sit over the open window.
    scripted::OnMessageShown([&](const scripted::MessageRecord&) {
      openAtMessage = scripted::FindGadget(OkButton) != nullptr;
    });
    // Cancel is queued last. A failed Ok leaves the window open, so Cancel closes it; a successful
    // Ok closes the window itself and leaves Cancel pending.
    Run({{scripted::Gadget(PathField), [&] { scripted::SetTextAsUser(PathField, row.folder); }},
         {scripted::Gadget(AutostartBox), [&] { scripted::SetStateAsUser(AutostartBox, row.box); }},
         {scripted::Gadget(OkButton), nullptr},
         {scripted::Gadget(CancelButton), nullptr}});
    scripted::OnMessageShown(nullptr);

    const auto& messages = scripted::MessagesShown();
    const auto run = scripted::RegistryValue(platform::RegistryRoot::CurrentUser, kRun, u"Shufflo");
    if (row.message.empty()) {
      EXPECT_EQ(messages.size(), messagesBefore) << row.what;
      EXPECT_EQ(BaseDir, row.folder) << row.what;
      // The 511-character folder is stored whole, with the box ticked.
      ExpectStored(row.folder, u"1");
      EXPECT_EQ(scripted::PendingEventCount(), 1) << row.what << ": Ok closes the window";
      continue;
    }
    ASSERT_EQ(messages.size(), messagesBefore + 1) << row.what;
    EXPECT_EQ(Narrow(messages.back().title), "ERROR") << row.what;
    EXPECT_EQ(Narrow(messages.back().text), Narrow(row.message)) << row.what;
    EXPECT_TRUE(openAtMessage) << row.what << ": the box is shown over the open window";
    EXPECT_EQ(scripted::PendingEventCount(), 0) << row.what << ": Cancel closed the window";
    // Even in rows where only the registry refused, the file must hold its earlier text.
    EXPECT_EQ(Narrow(scripted::ProfileFileText(u"Shufflo.ini")), Narrow(before)) << row.what;
    ASSERT_TRUE(run.has_value()) << row.what;
    EXPECT_EQ(Narrow(scripted::RegistryValueText(*run)), "\"/old\"") << row.what;
    EXPECT_EQ(Narrow(BaseDir), "/music/old/") << row.what;
    EXPECT_EQ(AutoStart, 1) << row.what;
  }
}

// Ok stores what the field shows, however it got there.
TEST_F(ConfigWindowTest, OkStoresTheFolderTheFieldShows) {
  struct Row {
    const char* what;
    // One folder requester answer per Browse, consumed in order; an empty answer stands for a
    // cancelled requester.
    std::vector<std::u16string> answers;  // of the folder requesters, in order
    std::function<void()> typing;         // done while the window is open, or null
    std::u16string stored;
  };
  // A chosen folder without a trailing separator gets "/" appended, a cancelled Browse leaves the
  // field as it was, and an emptied field is stored as an empty folder.
  const Row rows[] = {
      {"Browse, then Ok", {u"/music/new/"}, nullptr, u"/music/new/"},
      {"Browse to a folder given without separator", {u"/music/new"}, nullptr, u"/music/new/"},
      {"Browse, then a cancelled Browse", {u"/music/a/", u""}, nullptr, u"/music/a/"},
      {"a cancelled Browse", {u""}, nullptr, u"/music/old/"},
      {"typed by hand",
       {},
       [] { scripted::SetTextAsUser(PathField, u"/typed/here"); },
       u"/typed/here"},
      {"emptied", {}, [] { scripted::SetTextAsUser(PathField, u""); }, u""},
  };
  for (const Row& row : rows) {
    scripted::ResetStores();
    BaseDir = u"/music/old/";
    for (const std::u16string& answer : row.answers) scripted::QueueFolderAnswer(answer);
    std::vector<Step> steps;
    for (std::size_t i = 0; i < row.answers.size(); ++i) {
      // Two equal events in a row would be merged by the queue.
      steps.push_back({scripted::Gadget(BrowseButton), nullptr});
      // The label event does nothing but separate two Browse events.
      steps.push_back({scripted::Gadget(PathLabel), nullptr});
    }
    // The typing happens as the field's event is delivered, after any Browse steps and before Ok.
    if (row.typing) steps.push_back({scripted::Gadget(PathField), row.typing});
    steps.push_back({scripted::Gadget(OkButton), nullptr});
    // Only requests made in this row are counted, from this index on.
    const std::size_t requestsBefore = scripted::FolderRequests().size();
    Run(steps);

    EXPECT_EQ(BaseDir, row.stored) << row.what << ": expected \"" << Narrow(row.stored)
                                   << "\", got \"" << Narrow(BaseDir) << "\"";
    ExpectStored(row.stored, u"1");
    // Every requester starts at the stored folder, not at one chosen before it.
    const auto& requests = scripted::FolderRequests();
    ASSERT_EQ(requests.size() - requestsBefore, row.answers.size()) << row.what;
    for (std::size_t i = requestsBefore; i < requests.size(); ++i) {
      // The prompt ends with the ExtensionList set in SetUp.
      EXPECT_EQ(Narrow(requests[i].prompt), "Select Directory for M4A:MP3:OGG:WMA") << row.what;
      // The requester opens at the stored BaseDir without its trailing separator: "/music/old/" is
      // offered as "/music/old".
      EXPECT_EQ(Narrow(requests[i].initialFolder), "/music/old") << row.what;
    }
  }
}

TEST_F(ConfigWindowTest, CancelStoresNothing) {
  // Browse fills the field, the box is unticked and new text is typed, and Cancel must throw all
  // of it away.
  scripted::QueueFolderAnswer(u"/music/new/");
  Run({{scripted::Gadget(BrowseButton), nullptr},
       {scripted::Gadget(AutostartBox), [] { scripted::SetStateAsUser(AutostartBox, 0); }},
       {scripted::Gadget(PathField), [] { scripted::SetTextAsUser(PathField, u"/typed/"); }},
       {scripted::Gadget(CancelButton), nullptr}});
  ExpectNothingStored();
  EXPECT_EQ(scripted::OpenRegistryKeyCount(), 0);
  // The Run key is not even created, so no registry call reached it.
  EXPECT_FALSE(scripted::RegistryKeyExists(platform::RegistryRoot::CurrentUser, kRun));
  EXPECT_EQ(Narrow(BaseDir), "/music/old/");
  EXPECT_EQ(AutoStart, 1);
  ExpectClosedAndMainRepainted();
}

// Every event meant for the main window is taken and dropped: nothing happens
// while the window is open, nor after it has closed.
TEST_F(ConfigWindowTest, MainWindowEventsAreDropped) {
  // Events for the main window's gadgets, its close, minimize and tray events, and one for the
  // config window's passive label. Only Cancel ends the window.
  Run({{scripted::Gadget(QuitButton), nullptr},
       {scripted::Gadget(SkipButton), nullptr},
       {scripted::Gadget(PauseButton), nullptr},
       {scripted::Gadget(ConfigButton), nullptr},
       {scripted::Gadget(SeekBar), nullptr},
       {scripted::Gadget(SiteLink), nullptr},
       {scripted::Close(), nullptr},
       {scripted::Minimize(), nullptr},
       {scripted::Tray(), nullptr},
       {scripted::Gadget(AutostartLabel), nullptr},
       {scripted::Gadget(CancelButton), nullptr}});
  // Every event was taken from the queue, so none is left for the play loop after the window
  // closes.
  EXPECT_EQ(scripted::PendingEventCount(), 0) << "events left for the play loop";
  // The configuration button's event did not open a second window.
  EXPECT_EQ(scripted::FindWindow(ConfigWindowNumber)->openings, 1) << "a second window was opened";
  EXPECT_TRUE(scripted::FindWindow(MainWindow)->open);
  // None of the dropped events may shut the program down, send media commands, make shell calls or
  // add a tray icon.
  EXPECT_EQ(scripted::ShutdownCount(), 0);
  EXPECT_TRUE(scripted::MciCommands().empty()) << Lines(scripted::MciCommands());
  EXPECT_TRUE(scripted::ShellCalls().empty());
  EXPECT_EQ(scripted::TrayAddCount(), 0);
  ExpectNothingStored();
  ExpectClosedAndMainRepainted();
}

TEST_F(ConfigWindowTest, WindowThatCannotOpenReturnsAtOnce) {
  // Opening the window fails, so ConfigWindow must return before it waits for any event.
  scripted::FailOpenWindow(ConfigWindowNumber);
  scripted::PostEvent(scripted::Gadget(OkButton));
  try {
    EXPECT_EQ(ConfigWindow(), 0);
  } catch (const scripted::NothingToWaitFor&) {
    ADD_FAILURE() << "waited for events of a window that is not there";
  }
  EXPECT_EQ(scripted::WaitCount(), 0);
  // The Ok event queued before the call is never taken.
  EXPECT_EQ(scripted::PendingEventCount(), 1) << "the event stays for the play loop";
  EXPECT_EQ(scripted::FindGadget(OkButton), nullptr);
  ExpectNothingStored();
  EXPECT_EQ(Narrow(BaseDir), "/music/old/");
}

}  // namespace
