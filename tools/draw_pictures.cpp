// Draws the window's pictures and the indicator lamps as 24-bit BMP files,
// the same pictures for screens of more than 96 dpi as PNG files, and the
// program's icon as PNG files with an alpha channel and as the Windows
// program's .ico:
//   draw_pictures OUT_DIR    (writes OUT_DIR/pictures/*.bmp, OUT_DIR/rcdata/N.bmp,
//                             their NAME@2x.png and NAME@1.5x.png,
//                             OUT_DIR/icons/ddsdial-SIZE.png and OUT_DIR/icons/ddsdial.ico)
// Every picture is a function from a point to a colour, sampled 4 x 4 times per
// pixel, so edges come out smooth without any drawing library. The grain of
// the board comes from a hash of the pixel position: the same files every run.
// A picture for a larger scale samples the same function more finely, in the
// 96 dpi picture's own units, so it shows the same shapes in the same places.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include <zlib.h>

#include "app/bitmap.h"
#include "app/layout.h"

using namespace std::string_literals;

namespace {

struct Rgb {
  double r, g, b;
};

Rgb Mix(Rgb a, Rgb b, double t) { return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t}; }
Rgb Scale(Rgb a, double k) { return {a.r * k, a.g * k, a.b * k}; }

using Scene = std::function<Rgb(double x, double y)>;

constexpr int kSamples = 4;

app::TBitmap Render(int w, int h, const Scene& scene) {
  app::TBitmap bmp;
  bmp.width = w;
  bmp.height = h;
  bmp.pixels.resize(static_cast<size_t>(w) * static_cast<size_t>(h));
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      Rgb sum{0, 0, 0};
      for (int sy = 0; sy < kSamples; ++sy) {
        for (int sx = 0; sx < kSamples; ++sx) {
          Rgb c = scene(x + (sx + 0.5) / kSamples, y + (sy + 0.5) / kSamples);
          sum = {sum.r + c.r, sum.g + c.g, sum.b + c.b};
        }
      }
      auto channel = [](double v) {
        return static_cast<unsigned>(std::clamp(std::lround(v / (kSamples * kSamples)), 0L, 255L));
      };
      bmp.pixels[static_cast<size_t>(y) * static_cast<size_t>(w) + static_cast<size_t>(x)] =
          app::RGBColor(channel(sum.r), channel(sum.g), channel(sum.b));
    }
  }
  return bmp;
}

// ---- pictures with an alpha channel: the larger scales and the icon ----

struct Rgba {
  Rgb c;
  double a;  // coverage, 0..1
};

Rgba Opaque(Rgb c) { return {c, 1}; }

using RgbaScene = std::function<Rgba(double x, double y)>;

struct RgbaImage {
  int width, height;
  std::vector<unsigned char> rgba;  // rows top to bottom, 4 bytes a pixel

  unsigned char* At(int x, int y) {
    return &rgba[(static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)) * 4];
  }
};

// Each pixel stands for unit x unit of the scene, sampled samples x samples
// times.
RgbaImage RenderRgba(int width, int height, double unit, int samples, const RgbaScene& scene) {
  RgbaImage img{width, height,
                std::vector<unsigned char>(static_cast<size_t>(width) * static_cast<size_t>(height) * 4)};
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      double r = 0, g = 0, b = 0, a = 0;
      for (int sy = 0; sy < samples; ++sy) {
        for (int sx = 0; sx < samples; ++sx) {
          const Rgba p = scene((x + (sx + 0.5) / samples) * unit, (y + (sy + 0.5) / samples) * unit);
          r += p.c.r * p.a;
          g += p.c.g * p.a;
          b += p.c.b * p.a;
          a += p.a;
        }
      }
      unsigned char* px = img.At(x, y);
      auto channel = [](double v) { return static_cast<unsigned char>(std::clamp(std::lround(v), 0L, 255L)); };
      // Straight (not premultiplied) colour, as PNG stores it.
      px[0] = channel(a > 0 ? r / a : 0);
      px[1] = channel(a > 0 ? g / a : 0);
      px[2] = channel(a > 0 ? b / a : 0);
      px[3] = channel(255.0 * a / (samples * samples));
    }
  }
  return img;
}

