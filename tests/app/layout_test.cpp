// The layout table against the committed pictures and the rules of the
// window's mouse handling.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <fstream>
#include <sstream>
#include <string>

#include "app/bitmap.h"
#include "app/layout.h"

namespace {

using app::TControlId;

app::TBitmap LayoutPicture(const app::TControlLayout& c) {
  std::ifstream in(std::string(DDSDIAL_SOURCE_DIR) + "/resources/pictures/" + c.picture + ".bmp", std::ios::binary);
  std::ostringstream data;
  data << in.rdbuf();
  return app::DecodeBmp(data.str());
}

TEST(Layout, AScreenShowsTheSmallestDrawingForItsScaleOrElseTheLargest) {
  const double drawn[] = {2, 1.5};  // in no order
  const struct {
    double screen;
    int drawing;  // -1: the picture itself
  } cases[] = {
      // At 96 dpi and below the picture itself is exact.
      {0.5, -1},
      {1, -1},
      // Between two scales the finer one, brought down; 1.4999 is 1.5 as a
      // screen may report it.
      {1.25, 1},
      {1.4999, 1},
      {1.5, 1},
      {1.75, 0},
      {2, 0},
      // Beyond: the finest there is, brought up.
      {3, 0},
  };
  for (const auto& c : cases) EXPECT_EQ(app::DrawingFor(c.screen, drawn), c.drawing) << c.screen;
  EXPECT_EQ(app::DrawingFor(2, {}), -1) << "a picture without drawings";
}

TEST(Layout, TheWindowOpensCentredWithTheOddPixelAfterIt) {
  const struct {
    int areaStart, areaExtent, extent, start;
  } cases[] = {
      {0, 1280, 346, 467},                        // 467 on either side
      {0, 1024, 178, 423},  {0, 1281, 346, 467},  // 467 before it, 468 after
      {0, 1280, 519, 380},                        // at 1.5 times 96 dpi
      {48, 1232, 346, 491},                       // a panel along the left edge
      {0, 300, 346, -23},                         // larger than the area: over both of its edges
  };
  for (const auto& c : cases)
    EXPECT_EQ(app::CentredStart(c.areaStart, c.areaExtent, c.extent), c.start) << c.areaExtent << " " << c.extent;
}

TEST(Layout, EachImageHasItsPictureAtTheSizeOfItsPlace) {
  for (const app::TControlLayout& c : app::kLayout) {
    if (c.kind != app::TControlKind::image) continue;
    SCOPED_TRACE(c.picture);
    const app::TBitmap b = LayoutPicture(c);
    EXPECT_EQ(b.width, c.width);
    EXPECT_EQ(b.height, c.height);
  }
}

// A transparent picture leaves out the colour of its bottom-left pixel: white
// for the lamps, and for the close picture that one pixel alone.
TEST(Layout, TransparentPicturesLeaveOutWhatTheyShould) {
  const app::TBitmap lamp = LayoutPicture(app::LayoutOf(TControlId::arrow));
  EXPECT_EQ(lamp.Pixel(0, lamp.height - 1), 0xFFFFFFu);
  const app::TBitmap close = LayoutPicture(app::LayoutOf(TControlId::Image1));
  const app::TColor corner = close.Pixel(0, close.height - 1);
  EXPECT_EQ(std::count(close.pixels.begin(), close.pixels.end(), corner), 1);
  EXPECT_FALSE(app::LayoutOf(TControlId::fon).transparent);
}

TEST(Layout, AllButTheClosePictureAndThePortListDragAndAllButTheFieldOpenTheMenu) {
  for (const app::TControlLayout& c : app::kLayout) {
    SCOPED_TRACE(static_cast<int>(c.id));
    const bool drags = c.id != TControlId::Image1 && c.id != TControlId::lcom;
    EXPECT_EQ(c.dragsWindow, drags);
    EXPECT_EQ(c.opensPopupMenu, drags && c.id != TControlId::ed);
  }
}

TEST(Layout, TabGoesRoundTheListAndTheFieldOnly) {
  EXPECT_EQ(app::kTabOrder, (std::array{TControlId::lcom, TControlId::ed}));
  for (bool back : {false, true}) {
    EXPECT_EQ(app::NextInTabOrder(TControlId::ed, back), TControlId::lcom);
    EXPECT_EQ(app::NextInTabOrder(TControlId::lcom, back), TControlId::ed);
    // A control the Tab key does not reach sends the focus nowhere.
    EXPECT_EQ(app::NextInTabOrder(TControlId::fon, back), std::nullopt);
    EXPECT_EQ(app::NextInTabOrder(TControlId::Label2, back), std::nullopt);
  }
}

}  // namespace
