// The committed pictures under resources/, as the window and the lamps use
// them, and which colour of each the windows leave out.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "app/Unit1.h"
#include "app/bitmap.h"
#include "app/layout.h"
#include "app/pictures.h"
#include "tests/app/fake_view.h"
#include "tests/app/test_dir.h"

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

// A bitmap file of the given format, written here byte by byte so that the
// decoder is held to the format and not to an encoder of ours. ≤ 8 bits: the
// picture's pixels are palette indices; above: colours.
std::string BmpFile(unsigned bpp, const std::vector<TColor>& palette, const std::vector<std::vector<TColor>>& rows,
                    bool topDown, bool coreHeader = false) {
  const std::uint32_t width = static_cast<std::uint32_t>(rows[0].size());
  const std::uint32_t height = static_cast<std::uint32_t>(rows.size());
  const std::uint32_t headerSize = coreHeader ? 12 : 40;
  const std::uint32_t entrySize = coreHeader ? 3 : 4;
  const std::uint32_t stride = ((width * bpp + 31) / 32) * 4;
  const std::uint32_t dataOffset = 14 + headerSize + static_cast<std::uint32_t>(palette.size()) * entrySize;
  std::string f;
  auto put = [&f](std::uint32_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) f.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
  };
  f += "BM";
  put(dataOffset + stride * height, 4);
  put(0, 4);
  put(dataOffset, 4);
  put(headerSize, 4);
  if (coreHeader) {
    put(width, 2);
    put(height, 2);
    put(1, 2);
    put(bpp, 2);
  } else {
    put(width, 4);
    put(topDown ? static_cast<std::uint32_t>(-static_cast<std::int32_t>(height)) : height, 4);
    put(1, 2);
    put(bpp, 2);
    put(0, 4);
    put(stride * height, 4);
    put(2835, 4);
    put(2835, 4);
    put(static_cast<std::uint32_t>(palette.size()), 4);
    put(0, 4);
  }
  for (TColor c : palette) {
    f.push_back(static_cast<char>((c >> 16) & 0xFF));
    f.push_back(static_cast<char>((c >> 8) & 0xFF));
    f.push_back(static_cast<char>(c & 0xFF));
    if (!coreHeader) f.push_back(0);
  }
  for (std::uint32_t i = 0; i < height; ++i) {
    const auto& row = rows[topDown ? i : height - 1 - i];
    std::string bytes(stride, '\0');
    for (std::uint32_t x = 0; x < width; ++x) {
      const TColor v = row[x];
      if (bpp >= 24) {
        bytes[x * (bpp / 8)] = static_cast<char>((v >> 16) & 0xFF);
        bytes[x * (bpp / 8) + 1] = static_cast<char>((v >> 8) & 0xFF);
        bytes[x * (bpp / 8) + 2] = static_cast<char>(v & 0xFF);
        if (bpp == 32) bytes[x * 4 + 3] = '\x7F';
      } else {
        const std::uint32_t bit = x * bpp;
        bytes[bit / 8] = static_cast<char>(static_cast<unsigned char>(bytes[bit / 8]) | (v << (8 - bpp - bit % 8)));
      }
    }
    f += bytes;
  }
  return f;
}

TEST(Pictures, EachFileFormatDecodesToItsPixels) {
  const TColor a = RGBColor(0x80, 0, 0), b = RGBColor(0x12, 0x34, 0x56), c = RGBColor(0xFF, 0xFF, 0);
  const TColor d = RGBColor(0, 0x80, 0);
  // Five pixels wide, so that a row ends inside a byte and has padding.
  const std::vector<std::vector<TColor>> picture = {{a, b, c, d, a}, {d, d, a, b, c}, {c, a, b, a, d}};
  const std::vector<TColor> palette = {a, b, c, d};
  std::vector<std::vector<TColor>> indices = picture;
  for (auto& row : indices) {
    for (auto& v : row) v = static_cast<TColor>(std::find(palette.begin(), palette.end(), v) - palette.begin());
  }
  std::vector<TColor> fullPalette = palette;
  fullPalette.resize(16, RGBColor(1, 1, 1));
  const std::vector<std::vector<TColor>> twoColours = {{a, b, b, a, b}, {b, a, a, a, b}, {a, a, b, b, a}};
  const std::vector<std::vector<TColor>> twoIndices = {{0, 1, 1, 0, 1}, {1, 0, 0, 0, 1}, {0, 0, 1, 1, 0}};
  struct Case {
    const char* name;
    std::string file;
    const std::vector<std::vector<TColor>>& expected;
  };
  const Case cases[] = {
      {"1 bit", BmpFile(1, {a, b}, twoIndices, false), twoColours},
      {"4 bits", BmpFile(4, palette, indices, false), picture},
      {"8 bits", BmpFile(8, palette, indices, false), picture},
      {"8 bits, top down", BmpFile(8, palette, indices, true), picture},
      // The old header has no colour count: its palette is always full.
      {"4 bits, core header", BmpFile(4, fullPalette, indices, false, true), picture},
      {"24 bits", BmpFile(24, {}, picture, false), picture},
      {"24 bits, top down", BmpFile(24, {}, picture, true), picture},
      {"32 bits", BmpFile(32, {}, picture, false), picture},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    const TBitmap bmp = app::DecodeBmp(k.file);
    ASSERT_EQ(bmp.width, 5);
    ASSERT_EQ(bmp.height, 3);
    for (int y = 0; y < 3; ++y) {
      for (int x = 0; x < 5; ++x) EXPECT_EQ(bmp.Pixel(x, y), k.expected[y][x]) << x << "," << y;
    }
  }
}