// A picture of w x h pixels at 96 dpi drawn for a screen of scale times
// that, in the picture's own units. It covers every pixel the picture
// touches, even in part: at 1.5 an odd width ends half way into a pixel.
RgbaImage RenderScaled(int w, int h, double scale, const RgbaScene& scene) {
  return RenderRgba(static_cast<int>(std::ceil(w * scale)), static_cast<int>(std::ceil(h * scale)), 1 / scale, kSamples,
                    scene);
}

// Sets every pixel of img whose centre, in the picture's own units, passes
// inside(x, y).
template <class Inside>
void Paint(RgbaImage& img, double scale, Inside inside, Rgb c, double alpha) {
  for (int y = 0; y < img.height; ++y) {
    for (int x = 0; x < img.width; ++x) {
      if (!inside((x + 0.5) / scale, (y + 0.5) / scale)) continue;
      unsigned char* px = img.At(x, y);
      px[0] = static_cast<unsigned char>(c.r);
      px[1] = static_cast<unsigned char>(c.g);
      px[2] = static_cast<unsigned char>(c.b);
      px[3] = static_cast<unsigned char>(std::lround(255 * alpha));
    }
  }
}

// Signed distances: negative inside.
double Circle(double x, double y, double cx, double cy, double r) { return std::hypot(x - cx, y - cy) - r; }

double RoundBox(double x, double y, double left, double top, double right, double bottom, double radius) {
  const double cx = (left + right) / 2, cy = (top + bottom) / 2;
  const double qx = std::abs(x - cx) - (right - left) / 2 + radius;
  const double qy = std::abs(y - cy) - (bottom - top) / 2 + radius;
  return std::hypot(std::max(qx, 0.0), std::max(qy, 0.0)) + std::min(std::max(qx, qy), 0.0) - radius;
}

double Segment(double x, double y, double ax, double ay, double bx, double by) {
  const double dx = bx - ax, dy = by - ay;
  const double t = std::clamp(((x - ax) * dx + (y - ay) * dy) / (dx * dx + dy * dy), 0.0, 1.0);
  return std::hypot(x - ax - t * dx, y - ay - t * dy);
}

double Hash(int x, int y) {
  std::uint32_t h = static_cast<std::uint32_t>(x) * 374761393u + static_cast<std::uint32_t>(y) * 668265263u;
  h = (h ^ (h >> 13)) * 1274126177u;
  return ((h ^ (h >> 16)) & 0xFFFF) / 65535.0;
}

// Smooth blotches a few pixels wide, as the solder mask lies unevenly.
double ValueNoise(double x, double y, double cell) {
  const double fx = x / cell, fy = y / cell;
  const int ix = static_cast<int>(std::floor(fx)), iy = static_cast<int>(std::floor(fy));
  double tx = fx - ix, ty = fy - iy;
  tx = tx * tx * (3 - 2 * tx);
  ty = ty * ty * (3 - 2 * ty);
  const double top = Hash(ix, iy) + (Hash(ix + 1, iy) - Hash(ix, iy)) * tx;
  const double bottom = Hash(ix, iy + 1) + (Hash(ix + 1, iy + 1) - Hash(ix, iy + 1)) * tx;
  return top + (bottom - top) * ty;
}

// Plated metal lit from the top left: brighter where the surface faces the light.
Rgb Metal(Rgb base, double x, double y, double cx, double cy, double r) {
  const double light = 1.0 + 0.35 * ((cx - x) + (cy - y)) / (r * 1.414);
  return Scale(base, std::clamp(light, 0.6, 1.4));
}

// ---- the close button, shared by close.bmp and the background under it ----

constexpr int kCloseW = 19, kCloseH = 18;
constexpr Rgb kButtonRed{196, 32, 28};

Rgb CloseButton(double x, double y) {
  Rgb c = kButtonRed;
  if (x < 1.5 || y < 1.5) c = {236, 110, 96};
  if (x > kCloseW - 1.5 || y > kCloseH - 1.5) c = {120, 14, 16};
  if (x < 1 || y < 1) c = {250, 170, 150};
  if (x > kCloseW - 1 || y > kCloseH - 1) c = {70, 8, 12};
  const double cx = kCloseW / 2.0, cy = kCloseH / 2.0, arm = 4.6;
  const double d = std::min(Segment(x, y, cx - arm, cy - arm, cx + arm, cy + arm),
                            Segment(x, y, cx - arm, cy + arm, cx + arm, cy - arm));
  if (d < 1.6) c = {255, 255, 255};
  return c;
}

