#include "ui/win32/gdi_win32.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace win32ui {
namespace {

// DIB pixels are 0x00RRGGBB; the layout's colours have red in the lowest byte.
DWORD ToDibPixel(app::TColor c) { return ((c & 0xFF) << 16) | (c & 0xFF00) | ((c >> 16) & 0xFF); }

HFONT MakeFont(const char* face, const app::TFontSpec& design, bool cyrillic, double scale, int width) {
  LOGFONTW f{};
  f.lfHeight = -Scaled(design.pixelHeight, scale);  // the character height, not the cell's
  f.lfWidth = width;
  f.lfWeight = design.bold ? FW_BOLD : FW_NORMAL;
  f.lfCharSet = cyrillic ? RUSSIAN_CHARSET : DEFAULT_CHARSET;
  f.lfOutPrecision = OUT_DEFAULT_PRECIS;
  f.lfClipPrecision = CLIP_DEFAULT_PRECIS;
  f.lfQuality = DEFAULT_QUALITY;
  f.lfPitchAndFamily = DEFAULT_PITCH | FF_SWISS;
  for (size_t i = 0; face[i] != '\0' && i + 1 < LF_FACESIZE; ++i) f.lfFaceName[i] = static_cast<WCHAR>(face[i]);
  return ::CreateFontIndirectW(&f);
}

// What GDI has of a face, as far as it was asked.
struct TFaceInfo {
  bool installed = false;
  bool raster = false;
  // Whether it has its Cyrillic character set; not known until a font that
  // wants it was made.
  std::optional<bool> cyrillic;
};

bool SameFace(const WCHAR* got, const char* face) {
  size_t i = 0;
  for (; face[i] != '\0'; ++i) {
    const auto lower = [](unsigned c) { return c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c; };
    if (got[i] == 0 || lower(got[i]) != lower(static_cast<unsigned char>(face[i]))) return false;
  }
  return got[i] == 0;
}

// Every face asked for so far, for the life of the process: the layout asks
// for the same few again for each label, each width the field tries and
// each scale.
std::vector<std::pair<std::string, TFaceInfo>>& KnownFaces() {
  static std::vector<std::pair<std::string, TFaceInfo>> known;
  return known;
}

// The font of face made as the design says, when GDI has that face, and what
// it is. GDI is not asked which faces it has: enumerating a face's families
// walks every font of every character set, and under Wine that is most of
// the start-up's font work. The font is made by name, and the face of what
// GDI made says whether it had it; a face that lacks the Cyrillic set is
// then made with the default one.
HFONT FontOfFace(const char* face, const app::TFontSpec& design, double scale, int width, TFaceInfo& info) {
  HDC dc = ::GetDC(nullptr);
  HFONT made = nullptr;
  for (const bool cyrillic : {true, false}) {
    if (cyrillic && !design.cyrillic) continue;
    made = MakeFont(face, design, cyrillic, scale, width);
    HGDIOBJ old = ::SelectObject(dc, made);
    WCHAR got[LF_FACESIZE] = {};
    ::GetTextFaceW(dc, LF_FACESIZE, got);
    TEXTMETRICW tm{};
    ::GetTextMetricsW(dc, &tm);
    ::SelectObject(dc, old);
    const bool same = SameFace(got, face);
    // GDI gives another face for the Cyrillic set when this one lacks it.
    if (cyrillic) info.cyrillic = same && tm.tmCharSet == RUSSIAN_CHARSET;
    if (same) {
      info.installed = true;
      // Vector and TrueType faces say so; a bitmap face says nothing.
      info.raster = (tm.tmPitchAndFamily & TMPF_VECTOR) == 0;
      if (!cyrillic || *info.cyrillic) break;
    }
    ::DeleteObject(made);
    made = nullptr;
  }
  ::ReleaseDC(nullptr, dc);
  return made;
}

// The layout's font in face, or none when GDI has no such face or, unless
// rasterAllowed, when it is a bitmap face.
HFONT TryFace(const char* face, const app::TFontSpec& design, double scale, int width, bool rasterAllowed) {
  auto& known = KnownFaces();
  auto it = std::find_if(known.begin(), known.end(), [face](const auto& k) { return k.first == face; });
  if (it != known.end() && (!it->second.installed || (it->second.raster && !rasterAllowed))) return nullptr;
  if (it != known.end() && (!design.cyrillic || it->second.cyrillic)) {
    return MakeFont(face, design, design.cyrillic && *it->second.cyrillic, scale, width);
  }
  TFaceInfo info = it != known.end() ? it->second : TFaceInfo{};
  HFONT font = FontOfFace(face, design, scale, width, info);
  if (it != known.end()) {
    it->second = info;
  } else {
    known.emplace_back(face, info);
  }
  if (font && info.raster && !rasterAllowed) {
    ::DeleteObject(font);
    return nullptr;
  }
  return font;
}

}  // namespace

