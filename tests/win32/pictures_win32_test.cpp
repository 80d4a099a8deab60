// The Win32 window's pictures on screens of 144 and 192 dpi: each is the
// drawing the executable carries for that scale, pixel for pixel, as the
// window's back buffer holds it after a paint; what TForm1 uses stays the
// picture at its own size. And the two pieces under that: the decoder of the
// drawings and the resampling for a scale that has no drawing of its own.
#include "tests/win32/shown_window_win32.h"

// After the serial headers: <windows.h> turns names they declare into macros.
#include "ui/win32/gdi_win32.h"
#include "ui/win32/png_win32.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace {

using app::TControlId;
using win32ui::TDrawing;
using win32ui_test::Shown;

// A drawing as the executable carries it, decoded by WIC as it stands.
TDrawing Carried(const std::string& resource) {
  HRSRC res = ::FindResourceA(nullptr, resource.c_str(), MAKEINTRESOURCEA(10));  // RT_RCDATA
  EXPECT_NE(res, nullptr) << resource;
  if (!res) return {};
  const auto* bytes = static_cast<const char*>(::LockResource(::LoadResource(nullptr, res)));
  win32ui::TPngDecoder decoder;
  auto d = decoder.Decode(std::string_view(bytes, ::SizeofResource(nullptr, res)));
  EXPECT_TRUE(d) << resource;
  return d ? *d : TDrawing{};
}

struct Comparison {
  int compared = 0;
  int differing = 0;
  bool Same() const { return compared > 0 && differing == 0; }
};

// The opaque pixels of expected (those within part, in its own pixels; all
// when part is empty) against the back buffer, expected's top left at the
// control's place.
Comparison Compare(const win32ui::TBackBuffer& buffer, const TDrawing& expected, const RECT& place, RECT part = {}) {
  if (part.right == 0) part = {0, 0, expected.width, expected.height};
  Comparison c;
  for (int y = std::max<int>(part.top, 0); y < std::min<int>(part.bottom, expected.height); ++y) {
    for (int x = std::max<int>(part.left, 0); x < std::min<int>(part.right, expected.width); ++x) {
      const std::uint32_t e = expected.Pixel(x, y);
      const int bx = place.left + x, by = place.top + y;
      if ((e >> 24) != 255 || bx < 0 || by < 0 || bx >= buffer.Width() || by >= buffer.Height()) continue;
      ++c.compared;
      const app::TColor shown = buffer.Pixel(bx, by);
      c.differing += shown != app::RGBColor((e >> 16) & 0xFF, (e >> 8) & 0xFF, e & 0xFF);
    }
  }
  return c;
}

void Repaint(HWND wnd) { ::RedrawWindow(wnd, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW); }

class AtScale : public testing::TestWithParam<int> {
 protected:
  AtScale() {
    // What Windows sends when the window reaches a monitor of that dpi.
    const int w = (346 * Dpi() + 48) / 96, h = (178 * Dpi() + 48) / 96;
    RECT suggested{100, 100, 100 + w, 100 + h};
    ::SendMessageW(s.wnd(), WM_DPICHANGED, MAKEWPARAM(Dpi(), Dpi()), reinterpret_cast<LPARAM>(&suggested));
    Repaint(s.wnd());
  }
  int Dpi() const { return GetParam(); }
  double Scale() const { return Dpi() / 96.0; }
  std::string Suffix() const { return Dpi() == 144 ? "_1_5X" : "_2X"; }

  Shown s;
};

TEST_P(AtScale, EachPictureIsItsDrawingPixelForPixel) {
  const win32ui::TBackBuffer& buffer = s.window->BackBuffer();
  ASSERT_EQ(buffer.Width(), static_cast<int>(std::lround(346 * Scale())));
  const struct {
    TControlId id;
    const char* drawing;
    RECT part;  // of the drawing; empty: all of it
  } pictures[] = {
      // Above the LCD's frame and left of the close picture nothing lies on it.
      {TControlId::fon, "BACKGROUND", {0, 0, static_cast<LONG>(320 * Scale()), static_cast<LONG>(30 * Scale())}},
      {TControlId::Image1, "CLOSE", {}},
      {TControlId::arrow, "LAMP", {}},
      {TControlId::arrow2, "LAMP", {}},
  };
  for (const auto& p : pictures) {
    SCOPED_TRACE(p.drawing);
    const TDrawing drawing = Carried(std::string("DRAWING_") + p.drawing + Suffix());
    const RECT place = s.window->ControlRect(p.id);
    EXPECT_EQ(place.right - place.left, drawing.width);
    EXPECT_EQ(place.bottom - place.top, drawing.height);
    EXPECT_TRUE(Compare(buffer, drawing, place, p.part).Same());
  }

  // The lamps TForm1 shows, each known by its picture at its own size.
  for (int indicator : {0, 1, 3}) {
    SCOPED_TRACE("indicator " + std::to_string(indicator));
    s.window->ShowPicture(app::TImageId::arrow2, s.form().Indicator(indicator));
    Repaint(s.wnd());
    const TDrawing drawing = Carried("DRAWING_" + std::to_string(indicator + 1) + Suffix());
    EXPECT_TRUE(Compare(buffer, drawing, s.window->ControlRect(TControlId::arrow2)).Same());
  }
  EXPECT_EQ(s.form().Indicator(0).width, 9) << "the program keeps the indicators at their own size";

  // Not the picture of 96 dpi brought to the scale, which the window showed
  // before it had the drawings.
  const TDrawing scaledUp = win32ui::DrawingOf(win32ui::ScalePicture(s.window->BackgroundPicture(), Scale()));
  EXPECT_FALSE(Compare(buffer, scaledUp, s.window->ControlRect(TControlId::fon), pictures[0].part).Same());
}