// ---- the background: a character LCD module on its circuit board ----

constexpr int kBackW = 347, kBackH = 180;
constexpr int kLcdLeft = 28, kLcdTop = 47, kLcdRight = 313, kLcdBottom = 117;  // inclusive
constexpr int kCloseAtX = 323, kCloseAtY = 6;  // Image1 at client 322,5; the picture lies at -1,-1
constexpr int kPads = 16;
constexpr double kPadPitch = 12, kPadX0 = 50, kPadY = 166;

constexpr Rgb kBoard{22, 96, 50};
constexpr Rgb kTrace{40, 132, 70};
constexpr Rgb kTin{206, 204, 192};
constexpr Rgb kCopper{196, 126, 64};
constexpr Rgb kHole{14, 16, 14};
constexpr Rgb kSilk{226, 232, 220};
constexpr Rgb kGold{212, 178, 96};

struct Point {
  double x, y;
};
// The top right hole makes room for the close button: it sits below it.
constexpr Point kMountingHoles[] = {{12, 12}, {334, 36}, {12, 167}, {334, 167}};

double PadX(int i) { return kPadX0 + kPadPitch * i; }

// A pad's trace climbs from the pad, bends once and runs up under the frame.
double TraceDistance(double x, double y) {
  double d = 1e9;
  for (int i = 0; i < kPads; ++i) {
    const double px = PadX(i), tx = 140 + (px - 140) * 1.3;
    d = std::min(
        {d, Segment(x, y, px, kPadY, px, 150), Segment(x, y, px, 150, tx, 140), Segment(x, y, tx, 140, tx, 126)});
  }
  return d;
}

// pixelsPerUnit: the grain is one hash a pixel of the picture being drawn,
// so a larger scale gets a finer grain rather than larger specks.
Rgb Board(double x, double y, double pixelsPerUnit) {
  const int ix = static_cast<int>(x * pixelsPerUnit), iy = static_cast<int>(y * pixelsPerUnit);
  // Glass-fibre weave under the mask: a faint cross-hatch, plus grain and blotches.
  const double weave = 0.5 + 0.25 * (std::sin(x * 1.9) + std::sin(y * 1.9));
  const double shade = 0.9 + 0.08 * ValueNoise(x, y, 9) + 0.05 * Hash(ix, iy) + 0.03 * weave -
                       0.12 * std::hypot(x - kBackW / 2.0, y - kBackH / 2.0) / kBackW;
  Rgb c = Scale(kBoard, shade);
  const double trace = TraceDistance(x, y);
  if (trace < 1.1) c = Scale(kTrace, shade);
  // Routed edge: the bare fibreglass shows as a light rim, with a dark cut outside it.
  const double edge = RoundBox(x, y, 0, 0, kBackW, kBackH, 6);
  if (edge > -2.4) c = {132, 160, 110};
  if (edge > -1.0) c = {30, 44, 34};
  return c;
}

Rgb MountingHole(Rgb c, double x, double y, Point h) {
  const double d = Circle(x, y, h.x, h.y, 0);
  if (d < 7.5) c = Scale(kBoard, 0.7);  // mask relief around the ring
  if (d < 6.6) c = Metal(kCopper, x, y, h.x, h.y, 6.6);
  if (d < 5.6) c = Metal(kTin, x, y, h.x, h.y, 5.6);
  if (d < 3.4) c = Mix(kHole, Rgb{60, 62, 58}, std::clamp((y - h.y + 3.4) / 6.8, 0.0, 1.0));
  return c;
}

Rgb Pad(Rgb c, double x, double y, int i) {
  const double px = PadX(i);
  // Pin 1 has the square pad, as on every such module.
  const double shape = i == 0 ? RoundBox(x, y, px - 4, kPadY - 4, px + 4, kPadY + 4, 0.8) : Circle(x, y, px, kPadY, 4);
  if (shape < 0.8) c = Scale(kBoard, 0.7);
  if (shape < 0) c = Metal(kGold, x, y, px, kPadY, 4);
  if (Circle(x, y, px, kPadY, 1.9) < 0) c = kHole;
  return c;
}

