// Draws the window's pictures and the indicator lamps as 24-bit BMP files:
//   draw_pictures OUT_DIR    (writes OUT_DIR/pictures/*.bmp, OUT_DIR/rcdata/N.bmp
//                             and the Windows program's icon, OUT_DIR/icons/ddsdial.ico)
// Every picture is a function from a point to a colour, sampled 4 x 4 times per
// pixel, so edges come out smooth without any drawing library. The grain of
// the board comes from a hash of the pixel position: the same files every run.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "app/bitmap.h"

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

Rgb Board(double x, double y) {
  const int ix = static_cast<int>(x), iy = static_cast<int>(y);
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

Rgb Background(double x, double y) {
  Rgb c = Board(x, y);
  for (const Point& h : kMountingHoles) c = MountingHole(c, x, y, h);
  c = Silkscreen(c, x, y);
  for (int i = 0; i < kPads; ++i) c = Pad(c, x, y, i);
  c = LcdFrame(c, x, y);
  if (x >= kCloseAtX && x < kCloseAtX + kCloseW && y >= kCloseAtY && y < kCloseAtY + kCloseH) {
    c = CloseButton(x - kCloseAtX, y - kCloseAtY);
  }
  return c;
}

app::TBitmap DrawBackground() {
  app::TBitmap bmp = Render(kBackW, kBackH, Background);
  // The frequency field and the labels have this colour as their background.
  for (int y = kLcdTop; y <= kLcdBottom; ++y) {
    for (int x = kLcdLeft; x <= kLcdRight; ++x)
      bmp.pixels[static_cast<size_t>(y * kBackW + x)] = app::RGBColor(0, 128, 0);
  }
  // The window cuts away every pixel of its key colour; none may be hit by chance.
  for (app::TColor& p : bmp.pixels) {
    if (p == app::RGBColor(128, 0, 0)) p = app::RGBColor(128, 0, 1);
  }
  return bmp;
}

app::TBitmap DrawClose() {
  app::TBitmap bmp = Render(kCloseW, kCloseH, CloseButton);
  // The bottom-left pixel names the colour drawn transparent: give it a red of
  // its own so that only this pixel is left out, showing the same red beneath.
  bmp.pixels[static_cast<size_t>((kCloseH - 1) * kCloseW)] = app::RGBColor(118, 13, 15);
  return bmp;
}

// ---- lamps and glyphs, all on white ----

// An LED of the given colour: a disc with a dark rim, brighter in its middle,
// and a glint at the top left. Its edge blends into the LCD green it sits on,
// and what the disc does not touch stays pure white so it is left out.
app::TBitmap DrawLamp(Rgb colour) {
  constexpr double c = 4.5, r = 4.4;
  app::TBitmap bmp = Render(9, 9, [&](double x, double y) {
    const double d = Circle(x, y, c, c, 0);
    if (d > r) return Rgb{0, 128, 0};
    Rgb v = Mix(colour, Scale(colour, 0.45), std::pow(d / r, 2));
    if (d > r - 0.8) v = Scale(colour, 0.35);
    const double glint = Circle(x, y, c - 1.4, c - 1.4, 1.3);
    if (glint < 0) v = Mix(v, Rgb{255, 255, 255}, 0.7);
    return v;
  });
  for (int y = 0; y < 9; ++y) {
    for (int x = 0; x < 9; ++x) {
      if (Circle(x + 0.5, y + 0.5, c, c, 0) > r + 0.45) bmp.pixels[static_cast<size_t>(y * 9 + x)] = 0xFFFFFF;
    }
  }
  return bmp;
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

// How much of the pixel the icon covers, 0..1, and its colour there.
struct IconSample {
  Rgb colour;
  double cover;
};

IconSample IconScene(double x, double y, double size) {
  const double u = x / size, v = y / size;  // 0..1 over the icon
  const double board = RoundBox(u, v, 0.03, 0.12, 0.97, 0.88, 0.08);
  if (board > 0) return {{0, 0, 0}, 0};
  Rgb c = Scale(kBoard, 1.0 - 0.25 * v);
  if (board > -0.03) c = Scale(kBoard, 0.6);
  for (double hx : {0.1, 0.9}) {
    for (double hy : {0.2, 0.8}) {
      if (Circle(u, v, hx, hy, 0) < 0.045) c = kTin;
    }
  }
  const double bezel = RoundBox(u, v, 0.17, 0.24, 0.83, 0.76, 0.02);
  if (bezel < 0) c = {28, 30, 32};
  if (RoundBox(u, v, 0.21, 0.29, 0.79, 0.71, 0.01) < 0) {
    c = {0, 128, 0};
    // Two yellow seven-segment eights, as the field shows its digits.
    for (double left : {0.33, 0.55}) {
      const double w = 0.12, top = 0.38, h = 0.24, t = 0.022;
      const double segments =
          std::min({Segment(u, v, left, top, left + w, top), Segment(u, v, left, top + h / 2, left + w, top + h / 2),
                    Segment(u, v, left, top + h, left + w, top + h), Segment(u, v, left, top, left, top + h),
                    Segment(u, v, left + w, top, left + w, top + h)});
      if (segments < t) c = {255, 255, 0};
    }
  }
  return {c, 1};
}

// One image of the icon: 32-bit BGRA rows from the bottom, as an icon holds them.
std::string IconImage(int size) {
  std::string pixels;
  for (int y = size - 1; y >= 0; --y) {
    for (int x = 0; x < size; ++x) {
      double r = 0, g = 0, b = 0, a = 0;
      for (int sy = 0; sy < kSamples; ++sy) {
        for (int sx = 0; sx < kSamples; ++sx) {
          const IconSample s = IconScene(x + (sx + 0.5) / kSamples, y + (sy + 0.5) / kSamples, size);
          r += s.colour.r * s.cover;
          g += s.colour.g * s.cover;
          b += s.colour.b * s.cover;
          a += s.cover;
        }
      }
      auto channel = [](double v) { return static_cast<char>(std::clamp(std::lround(v), 0L, 255L)); };
      const double n = kSamples * kSamples;
      pixels += a > 0 ? channel(b / a) : '\0';
      pixels += a > 0 ? channel(g / a) : '\0';
      pixels += a > 0 ? channel(r / a) : '\0';
      pixels += channel(255 * a / n);
    }
  }
  return pixels;
}

void PutLE(std::string& out, std::uint32_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) out += static_cast<char>((v >> (8 * i)) & 0xFF);
}

// An .ico file of the icon at the sizes Windows asks for most.
std::string DrawIcon() {
  constexpr int kSizes[] = {16, 20, 24, 32, 40, 48, 64};
  std::string header, images;
  PutLE(header, 0, 2);
  PutLE(header, 1, 2);  // an icon, not a cursor
  PutLE(header, static_cast<std::uint32_t>(std::size(kSizes)), 2);
  std::uint32_t offset = 6 + 16 * static_cast<std::uint32_t>(std::size(kSizes));
  for (int size : kSizes) {
    std::string image;
    PutLE(image, 40, 4);
    PutLE(image, static_cast<std::uint32_t>(size), 4);
    PutLE(image, static_cast<std::uint32_t>(2 * size), 4);  // the colours and the mask below them
    PutLE(image, 1, 2);
    PutLE(image, 32, 2);
    for (int i = 0; i < 6; ++i) PutLE(image, 0, 4);
    image += IconImage(size);
    // The mask: all drawn, the alpha channel says what shows.
    const int maskRow = ((size + 31) / 32) * 4;
    image.append(static_cast<size_t>(maskRow * size), '\0');
    header += static_cast<char>(size);
    header += static_cast<char>(size);
    PutLE(header, 0, 2);
    PutLE(header, 1, 2);
    PutLE(header, 32, 2);
    PutLE(header, static_cast<std::uint32_t>(image.size()), 4);
    PutLE(header, offset, 4);
    offset += static_cast<std::uint32_t>(image.size());
    images += image;
  }
  return header + images;
}

bool WriteFile(const std::filesystem::path& file, const std::string& data) {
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
  return WriteFile(file, app::EncodeBmp24(bmp));
}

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
  ok = WriteFile(out / "icons/ddsdial.ico", DrawIcon()) && ok;
  return ok ? 0 : 1;
}