INSTANTIATE_TEST_SUITE_P(Dpi, AtScale, testing::Values(144, 192));

TEST(Pictures, AtTheDesignsResolutionEachPictureIsItself) {
  Shown s;
  Repaint(s.wnd());
  for (TControlId id : {TControlId::Image1, TControlId::arrow, TControlId::arrow2}) {
    const RECT place = s.window->ControlRect(id);
    EXPECT_EQ(place.right - place.left, app::LayoutOf(id).width);
  }
  const TDrawing background = win32ui::DrawingOf(s.window->BackgroundPicture());
  EXPECT_TRUE(
      Compare(s.window->BackBuffer(), background, s.window->ControlRect(TControlId::fon), {0, 0, 320, 30}).Same());
}

TEST(Pictures, TheDecoderReadsTheDrawingsAsDrawn) {
  // Opaque all over, in the board's green; the close picture's bottom-left
  // pixel left out, and a lamp's corners.
  const TDrawing background = Carried("DRAWING_BACKGROUND_2X");
  EXPECT_EQ(background.width, 694);
  EXPECT_EQ(background.height, 360);
  int clear = 0;
  for (std::uint32_t p : background.pixels) clear += (p >> 24) != 255;
  EXPECT_EQ(clear, 0);
  const std::uint32_t board = background.Pixel(160, 20);
  EXPECT_GT((board >> 8) & 0xFF, (board >> 16) & 0xFF) << "green over red";
  const TDrawing close = Carried("DRAWING_CLOSE_2X");
  EXPECT_EQ(close.Pixel(0, close.height - 1) >> 24, 0u);
  EXPECT_EQ(close.Pixel(close.width - 1, 0) >> 24, 255u);
  const TDrawing lamp = Carried("DRAWING_LAMP_1_5X");
  EXPECT_EQ(lamp.Pixel(0, 0) >> 24, 0u);
  EXPECT_EQ(lamp.Pixel(7, 7) >> 24, 255u);

  win32ui::TPngDecoder decoder;
  EXPECT_FALSE(decoder.Decode("no picture at all"));
}

TEST(Pictures, ADrawingBroughtToAnotherScaleAveragesWhatItCovers) {
  // A drawing for 2 of a picture of 2 x 1 pixels: its left half opaque
  // black and white in columns, its right half clear but for one red pixel.
  TDrawing d{4, 2, {0xFF000000, 0xFFFFFFFF, 0, 0xFFFF0000, 0xFF000000, 0xFFFFFFFF, 0, 0}};
  const TDrawing one = win32ui::ResampleDrawing(d, 2, 2, 1, 1);
  ASSERT_EQ(one.width, 2);
  ASSERT_EQ(one.height, 1);
  EXPECT_EQ(one.Pixel(0, 0), 0xFF808080u) << "black and white make grey";
  // A quarter covered, and by red alone: red, a quarter opaque.
  EXPECT_EQ(one.Pixel(1, 0), 0x40FF0000u);
  // At its own scale, pixel for pixel; above it, each pixel spread.
  const TDrawing same = win32ui::ResampleDrawing(d, 2, 2, 1, 2);
  EXPECT_EQ(same.pixels, d.pixels);
  const TDrawing up = win32ui::ResampleDrawing(d, 2, 2, 1, 3);
  EXPECT_EQ(up.width, 6);
  EXPECT_EQ(up.height, 3);
  // A picture 9 pixels wide at 1.25 covers 11.25 of them: the twelfth is
  // there, all but a quarter of it beyond the drawing and clear.
  const TDrawing wide{18, 4, std::vector<std::uint32_t>(18 * 4, 0xFF00FF00)};
  const TDrawing at125 = win32ui::ResampleDrawing(wide, 2, 9, 2, 1.25);
  EXPECT_EQ(at125.width, 12);
  EXPECT_EQ(at125.height, 3);
  EXPECT_EQ(at125.Pixel(0, 0), 0xFF00FF00u);
  EXPECT_EQ(at125.Pixel(11, 0) >> 24, 64u);
}

}  // namespace