Rgb Silkscreen(Rgb c, double x, double y) {
  const double left = PadX(0) - 8, right = PadX(kPads - 1) + 8, top = kPadY - 9, bottom = kPadY + 9;
  const double box = std::abs(RoundBox(x, y, left, top, right, bottom, 2));
  if (box < 0.6) c = kSilk;
  // The pin-1 marker: a small triangle left of the pad row.
  const double mx = left - 5, my = kPadY;
  if (x > mx - 2.5 && x < mx + 2.5 && std::abs(y - my) < (mx + 2.5 - x) * 0.8) c = kSilk;
  return c;
}

// A metal frame clamps the glass; the black bezel of the glass shows inside it.
Rgb LcdFrame(Rgb c, double x, double y) {
  const double frame = RoundBox(x, y, kLcdLeft - 12, kLcdTop - 11, kLcdRight + 13, kLcdBottom + 12, 2);
  if (frame < 1.5 && frame > -0.5) c = Scale(kBoard, 0.55);  // shadow on the board
  if (frame < 0) {
    const double t = (y - (kLcdTop - 11)) / (kLcdBottom - kLcdTop + 23.0);
    c = Mix(Rgb{214, 216, 218}, Rgb{138, 140, 146}, t);
    if (frame > -1) c = Scale(c, 0.75);
  }
  // Clamp tabs bent over the edge of the frame.
  for (double tx : {kLcdLeft + 40.0, kLcdRight - 40.0}) {
    if (RoundBox(x, y, tx - 6, kLcdTop - 11, tx + 6, kLcdTop - 7, 1) < 0) c = {160, 162, 168};
    if (RoundBox(x, y, tx - 6, kLcdBottom + 8, tx + 6, kLcdBottom + 12, 1) < 0) c = {120, 122, 128};
  }
  const double bezel = RoundBox(x, y, kLcdLeft - 7, kLcdTop - 6, kLcdRight + 8, kLcdBottom + 7, 1.5);
  if (bezel < 0) {
    c = {28, 30, 32};
    if (bezel > -1) c = {64, 66, 70};
    // The glass steps down into the window: dark above and left, lit below and right.
    const double inner = RoundBox(x, y, kLcdLeft - 2, kLcdTop - 2, kLcdRight + 3, kLcdBottom + 3, 1);
    if (inner < 0) c = (x < kLcdLeft || y < kLcdTop) ? Rgb{8, 36, 12} : Rgb{40, 110, 48};
  }
  return c;
}

Rgb Background(double x, double y, double pixelsPerUnit) {
  Rgb c = Board(x, y, pixelsPerUnit);
  for (const Point& h : kMountingHoles) c = MountingHole(c, x, y, h);
  c = Silkscreen(c, x, y);
  for (int i = 0; i < kPads; ++i) c = Pad(c, x, y, i);
  c = LcdFrame(c, x, y);
  if (x >= kCloseAtX && x < kCloseAtX + kCloseW && y >= kCloseAtY && y < kCloseAtY + kCloseH) {
    c = CloseButton(x - kCloseAtX, y - kCloseAtY);
  }
  return c;
}

// The frequency field and the labels have the LCD green as their
// background: the window of the picture is that colour alone.
bool InLcdWindow(double x, double y) {
  return x >= kLcdLeft && x < kLcdRight + 1 && y >= kLcdTop && y < kLcdBottom + 1;
}

app::TBitmap DrawBackground() {
  app::TBitmap bmp = Render(kBackW, kBackH, [](double x, double y) { return Background(x, y, 1); });
  for (int y = 0; y < kBackH; ++y) {
    for (int x = 0; x < kBackW; ++x) {
      if (InLcdWindow(x + 0.5, y + 0.5))
        bmp.pixels[static_cast<size_t>(y) * kBackW + static_cast<size_t>(x)] = app::RGBColor(0, 128, 0);
    }
  }
  // The window cuts away every pixel of its key colour; none may be hit by chance.
  for (app::TColor& p : bmp.pixels) {
    if (p == app::RGBColor(128, 0, 0)) p = app::RGBColor(128, 0, 1);
  }
  return bmp;
}

