#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "app/Unit1.h"
#include "app/region.h"
#include "tests/app/fake_view.h"

using app::TColor;
using app::TRect;
using testing_support::SolidBitmap;

namespace {

constexpr TColor kKey = app::clMaroon;

std::string ReadFile(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}

void SetPixel(app::TBitmap& b, int x, int y, TColor c) {
  b.pixels[static_cast<size_t>(y) * static_cast<size_t>(b.width) + static_cast<size_t>(x)] = c;
}

TEST(Region, LayoutPictureIsOneFullRunPerRow) {
  const std::string file = ReadFile(DDSDIAL_SOURCE_DIR "/resources/pictures/background.bmp");
  ASSERT_FALSE(file.empty());
  const app::TBitmap picture = app::DecodeBmp(file);
  ASSERT_EQ(picture.width, 347);
  ASSERT_EQ(picture.height, 180);

  const auto region = app::RegionFromBitmap(picture, kKey);
  ASSERT_TRUE(region);
  ASSERT_EQ(region->rects.size(), 180u);
  for (int y = 0; y < 180; ++y)
    EXPECT_EQ(region->rects[static_cast<size_t>(y)], (TRect{0, y, 347, y + 1})) << "row " << y;
}

TEST(Region, NothingToShowGivesNoRegion) {
  EXPECT_FALSE(app::RegionFromBitmap(SolidBitmap(347, 180, kKey), kKey));
  EXPECT_FALSE(app::RegionFromBitmap(SolidBitmap(5, 0, 0x00FF00), kKey));
  EXPECT_FALSE(app::RegionFromBitmap(SolidBitmap(0, 5, 0x00FF00), kKey));
}

struct RowCase {
  const char* name;
  std::vector<int> keyColumns;  // of one 8-pixel row
  std::vector<TRect> runs;
};

TEST(Region, KeyPixelsCutRowsIntoRuns) {
  const RowCase cases[] = {
      {"none", {}, {{0, 0, 8, 1}}},
      {"one in the middle leaves a one-pixel hole", {3}, {{0, 0, 3, 1}, {4, 0, 8, 1}}},
      {"first and last", {0, 7}, {{1, 0, 7, 1}}},
      {"two apart", {2, 5}, {{0, 0, 2, 1}, {3, 0, 5, 1}, {6, 0, 8, 1}}},
      {"all but one", {0, 1, 2, 3, 5, 6, 7}, {{4, 0, 5, 1}}},
  };
  for (const auto& c : cases) {
    app::TBitmap b = SolidBitmap(8, 1, 0x008000);
    for (int x : c.keyColumns) SetPixel(b, x, 0, kKey);
    const auto region = app::RegionFromBitmap(b, kKey);
    ASSERT_TRUE(region) << c.name;
    EXPECT_EQ(region->rects, c.runs) << c.name;
  }
}

TEST(Region, RunsArePerRowInPictureCoordinates) {
  app::TBitmap b = SolidBitmap(4, 3, kKey);
  SetPixel(b, 1, 0, 0x112233);
  SetPixel(b, 2, 0, 0x445566);  // another colour, same run
  SetPixel(b, 3, 2, 0x000000);
  const auto region = app::RegionFromBitmap(b, kKey);
  ASSERT_TRUE(region);
  EXPECT_EQ(region->rects, (std::vector<TRect>{{1, 0, 3, 1}, {3, 2, 4, 3}}));
}

TEST(Region, OnlyTheExactColourValueIsCut) {
  // Colours one step off maroon in any byte, including the unused top one,
  // stay in the outline.
  for (TColor near : {TColor{0x000081}, TColor{0x00007F}, TColor{0x000180}, TColor{0x010080}, TColor{0xFF000080}}) {
    app::TBitmap b = SolidBitmap(3, 1, kKey);
    SetPixel(b, 1, 0, near);
    const auto region = app::RegionFromBitmap(b, kKey);
    ASSERT_TRUE(region) << std::hex << near;
    EXPECT_EQ(region->rects, (std::vector<TRect>{{1, 0, 2, 1}})) << std::hex << near;
  }
}

TEST(Region, StartUpShapesTheWindowFromTheBackground) {
  struct Case {
    TColor background;
    bool outlined;
  };
  for (const Case& c : {Case{app::RGBColor(0, 128, 0), true}, Case{kKey, false}}) {
    testing_support::FakeView view;
    view.background = SolidBitmap(347, 180, c.background);
    app::TForm1 form(view, "/nonexistent-dir/");
    form.SetWindowShape(kKey);
    EXPECT_TRUE(view.regionSet);
    ASSERT_EQ(view.region.has_value(), c.outlined);
    if (c.outlined) {
      EXPECT_EQ(view.region->rects.size(), 180u);
    }
  }
}

}  // namespace