TEST(Pictures, AFileThatDoesNotHoldItsPixelsIsRefused) {
  const std::vector<std::vector<TColor>> indices = {{0, 1, 2}, {2, 1, 0}};
  // An index past the palette the file gives.
  EXPECT_THROW(app::DecodeBmp(BmpFile(4, {RGBColor(1, 2, 3), RGBColor(4, 5, 6)}, indices, false)),
               app::EInvalidGraphic);
  // Rows cut short.
  std::string cut = BmpFile(24, {}, {{1, 2, 3}, {4, 5, 6}}, false);
  cut.resize(cut.size() - 1);
  EXPECT_THROW(app::DecodeBmp(cut), app::EInvalidGraphic);
}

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

// Which colour each picture leaves out, as TForm1 and both windows take it
// from app/pictures.h: the transparent controls of the layout their
// picture's bottom-left colour, the others none, the indicators white.
TEST(Pictures, EachLayoutPictureLeavesOutItsBottomLeftColourWhereItsControlIsTransparent) {
  for (const app::TControlLayout& c : app::kLayout) {
    if (c.kind != app::TControlKind::image) continue;
    SCOPED_TRACE(c.picture);
    const TBitmap picture = Load(std::string("pictures/") + c.picture + ".bmp");
    const TBitmap shown = app::LayoutPictureShown(c, picture);
    EXPECT_EQ(shown.pixels, picture.pixels);
    EXPECT_EQ(shown.transparent, c.transparent);
    if (c.transparent) {
      EXPECT_EQ(shown.transparentColor, picture.Pixel(0, picture.height - 1));
    }
  }
  // A picture that could not be read shows nothing, and nothing is left out.
  const TBitmap empty = app::LayoutPictureShown(app::LayoutOf(app::TControlId::Image1), TBitmap{});
  EXPECT_FALSE(empty.transparent);
  EXPECT_TRUE(empty.pixels.empty());
}

TEST(Pictures, TheIndicatorsTForm1ShowsAreTheOnesTheWindowsDecode) {
  testing_support::TestDir dir;
  testing_support::FakeView view;
  app::TForm1 form(view, dir.path());
  form.FormCreate();
  ASSERT_TRUE(view.errorBoxes.empty());
  for (int i = 0; i < app::kIndicatorCount; ++i) {
    SCOPED_TRACE(i + 1);
    const TBitmap decoded = app::DecodeIndicator(*view.LoadResource(i + 1));
    EXPECT_TRUE(decoded.transparent);
    EXPECT_EQ(decoded.transparentColor, RGBColor(255, 255, 255));
    EXPECT_TRUE(app::SamePicture(form.Indicator(i), decoded));
  }
  // The lamps' white corners are what goes.
  const TBitmap green = app::DecodeIndicator(app::EncodeBmp24(Load("rcdata/2.bmp")));
  EXPECT_EQ(green.Pixel(0, 0), green.transparentColor);
}

TEST(Pictures, SamePictureMeansSameSizePixelsAndTransparency) {
  TBitmap a = testing_support::SolidBitmap(3, 2, RGBColor(1, 2, 3));
  EXPECT_TRUE(app::SamePicture(a, a));
  TBitmap turned = a;
  std::swap(turned.width, turned.height);
  TBitmap pixel = a;
  pixel.pixels[4] = RGBColor(1, 2, 4);
  TBitmap transparent = a;
  transparent.transparent = true;
  TBitmap otherColour = transparent;
  otherColour.transparentColor = RGBColor(1, 2, 3);
  for (const TBitmap* other : {&turned, &pixel, &transparent}) EXPECT_FALSE(app::SamePicture(a, *other));
  EXPECT_FALSE(app::SamePicture(transparent, otherColour));
}

}  // namespace