// No key colour to avoid here: the outline comes from the picture at its own
// size alone.
RgbaImage DrawBackground(double scale) {
  RgbaImage img =
      RenderScaled(kBackW, kBackH, scale, [scale](double x, double y) { return Opaque(Background(x, y, scale)); });
  Paint(img, scale, InLcdWindow, {0, 128, 0}, 1);
  return img;
}

app::TBitmap DrawClose() {
  app::TBitmap bmp = Render(kCloseW, kCloseH, CloseButton);
  // The bottom-left pixel names the colour drawn transparent: give it a red of
  // its own so that only this pixel is left out, showing the same red beneath.
  bmp.pixels[static_cast<size_t>(kCloseH - 1) * kCloseW] = app::RGBColor(118, 13, 15);
  return bmp;
}

bool InBottomLeftPixel(double x, double y) { return x < 1 && y >= kCloseH - 1 && y < kCloseH; }

// What the window leaves out of the picture at its own size, the bottom-left
// pixel, is left out here too.
RgbaImage DrawClose(double scale) {
  RgbaImage img = RenderScaled(kCloseW, kCloseH, scale, [](double x, double y) { return Opaque(CloseButton(x, y)); });
  Paint(img, scale, InBottomLeftPixel, {0, 0, 0}, 0);
  return img;
}

// ---- lamps and glyphs, all on white ----

constexpr int kLampSize = 9;
constexpr double kLampCentre = 4.5, kLampRadius = 4.4;

// An LED of the given colour, for points on its disc: a dark rim, brighter
// in its middle, and a glint at the top left.
Rgb LampFace(Rgb colour, double x, double y) {
  constexpr double c = kLampCentre, r = kLampRadius;
  const double d = Circle(x, y, c, c, 0);
  Rgb v = Mix(colour, Scale(colour, 0.45), std::pow(d / r, 2));
  if (d > r - 0.8) v = Scale(colour, 0.35);
  const double glint = Circle(x, y, c - 1.4, c - 1.4, 1.3);
  if (glint < 0) v = Mix(v, Rgb{255, 255, 255}, 0.7);
  return v;
}

// The lamp's edge blends into the LCD green it sits on, and what the disc
// does not touch stays pure white so it is left out.
app::TBitmap DrawLamp(Rgb colour) {
  constexpr double c = kLampCentre, r = kLampRadius;
  app::TBitmap bmp = Render(kLampSize, kLampSize, [&](double x, double y) {
    if (Circle(x, y, c, c, 0) > r) return Rgb{0, 128, 0};
    return LampFace(colour, x, y);
  });
  for (int y = 0; y < kLampSize; ++y) {
    for (int x = 0; x < kLampSize; ++x) {
      if (Circle(x + 0.5, y + 0.5, c, c, 0) > r + 0.45)
        bmp.pixels[static_cast<size_t>(y) * kLampSize + static_cast<size_t>(x)] = 0xFFFFFF;
    }
  }
  return bmp;
}

// A larger picture says what it covers in its alpha channel, so the disc's
// edge blends into whatever lies beneath it.
RgbaImage DrawLamp(Rgb colour, double scale) {
  return RenderScaled(kLampSize, kLampSize, scale, [&](double x, double y) {
    if (Circle(x, y, kLampCentre, kLampCentre, 0) > kLampRadius) return Rgba{{0, 0, 0}, 0};
    return Opaque(LampFace(colour, x, y));
  });
}

enum class Glyph { up, down, left, right, plus, cross, ring, dot, diamond };

struct GlyphPicture {
  int size;
  Glyph glyph;
};

// rcdata 5..13: never shown, but loaded with the lamps.
constexpr GlyphPicture kGlyphs[] = {{5, Glyph::dot},    {7, Glyph::plus},  {8, Glyph::up},
                                    {9, Glyph::down},   {10, Glyph::left}, {11, Glyph::right},
                                    {12, Glyph::cross}, {14, Glyph::ring}, {16, Glyph::diamond}};

