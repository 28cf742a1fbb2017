// The main window's gadget table, the gear image and RepaintWindow.
#include "app/main_window.h"
#include "common/repaint_window.h"
#include "core_test_support.h"
#include "platform/toolkit.h"

namespace {

using scripted::GadgetKind;

using MainWindowTest = CoreTest;

TEST_F(MainWindowTest, OpensTheFixedWindow) {
  ASSERT_TRUE(BuildMainWindow());
  const scripted::WindowRecord* window = scripted::FindWindow(MainWindow);
  ASSERT_NE(window, nullptr);
  EXPECT_EQ(window->title, u"Tunemixer by Korvath");
  EXPECT_EQ(window->width, 385);
  // A fixed 385 by 90 window with the main frame, visible right after it is built.
  EXPECT_EQ(window->height, 90);
  EXPECT_EQ(window->frame, platform::WindowFrame::Main);
  EXPECT_TRUE(window->visible);
}

TEST_F(MainWindowTest, CreatesTheGadgetsOfTheTableInItsOrder) {
  ASSERT_TRUE(BuildMainWindow());
  constexpr std::uint32_t blue = 0xFF0000;  // RGB(0, 0, 255): red in the low byte
  struct Row {
    int gadget;
    GadgetKind kind;
    platform::GadgetRect rect;
    std::u16string text;
    std::u16string tooltip;  // "" means none
    std::uint32_t hover;
    bool underlined;
  };
  // Listed in the order the gadgets must be created, so the same rows give the expected creation
  // order.
  const Row rows[] = {
      {TrackText, GadgetKind::LinkText, {10, 10, 340, 15}, u"Searching ...", u"", blue, false},
      {SeekBar, GadgetKind::Trackbar, {55, 28, 270, 20}, u"", u"Slide back or forward", 0, false},
      {SkipButton, GadgetKind::PushButton, {165, 48, 55, 20}, u"Skip", u"", 0, false},
      {QuitButton, GadgetKind::PushButton, {270, 48, 55, 20}, u"Quit", u"", 0, false},
      {PauseButton, GadgetKind::PushButton, {55, 48, 55, 20}, u"Pause", u"", 0, false},
      {ConfigButton, GadgetKind::ImageButton, {355, 0, 25, 25}, u"", u"Configuration", 0, false},
      {SiteLink, GadgetKind::LinkText, {10, 70, 150, 19}, SiteAddress, u"", blue, true},
      {VersionText, GadgetKind::StaticText, {265, 70, 130, 19}, u"Version 3.2", u"", 0, false},
      {ElapsedText, GadgetKind::StaticText, {10, 30, 45, 15}, u"", u"", 0, false},
      {LengthText, GadgetKind::StaticText, {330, 30, 45, 15}, u"", u"", 0, false},
  };
  std::vector<int> order;
  for (const Row& row : rows) order.push_back(row.gadget);
  EXPECT_EQ(scripted::GadgetCreationOrder(), order);

  for (const Row& row : rows) {
    SCOPED_TRACE("gadget " + std::to_string(row.gadget));
    const scripted::GadgetRecord* gadget = scripted::FindGadget(row.gadget);
    ASSERT_NE(gadget, nullptr);
    EXPECT_EQ(gadget->window, MainWindow);
    EXPECT_EQ(gadget->kind, row.kind);
    EXPECT_EQ(gadget->rect.x, row.rect.x);
    EXPECT_EQ(gadget->rect.y, row.rect.y);
    EXPECT_EQ(gadget->rect.width, row.rect.width);
    EXPECT_EQ(gadget->rect.height, row.rect.height);
    EXPECT_EQ(gadget->text, row.text);
    EXPECT_EQ(gadget->hasTooltip, !row.tooltip.empty());
    EXPECT_EQ(gadget->tooltip, row.tooltip);
    // Hover colour and underlining are only compared for link texts.
    if (row.kind == GadgetKind::LinkText) {
      EXPECT_EQ(gadget->hoverColour, row.hover);
      EXPECT_EQ(gadget->underlined, row.underlined);
    }
  }
  const scripted::GadgetRecord* bar = scripted::FindGadget(SeekBar);
  // The seek bar spans 1 to 1000 and starts at 1.
  EXPECT_EQ(bar->minimum, 1);
  EXPECT_EQ(bar->maximum, 1000);
  EXPECT_EQ(bar->state, 1);
  // The site link names a web address, the one it opens.
  EXPECT_EQ(std::u16string(SiteAddress).rfind(u"https://", 0), 0u);
}

TEST_F(MainWindowTest, ConfigButtonShowsTheGearImage) {
  ASSERT_TRUE(BuildMainWindow());
  // Exactly one image is loaded: its bytes are ConfigImage, and the button shows the handle it
  // got.
  ASSERT_EQ(scripted::LoadedImages().size(), 1u);
  const scripted::ImageRecord& image = scripted::LoadedImages()[0];
  EXPECT_EQ(image.bytes, std::vector<std::uint8_t>(ConfigImage.begin(), ConfigImage.end()));
  EXPECT_EQ(scripted::FindGadget(ConfigButton)->image, image.image);
}

// When the image cannot be loaded, only the button is skipped; the other gadgets keep their order
// and the build still succeeds.
TEST_F(MainWindowTest, WithoutTheImageTheButtonIsLeftOut) {
  scripted::FailImageLoading();
  ASSERT_TRUE(BuildMainWindow());
  EXPECT_EQ(scripted::FindGadget(ConfigButton), nullptr);
  EXPECT_EQ(scripted::GadgetCreationOrder(),
            (std::vector<int>{TrackText, SeekBar, SkipButton, QuitButton, PauseButton, SiteLink,
                              VersionText, ElapsedText, LengthText}));
}

TEST_F(MainWindowTest, FailsOnlyWhenTheWindowCannotOpen) {
  scripted::FailOpenWindow(MainWindow);
  EXPECT_FALSE(BuildMainWindow());
  // A window that cannot open means that no gadget is created at all.
  EXPECT_TRUE(scripted::GadgetCreationOrder().empty());
}

TEST_F(MainWindowTest, RepaintWindowRedrawsAtOnce) {
  ASSERT_TRUE(BuildMainWindow());
  int before = scripted::FindWindow(MainWindow)->redraws;
  // RepaintWindow returns 0, and the window is redrawn exactly once during the call.
  EXPECT_EQ(RepaintWindow(MainWindow), 0);
  EXPECT_EQ(scripted::FindWindow(MainWindow)->redraws, before + 1);
}

// ---------------------------------------------------------------- the gear image

std::uint32_t Field(std::size_t offset, std::size_t size) {
  // Reads size bytes little-endian, byte i shifted by 8 * i, so the two bytes 0x01, 0x02 read as
  // 0x0201 = 513.
  std::uint32_t value = 0;
  for (std::size_t i = 0; i < size; ++i)
    value |= static_cast<std::uint32_t>(ConfigImage[offset + i]) << (8 * i);
  return value;
}

TEST(ConfigImageTest, IsACompleteTwentyByTwentyBitmapFile) {
  // 54 header bytes plus 20 rows of 20 pixels at 3 bytes each: 60 bytes per row, already a
  // multiple of 4 so no padding, giving 54 + 1200 = 1254.
  EXPECT_EQ(ConfigImage.size(), 1254u);
  EXPECT_EQ(ConfigImage[0], 'B');
  EXPECT_EQ(ConfigImage[1], 'M');
  struct Row {
    const char* field;
    std::size_t offset;
    std::size_t size;
    std::uint32_t expected;
  };
  // The standard bitmap file header and 40-byte info header: 20 by 20 pixels in one plane, 24 bits
  // per pixel, uncompressed, with the pixels starting at byte 54.
  const Row rows[] = {
      {"file size", 2, 4, 1254},   {"reserved", 6, 4, 0},
      {"pixel offset", 10, 4, 54}, {"header size", 14, 4, 40},
      {"width", 18, 4, 20},        {"height", 22, 4, 20},
      {"planes", 26, 2, 1},        {"bits per pixel", 28, 2, 24},
      {"compression", 30, 4, 0},   {"pixel bytes", 34, 4, 1200},
      {"x resolution", 38, 4, 0},  {"y resolution", 42, 4, 0},
      {"colours used", 46, 4, 0},  {"important colours", 50, 4, 0},
  };
  for (const Row& row : rows) EXPECT_EQ(Field(row.offset, row.size), row.expected) << row.field;
}

TEST(ConfigImageTest, DrawsASlateBlueGearOutlinedInBlackOnBeige) {
  auto pixel = [](int x, int y) {  // y from the top; the file stores the bottom row first
    // Each row takes 60 bytes and rows run bottom-up, so pixel(0, 0) starts at 54 + 19 * 60 =
    // 1194. Pixels are stored blue, green, red, and the return rebuilds them as 0xRRGGBB.
    std::size_t at = 54 + static_cast<std::size_t>(19 - y) * 60 + static_cast<std::size_t>(x) * 3;
    return (static_cast<std::uint32_t>(ConfigImage[at + 2]) << 16) | (ConfigImage[at + 1] << 8) |
           ConfigImage[at];
  };
  // Colours written as 0xRRGGBB, to match pixel().
  constexpr std::uint32_t beige = 0xECE9D8, slate = 0x6A5ACD, black = 0x000000;
  int counts[3] = {0, 0, 0};
  for (int y = 0; y < 20; ++y) {
    for (int x = 0; x < 20; ++x) {
      std::uint32_t colour = pixel(x, y);
      ASSERT_TRUE(colour == beige || colour == slate || colour == black)
          << "pixel " << x << "," << y << " has colour " << std::hex << colour;
      // counts[0] counts beige, counts[1] slate and counts[2] black pixels.
      counts[colour == beige ? 0 : colour == slate ? 1 : 2]++;
      // A blue pixel never touches the background directly: the outline is closed.
      if (colour == slate) {
        // Each of the four direct neighbours must be slate or black.
        for (auto [dx, dy] : {std::pair{1, 0}, {-1, 0}, {0, 1}, {0, -1}}) {
          EXPECT_NE(pixel(x + dx, y + dy), beige) << "blue " << x << "," << y << " meets beige";
        }
      }
    }
  }
  EXPECT_EQ(pixel(0, 0), beige);
  // The centre pixel must be background, which leaves the gear's middle open.
  EXPECT_EQ(pixel(9, 9), beige) << "the axle hole";
  // Lower bounds only, so the gear's shape can change without the test pinning exact pixel counts.
  EXPECT_GT(counts[1], 60);
  EXPECT_GT(counts[2], 40);
  EXPECT_GT(counts[0], 100);
}

}  // namespace