int Scaled(int designPixels, double scale) { return static_cast<int>(std::lround(designPixels * scale)); }

TBackBuffer::~TBackBuffer() { Release(); }

void TBackBuffer::Release() {
  if (dc_) {
    ::SelectObject(dc_, oldBitmap_);
    ::DeleteDC(dc_);
  }
  if (bitmap_) ::DeleteObject(bitmap_);
  dc_ = nullptr;
  bitmap_ = nullptr;
  bits_ = nullptr;
}

void TBackBuffer::Resize(HDC dc, int width, int height) {
  if (dc_ && width == width_ && height == height_) return;
  Release();
  width_ = std::max(width, 1);
  height_ = std::max(height, 1);
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof(info.bmiHeader);
  info.bmiHeader.biWidth = width_;
  info.bmiHeader.biHeight = -height_;  // top-down
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  void* bits = nullptr;
  bitmap_ = ::CreateDIBSection(dc, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  bits_ = static_cast<DWORD*>(bits);
  dc_ = ::CreateCompatibleDC(dc);
  oldBitmap_ = ::SelectObject(dc_, bitmap_);
}

void TBackBuffer::Fill(const RECT& r, app::TColor color) {
  if (!bits_) return;
  ::GdiFlush();
  const DWORD p = ToDibPixel(color);
  // A rectangle partly or wholly outside the buffer fills only what lies
  // inside; one that lies beyond its right edge fills nothing.
  const int left = std::clamp<int>(r.left, 0, width_);
  const int right = std::clamp<int>(r.right, left, width_);
  for (int y = std::max<int>(r.top, 0); y < std::min<int>(r.bottom, height_); ++y) {
    DWORD* row = bits_ + static_cast<size_t>(y) * static_cast<size_t>(width_);
    std::fill(row + left, row + right, p);
  }
}

void TBackBuffer::Draw(const TDrawing& drawing, int x, int y) {
  if (!bits_) return;
  // GDI may still be drawing into the bits.
  ::GdiFlush();
  for (int py = 0; py < drawing.height; ++py) {
    const int by = y + py;
    if (by < 0 || by >= height_) continue;
    DWORD* row = bits_ + static_cast<size_t>(by) * static_cast<size_t>(width_);
    for (int px = 0; px < drawing.width; ++px) {
      const int bx = x + px;
      if (bx < 0 || bx >= width_) continue;
      const std::uint32_t p = drawing.Pixel(px, py);
      const std::uint32_t a = p >> 24;
      if (a == 0) continue;
      if (a == 255) {
        row[bx] = p & 0xFFFFFF;
        continue;
      }
      // Both are 0x00RRGGBB here; each channel by itself, rounded.
      const DWORD under = row[bx];
      DWORD out = 0;
      for (int shift = 0; shift <= 16; shift += 8) {
        const std::uint32_t s = (p >> shift) & 0xFF, d = (under >> shift) & 0xFF;
        out |= ((s * a + d * (255 - a) + 127) / 255) << shift;
      }
      row[bx] = out;
    }
  }
}

app::TColor TBackBuffer::Pixel(int x, int y) const {
  if (!bits_ || x < 0 || y < 0 || x >= width_ || y >= height_) return 0;
  ::GdiFlush();
  const DWORD p = bits_[static_cast<size_t>(y) * static_cast<size_t>(width_) + static_cast<size_t>(x)];
  return app::RGBColor((p >> 16) & 0xFF, (p >> 8) & 0xFF, p & 0xFF);
}

void TBackBuffer::CopyTo(HDC dc, const RECT& r) const {
  ::BitBlt(dc, r.left, r.top, r.right - r.left, r.bottom - r.top, dc_, r.left, r.top, SRCCOPY);
}

app::TBitmap ScalePicture(const app::TBitmap& picture, double scale) {
  if (scale == 1.0 || picture.width == 0 || picture.height == 0) return picture;
  app::TBitmap out;
  out.width = std::max(Scaled(picture.width, scale), 1);
  out.height = std::max(Scaled(picture.height, scale), 1);
  out.transparent = picture.transparent;
  out.transparentColor = picture.transparentColor;
  out.pixels.resize(static_cast<size_t>(out.width) * static_cast<size_t>(out.height));
  const double sx = static_cast<double>(picture.width) / out.width;
  const double sy = static_cast<double>(picture.height) / out.height;
  for (int y = 0; y < out.height; ++y) {
    for (int x = 0; x < out.width; ++x) {
      app::TColor& p = out.pixels[static_cast<size_t>(y) * static_cast<size_t>(out.width) + static_cast<size_t>(x)];
      if (picture.transparent) {
        p = picture.Pixel(std::min(static_cast<int>((x + 0.5) * sx), picture.width - 1),
                          std::min(static_cast<int>((y + 0.5) * sy), picture.height - 1));
        continue;
      }
      // The source rectangle this pixel covers, and how much of each pixel in it.
      const double x0 = x * sx, x1 = (x + 1) * sx, y0 = y * sy, y1 = (y + 1) * sy;
      double r = 0, g = 0, b = 0, area = 0;
      for (int v = static_cast<int>(y0); v < picture.height && v < y1; ++v) {
        const double h = std::min<double>(v + 1, y1) - std::max<double>(v, y0);
        for (int u = static_cast<int>(x0); u < picture.width && u < x1; ++u) {
          const double w = (std::min<double>(u + 1, x1) - std::max<double>(u, x0)) * h;
          if (w <= 0) continue;
          const app::TColor c = picture.Pixel(u, v);
          r += w * (c & 0xFF);
          g += w * ((c >> 8) & 0xFF);
          b += w * ((c >> 16) & 0xFF);
          area += w;
        }
      }
      auto channel = [area](double v) { return static_cast<unsigned>(std::clamp(std::lround(v / area), 0L, 255L)); };
      p = area > 0 ? app::RGBColor(channel(r), channel(g), channel(b)) : 0;
    }
  }
  return out;
}

TDrawing DrawingOf(const app::TBitmap& picture) {
  TDrawing d{picture.width, picture.height, {}};
  d.pixels.reserve(picture.pixels.size());
  for (app::TColor c : picture.pixels) {
    const bool clear = picture.transparent && c == picture.transparentColor;
    d.pixels.push_back(clear ? 0u : 0xFF000000u | ToDibPixel(c));
  }
  return d;
}

TDrawing ResampleDrawing(const TDrawing& drawing, double drawnScale, int width, int height, double scale) {
  TDrawing out;
  out.width = std::max(static_cast<int>(std::ceil(width * scale - 1e-9)), 1);
  out.height = std::max(static_cast<int>(std::ceil(height * scale - 1e-9)), 1);
  out.pixels.resize(static_cast<size_t>(out.width) * static_cast<size_t>(out.height));
  // One new pixel covers 1 / scale of the picture's own units, and so
  // drawnScale / scale of the drawing's pixels.
  const double k = drawnScale / scale;
  for (int y = 0; y < out.height; ++y) {
    for (int x = 0; x < out.width; ++x) {
      const double x0 = x * k, x1 = (x + 1) * k, y0 = y * k, y1 = (y + 1) * k;
      double r = 0, g = 0, b = 0, a = 0, area = 0;
      for (int v = static_cast<int>(y0); v < y1; ++v) {
        const double h = std::min<double>(v + 1, y1) - std::max<double>(v, y0);
        for (int u = static_cast<int>(x0); u < x1; ++u) {
          const double w = (std::min<double>(u + 1, x1) - std::max<double>(u, x0)) * h;
          if (w <= 0) continue;
          area += w;
          // Beyond the drawing nothing is drawn.
          if (u >= drawing.width || v >= drawing.height) continue;
          const std::uint32_t p = drawing.Pixel(u, v);
          const double pa = (p >> 24) * w;
          r += pa * ((p >> 16) & 0xFF);
          g += pa * ((p >> 8) & 0xFF);
          b += pa * (p & 0xFF);
          a += pa;
        }
      }
      auto channel = [](double v) { return static_cast<std::uint32_t>(std::clamp(std::lround(v), 0L, 255L)); };
      const std::uint32_t alpha = area > 0 ? channel(a / area) : 0;
      out.pixels[static_cast<size_t>(y) * static_cast<size_t>(out.width) + static_cast<size_t>(x)] =
          a > 0 ? (alpha << 24) | (channel(r / a) << 16) | (channel(g / a) << 8) | channel(b / a) : 0;
    }
  }
  return out;
}

HFONT CreateLayoutFont(const app::TFontSpec& design, double scale, bool stretched, int width) {
  if (!stretched) {
    // A bitmap face has the sizes it was drawn in; the design's is one of
    // them, a scaled one is not.
    if (HFONT f = TryFace(design.face, design, scale, width, scale == 1.0)) return f;
  }
  for (const char* face : design.standIns) {
    if (HFONT f = TryFace(face, design, scale, width, false)) return f;
  }
  // None of them: GDI's own choice for a sans-serif face of that size.
  return MakeFont("", design, false, scale, width);
}

std::wstring FaceOf(HFONT font) {
  HDC dc = ::GetDC(nullptr);
  HGDIOBJ old = ::SelectObject(dc, font);
  WCHAR face[LF_FACESIZE] = {};
  ::GetTextFaceW(dc, LF_FACESIZE, face);
  ::SelectObject(dc, old);
  ::ReleaseDC(nullptr, dc);
  return face;
}

}  // namespace win32ui