bool InGlyph(Glyph g, double u, double v) {  // u, v in -1..1
  switch (g) {
    case Glyph::up:
      return v > -0.7 && v < 0.7 && std::abs(u) < (v + 0.7) * 0.6;
    case Glyph::down:
      return v > -0.7 && v < 0.7 && std::abs(u) < (0.7 - v) * 0.6;
    case Glyph::left:
      return u > -0.7 && u < 0.7 && std::abs(v) < (u + 0.7) * 0.6;
    case Glyph::right:
      return u > -0.7 && u < 0.7 && std::abs(v) < (0.7 - u) * 0.6;
    case Glyph::plus:
      return (std::abs(u) < 0.2 && std::abs(v) < 0.8) || (std::abs(v) < 0.2 && std::abs(u) < 0.8);
    case Glyph::cross:
      return std::min(Segment(u, v, -0.6, -0.6, 0.6, 0.6), Segment(u, v, -0.6, 0.6, 0.6, -0.6)) < 0.2;
    case Glyph::ring:
      return std::abs(std::hypot(u, v) - 0.6) < 0.18;
    case Glyph::dot:
      return std::hypot(u, v) < 0.7;
    case Glyph::diamond:
      return std::abs(u) + std::abs(v) < 0.8;
  }
  return false;
}

app::TBitmap DrawGlyph(const GlyphPicture& p) {
  return Render(p.size, p.size, [&](double x, double y) {
    return InGlyph(p.glyph, 2 * x / p.size - 1, 2 * y / p.size - 1) ? Rgb{24, 24, 24} : Rgb{255, 255, 255};
  });
}

// ---- the program's icon: the LCD module seen from the front ----
//
// Drawn on a 64-unit square whatever its size in pixels. At 16 px only the
// big shapes survive, so the icon is made of them: the green board, the grey
// frame, the LCD glass in the window's own green with two yellow digits in
// seven segments, as the program shows them.

constexpr Rgb kLcdGreen{0, 128, 0};
constexpr Rgb kLcdYellow{255, 255, 0};

// Seven segments of a digit in the box left..left+w, top..top+h; returns the
// distance to the nearest lit segment.
double SevenSegments(double x, double y, double left, double top, double w, double h, unsigned lit) {
  const double r = left + w, mid = top + h / 2, bottom = top + h;
  const double segments[7][4] = {
      {left, top, r, top},       {r, top, r, mid},       {r, mid, r, bottom}, {left, bottom, r, bottom},
      {left, mid, left, bottom}, {left, top, left, mid}, {left, mid, r, mid},
  };
  double d = 1e9;
  for (int i = 0; i < 7; ++i) {
    if (lit & (1u << i)) d = std::min(d, Segment(x, y, segments[i][0], segments[i][1], segments[i][2], segments[i][3]));
  }
  return d;
}

// The geometry sits on the pixel grid of the 16 px icon (4 units a pixel):
// one-pixel strokes there, two at 32 px.
Rgba IconScene(double x, double y, int size) {
  const double board = RoundBox(x, y, 0, 4, 64, 60, 6);
  if (board > 0) return {{0, 0, 0}, 0};
  // Lit from the top left, as the window's own board.
  Rgb c = Scale(kBoard, 1.15 - 0.35 * (x + y) / 128);
  if (board > -1.5) c = {132, 160, 110};
  // The mounting holes would be a smudge below 32 px.
  if (size >= 32) {
    for (const Point h : {Point{4.5, 9}, Point{59.5, 9}, Point{4.5, 55}, Point{59.5, 55}}) {
      const double d = Circle(x, y, h.x, h.y, 0);
      if (d < 2.6) c = Metal(kTin, x, y, h.x, h.y, 2.6);
      if (d < 1.3) c = kHole;
    }
  }
  if (RoundBox(x, y, 8, 12, 56, 48, 1) < 0) c = Mix(Rgb{226, 228, 230}, Rgb{128, 130, 136}, (y - 12) / 36);
  if (RoundBox(x, y, 12, 16, 52, 44, 0.5) < 0) {
    c = kLcdGreen;
    // "30": the 3 of the 3 MHz a first start sends, and a zero, which the
    // field would leave blank but which reads as a digit at 16 px.
    constexpr unsigned kThree = 0b1001111, kZero = 0b0111111;
    const double d = std::min(SevenSegments(x, y, 18, 22, 8, 16, kThree), SevenSegments(x, y, 38, 22, 8, 16, kZero));
    if (d < 2) c = kLcdYellow;
  }
  return {c, 1};
}

