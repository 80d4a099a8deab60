#include "ui/win32/gdi_win32.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace win32ui {
namespace {

// DIB pixels are 0x00RRGGBB; the layout's colours have red in the lowest byte.
DWORD ToDibPixel(app::TColor c) { return ((c & 0xFF) << 16) | (c & 0xFF00) | ((c >> 16) & 0xFF); }

struct TFaceInfo {
  bool installed = false;
  bool raster = false;
  bool cyrillic = false;
};

int CALLBACK OnFace(const LOGFONTW* font, const TEXTMETRICW*, DWORD type, LPARAM param) {
  auto* info = reinterpret_cast<TFaceInfo*>(param);
  info->installed = true;
  if (type & RASTER_FONTTYPE) info->raster = true;
  if (font->lfCharSet == RUSSIAN_CHARSET) info->cyrillic = true;
  return 1;
}

TFaceInfo FaceInfo(const char* face) {
  TFaceInfo info;
  LOGFONTW want{};
  want.lfCharSet = DEFAULT_CHARSET;
  for (size_t i = 0; face[i] != '\0' && i + 1 < LF_FACESIZE; ++i) want.lfFaceName[i] = static_cast<WCHAR>(face[i]);
  HDC dc = ::GetDC(nullptr);
  ::EnumFontFamiliesExW(dc, &want, OnFace, reinterpret_cast<LPARAM>(&info), 0);
  ::ReleaseDC(nullptr, dc);
  return info;
}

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
    const TFaceInfo designed = FaceInfo(design.face);
    // A bitmap face has the sizes it was drawn in; the design's is one of
    // them, a scaled one is not.
    if (designed.installed && (scale == 1.0 || !designed.raster)) {
      return MakeFont(design.face, design, design.cyrillic && designed.cyrillic, scale, width);
    }
  }
  for (const char* face : design.standIns) {
    const TFaceInfo standIn = FaceInfo(face);
    if (standIn.installed && !standIn.raster) {
      return MakeFont(face, design, design.cyrillic && standIn.cyrillic, scale, width);
    }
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
