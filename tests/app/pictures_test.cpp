// The committed pictures under resources/, as the window and the lamps use them.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "app/bitmap.h"

namespace {

using app::RGBColor;
using app::TBitmap;
using app::TColor;

TBitmap Load(const std::string& name) {
  std::ifstream in(std::string(DDSDIAL_SOURCE_DIR) + "/resources/" + name, std::ios::binary);
  std::ostringstream data;
  data << in.rdbuf();
  return app::DecodeBmp(data.str());
}

unsigned R(TColor c) { return c & 0xFF; }
unsigned G(TColor c) { return (c >> 8) & 0xFF; }
unsigned B(TColor c) { return (c >> 16) & 0xFF; }

TEST(Pictures, EveryFileDecodesAtItsSize) {
  struct Expected {
    std::string name;
    int width, height;
  };
  std::vector<Expected> files = {
      {"pictures/background.bmp", 347, 180}, {"pictures/close.bmp", 19, 18}, {"pictures/lamp.bmp", 9, 9}};
  for (int i = 1; i <= 4; ++i) files.push_back({"rcdata/" + std::to_string(i) + ".bmp", 9, 9});
  for (const Expected& e : files) {
    SCOPED_TRACE(e.name);
    TBitmap b = Load(e.name);
    EXPECT_EQ(b.width, e.width);
    EXPECT_EQ(b.height, e.height);
  }
  for (int i = 5; i <= 13; ++i) {
    SCOPED_TRACE(i);
    TBitmap b = Load("rcdata/" + std::to_string(i) + ".bmp");
    EXPECT_GE(b.width, 5);
    EXPECT_LE(b.width, 16);
    EXPECT_GE(b.height, 5);
    EXPECT_LE(b.height, 16);
  }
}

TEST(Pictures, BackgroundHasSolidLcdWindowAndNoKeyColour) {
  const TBitmap b = Load("pictures/background.bmp");
  ASSERT_EQ(b.width, 347);
  ASSERT_EQ(b.height, 180);
  const TColor lcd = RGBColor(0, 128, 0);
  int wrong = 0;
  for (int y = 47; y <= 117; ++y) {
    for (int x = 28; x <= 313; ++x) wrong += b.Pixel(x, y) != lcd;
  }
  EXPECT_EQ(wrong, 0);
  // The frame around the window is not the LCD colour, so the window ends where it should.
  for (int x = 28; x <= 313; x += 15) {
    EXPECT_NE(b.Pixel(x, 46), lcd);
    EXPECT_NE(b.Pixel(x, 118), lcd);
  }
  for (int y = 47; y <= 117; y += 10) {
    EXPECT_NE(b.Pixel(27, y), lcd);
    EXPECT_NE(b.Pixel(314, y), lcd);
  }
  int keyed = 0;
  for (TColor c : b.pixels) keyed += c == 0x000080;
  EXPECT_EQ(keyed, 0) << "pixels of the key colour would be cut out of the window";
}

TEST(Pictures, CloseButtonLosesOnlyItsBottomLeftPixel) {
  const TBitmap b = Load("pictures/close.bmp");
  ASSERT_EQ(b.width, 19);
  const TColor key = b.Pixel(0, b.height - 1);
  int same = 0;
  for (TColor c : b.pixels) same += c == key;
  EXPECT_EQ(same, 1);
  EXPECT_GT(R(key), 2 * G(key));
  const TColor middle = b.Pixel(9, 9);
  EXPECT_EQ(middle, RGBColor(255, 255, 255)) << "the white cross crosses in the middle";
  // The background shows the same button where Image1 lies (client 322,5; the
  // background at -1,-1), so the left-out pixel and a pressed button show no seam.
  const TBitmap back = Load("pictures/background.bmp");
  int differ = 0;
  for (int y = 0; y < b.height; ++y) {
    for (int x = 0; x < b.width; ++x)
      differ += (x != 0 || y != b.height - 1) && back.Pixel(323 + x, 6 + y) != b.Pixel(x, y);
  }
  EXPECT_EQ(differ, 0);
}

TEST(Pictures, LampsAreColouredDiscsWithWhiteCorners) {
  enum class Hue { red, green, amber };
  const struct {
    std::string name;
    Hue hue;
  } lamps[] = {{"rcdata/1.bmp", Hue::red},
               {"rcdata/2.bmp", Hue::green},
               {"rcdata/4.bmp", Hue::amber},
               {"pictures/lamp.bmp", Hue::green}};
  for (const auto& lamp : lamps) {
    SCOPED_TRACE(lamp.name);
    const TBitmap b = Load(lamp.name);
    ASSERT_EQ(b.width, 9);
    ASSERT_EQ(b.height, 9);
    for (auto [x, y] : {std::pair{0, 0}, {8, 0}, {0, 8}, {8, 8}}) EXPECT_EQ(b.Pixel(x, y), 0xFFFFFFu);
    // Every pixel on the disc is drawn, i.e. not white.
    for (int y = 0; y < 9; ++y) {
      for (int x = 0; x < 9; ++x) {
        if ((x - 4) * (x - 4) + (y - 4) * (y - 4) <= 12) {
          EXPECT_NE(b.Pixel(x, y), 0xFFFFFFu) << x << "," << y;
        }
      }
    }
    const TColor c = b.Pixel(5, 5);
    switch (lamp.hue) {
      case Hue::red:
        EXPECT_GT(R(c), 2 * G(c));
        EXPECT_GT(R(c), 2 * B(c));
        break;
      case Hue::green:
        EXPECT_GT(G(c), 2 * R(c));
        EXPECT_GT(G(c), 2 * B(c));
        break;
      case Hue::amber:
        EXPECT_GT(R(c), G(c));
        EXPECT_GT(G(c), R(c) / 2);
        EXPECT_GT(G(c), 2 * B(c));
        break;
    }
  }
}

}  // namespace