RgbaImage DrawIcon(int size) {
  // Small sizes get more samples: each pixel stands for a larger area.
  return RenderRgba(size, size, 64.0 / size, size < 64 ? 8 : kSamples,
                    [size](double x, double y) { return IconScene(x, y, size); });
}

void PutBig32(std::string& out, std::uint32_t v) {
  for (int shift = 24; shift >= 0; shift -= 8) out += static_cast<char>((v >> shift) & 0xFF);
}

void PutChunk(std::string& out, const char* type, const std::string& data) {
  PutBig32(out, static_cast<std::uint32_t>(data.size()));
  std::string body = std::string(type, 4) + data;
  out += body;
  PutBig32(out, static_cast<std::uint32_t>(
                    ::crc32(0, reinterpret_cast<const Bytef*>(body.data()), static_cast<uInt>(body.size()))));
}

// An 8-bit RGBA PNG, or RGB when every pixel is opaque (a quarter smaller),
// with no ancillary chunks, so the same picture gives the same bytes every run.
std::string EncodePng(const RgbaImage& img) {
  bool opaque = true;
  for (size_t i = 3; i < img.rgba.size(); i += 4) opaque = opaque && img.rgba[i] == 255;
  const size_t channels = opaque ? 3 : 4;
  std::string raw;
  for (size_t i = 0; i < img.rgba.size(); i += 4) {
    if (i % (static_cast<size_t>(img.width) * 4) == 0) raw += '\0';  // filter: none
    raw.append(reinterpret_cast<const char*>(&img.rgba[i]), channels);
  }
  uLongf packedSize = ::compressBound(static_cast<uLong>(raw.size()));
  std::string packed(packedSize, '\0');
  ::compress2(reinterpret_cast<Bytef*>(packed.data()), &packedSize, reinterpret_cast<const Bytef*>(raw.data()),
              static_cast<uLong>(raw.size()), Z_BEST_COMPRESSION);
  packed.resize(packedSize);

  std::string header;
  PutBig32(header, static_cast<std::uint32_t>(img.width));
  PutBig32(header, static_cast<std::uint32_t>(img.height));
  header += '\x08';                    // 8 bits a channel
  header += opaque ? '\x02' : '\x06';  // RGB, RGBA
  header += "\x00\x00\x00"s;           // deflate, adaptive filters, no interlace
  std::string out = "\x89PNG\r\n\x1a\n";
  PutChunk(out, "IHDR", header);
  PutChunk(out, "IDAT", packed);
  PutChunk(out, "IEND", "");
  return out;
}

// The sizes of the hicolor theme an installation fills; 512 stands in for
// the scalable one.
constexpr int kIconSizes[] = {16, 22, 24, 32, 48, 64, 128, 256, 512};

void PutLittle(std::string& out, std::uint32_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) out += static_cast<char>((v >> (8 * i)) & 0xFF);
}

// The Windows icon: the sizes Windows asks for from the task bar at 96 dpi
// up to Explorer's largest view, 16 to 256 px. Up to 64 px each is a 32-bit
// bitmap with its alpha channel (which every Windows since XP reads), rows
// from the bottom, and an all-drawn mask after it; the larger ones are PNG
// files, as Windows reads them since Vista, a quarter of the size.
constexpr int kWindowsIconSizes[] = {16, 20, 24, 32, 40, 48, 64, 96, 128, 256};
constexpr int kLargestBitmapIcon = 64;

std::string IcoBitmap(const RgbaImage& img, int size) {
  const auto n = static_cast<std::uint32_t>(size);
  std::string image;
  PutLittle(image, 40, 4);
  PutLittle(image, n, 4);
  PutLittle(image, 2 * n, 4);  // the colours and the mask below them
  PutLittle(image, 1, 2);
  PutLittle(image, 32, 2);
  for (int i = 0; i < 6; ++i) PutLittle(image, 0, 4);
  for (int y = size - 1; y >= 0; --y) {
    for (int x = 0; x < size; ++x) {
      const unsigned char* px = &img.rgba[(static_cast<size_t>(y) * n + static_cast<size_t>(x)) * 4];
      image += {static_cast<char>(px[2]), static_cast<char>(px[1]), static_cast<char>(px[0]), static_cast<char>(px[3])};
    }
  }
  image.append(static_cast<size_t>((size + 31) / 32 * 4) * static_cast<size_t>(size), '\0');
  return image;
}

