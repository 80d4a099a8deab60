// Drawing helpers of the Win32 window: a back buffer whose pixels we write
// ourselves (pictures with their transparent colour left out) and on which
// GDI draws the texts, pictures brought to the monitor's scale, and the
// layout's fonts as GDI finds them.
#pragma once

#include <string>

#include "app/bitmap.h"
#include "app/layout.h"

// After our headers: it turns names they declare into macros.
#include <windows.h>

namespace win32ui {

// A design pixel at the monitor's scale (1 at 96 dpi, 1.5 at 144, 2 at 192).
int Scaled(int designPixels, double scale);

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
  // The picture with its top left at x, y; its transparent pixels left out.
  void Draw(const app::TBitmap& picture, int x, int y);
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
HFONT CreateLayoutFont(const app::TFontSpec& spec, double scale, bool stretched, int width = 0);
// The face the font created by CreateLayoutFont has, for tests and notes.
std::wstring FaceOf(HFONT font);

}  // namespace win32ui
