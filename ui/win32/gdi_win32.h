// Drawing helpers of the Win32 window: a back buffer whose pixels we write
// ourselves (pictures with their transparent parts left out) and on which
// GDI draws the texts, pictures brought to the monitor's scale, and the
// layout's fonts as GDI finds them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "app/bitmap.h"
#include "app/layout.h"

// After our headers: it turns names they declare into macros.
#include <windows.h>

namespace win32ui {

// A design pixel at the monitor's scale (1 at 96 dpi, 1.5 at 144, 2 at 192).
int Scaled(int designPixels, double scale);

// A picture as the window draws it: 0xAARRGGBB a pixel, the colour straight
// (not multiplied by its alpha), row 0 the top. Alpha 255 covers what lies
// below, 0 leaves it, anything between is laid over it: the drawings for
// screens above 96 dpi have soft edges.
struct TDrawing {
  int width = 0;
  int height = 0;
  std::vector<std::uint32_t> pixels;
  std::uint32_t Pixel(int x, int y) const {
    return pixels[static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)];
  }
};

// The picture as the window shows it: its transparent colour left out.
TDrawing DrawingOf(const app::TBitmap& picture);

// A drawing made for scale drawnScale of a picture of width x height at
// 96 dpi, brought to scale: each new pixel the average of the part of the
// drawing it covers, colours weighted by their alpha. It is
// ceil(width * scale) x ceil(height * scale), as a drawing the drawing tool
// made for that scale would be.
TDrawing ResampleDrawing(const TDrawing& drawing, double drawnScale, int width, int height, double scale);

// A 32-bit top-down DIB section selected into a memory DC of its own.
class TBackBuffer {
 public:
  TBackBuffer() = default;
  ~TBackBuffer();
  TBackBuffer(const TBackBuffer&) = delete;
  TBackBuffer& operator=(const TBackBuffer&) = delete;

  // Makes the buffer width x height, compatible with dc; keeps it when it
  // already has that size.
  void Resize(HDC dc, int width, int height);
  HDC Dc() const { return dc_; }
  int Width() const { return width_; }
  int Height() const { return height_; }
  // Fills a rectangle with a colour of the layout.
  void Fill(const RECT& r, app::TColor color);
  // The drawing with its top left at x, y, laid over what is there.
  void Draw(const TDrawing& drawing, int x, int y);
  // The colour at x, y (red in the lowest byte), as the window shows it.
  app::TColor Pixel(int x, int y) const;
  // Copies the rectangle r of the buffer to the same place of dc.
  void CopyTo(HDC dc, const RECT& r) const;

 private:
  void Release();

  HDC dc_ = nullptr;
  HBITMAP bitmap_ = nullptr;
  HGDIOBJ oldBitmap_ = nullptr;
  DWORD* bits_ = nullptr;
  int width_ = 0;
  int height_ = 0;
};

// The picture at the scale: each new pixel the average of the part of the
// picture it covers, so a factor of 2 doubles every pixel exactly and no
// stroke is smeared over more than the pixel it falls on. A transparent
// picture takes the nearest pixel instead, so its transparent colour stays
// whole and is still left out.
app::TBitmap ScalePicture(const app::TBitmap& picture, double scale);

// A colour of the layout (red in the lowest byte) as GDI takes it; they are
// laid out alike.
inline COLORREF ToColorRef(app::TColor c) { return static_cast<COLORREF>(c); }

// The layout's font at the scale. The designed face when it is installed and
// can be drawn at that size; otherwise the first of its stand-ins that is
// installed. stretched: the text is fitted to a width, which a bitmap face
// cannot be, so only the stand-ins are tried. width: the lfWidth to ask for
// (0: the face's own).
HFONT CreateLayoutFont(const app::TFontSpec& design, double scale, bool stretched, int width = 0);
// The face the font created by CreateLayoutFont has, for tests and notes.
std::wstring FaceOf(HFONT font);

}  // namespace win32ui