std::string EncodeIco() {
  std::string directory, images;
  PutLittle(directory, 0, 2);
  PutLittle(directory, 1, 2);  // an icon, not a cursor
  PutLittle(directory, static_cast<std::uint32_t>(std::size(kWindowsIconSizes)), 2);
  auto offset = static_cast<std::uint32_t>(6 + 16 * std::size(kWindowsIconSizes));
  for (int size : kWindowsIconSizes) {
    const RgbaImage img = DrawIcon(size);
    const std::string image = size <= kLargestBitmapIcon ? IcoBitmap(img, size) : EncodePng(img);
    // 256 does not fit the directory's byte and is written 0.
    directory += static_cast<char>(size & 0xFF);
    directory += static_cast<char>(size & 0xFF);
    PutLittle(directory, 0, 2);
    PutLittle(directory, 1, 2);
    PutLittle(directory, 32, 2);
    PutLittle(directory, static_cast<std::uint32_t>(image.size()), 4);
    PutLittle(directory, offset, 4);
    offset += static_cast<std::uint32_t>(image.size());
    images += image;
  }
  return directory + images;
}

bool WriteBytes(const std::filesystem::path& file, const std::string& data) {
  std::filesystem::create_directories(file.parent_path());
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out.write(data.data(), static_cast<std::streamsize>(data.size()));
  out.close();
  if (!out) {
    std::fprintf(stderr, "draw_pictures: cannot write %s\n", file.string().c_str());
    return false;
  }
  return true;
}

bool Write(const std::filesystem::path& file, const app::TBitmap& bmp) {
  return WriteBytes(file, app::EncodeBmp24(bmp));
}

bool Write(const std::filesystem::path& file, const RgbaImage& img) { return WriteBytes(file, EncodePng(img)); }

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: draw_pictures OUT_DIR\n");
    return 2;
  }
  const std::filesystem::path out = argv[1];
  const Rgb red{232, 40, 30}, green{60, 230, 70}, blue{60, 120, 255}, amber{255, 180, 20};
  bool ok = Write(out / "pictures/background.bmp", DrawBackground());
  ok = Write(out / "pictures/close.bmp", DrawClose()) && ok;
  ok = Write(out / "pictures/lamp.bmp", DrawLamp(green)) && ok;
  const Rgb lamps[] = {red, green, blue, amber};
  for (int i = 0; i < 4; ++i) ok = Write(out / ("rcdata/" + std::to_string(i + 1) + ".bmp"), DrawLamp(lamps[i])) && ok;
  for (int i = 0; i < 9; ++i)
    ok = Write(out / ("rcdata/" + std::to_string(i + 5) + ".bmp"), DrawGlyph(kGlyphs[i])) && ok;
  // What the window shows, again for screens of more than 96 dpi: its three
  // pictures and the lamps it shows (red, green, amber; the blue one and the
  // glyphs are loaded but never shown).
  for (const app::TPictureScale& s : app::kPictureScales) {
    const auto file = [&](const std::string& name) { return out / (name + s.suffix + ".png"); };
    ok = Write(file("pictures/background"), DrawBackground(s.scale)) && ok;
    ok = Write(file("pictures/close"), DrawClose(s.scale)) && ok;
    ok = Write(file("pictures/lamp"), DrawLamp(green, s.scale)) && ok;
    for (int id : {1, 2, 4}) ok = Write(file("rcdata/" + std::to_string(id)), DrawLamp(lamps[id - 1], s.scale)) && ok;
  }
  for (int size : kIconSizes) {
    ok = Write(out / ("icons/ddsdial-" + std::to_string(size) + ".png"), DrawIcon(size)) && ok;
  }
  ok = WriteBytes(out / "icons/ddsdial.ico", EncodeIco()) && ok;
  return ok ? 0 : 1;
}
