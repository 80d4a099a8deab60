// Pictures as the program uses them: pixels as 32-bit colour values with red
// in the lowest byte (0x000080 is maroon), read from Windows bitmap files.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace app {

using TColor = std::uint32_t;

inline constexpr TColor RGBColor(unsigned r, unsigned g, unsigned b) { return r | (g << 8) | (b << 16); }

struct TBitmap {
  int width = 0;
  int height = 0;
  std::vector<TColor> pixels;  // row 0 is the top row

  TColor Pixel(int x, int y) const {
    return pixels[static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)];
  }
  // Drawn with the pixels of this colour left out (white for the lamps).
  bool transparent = false;
  TColor transparentColor = 0xFFFFFF;
};

class EInvalidGraphic : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Reads a Windows bitmap file (24 or 32 bits per pixel, or 1, 4 or 8 with a
// palette; bottom-up or top-down, uncompressed). Throws EInvalidGraphic.
TBitmap DecodeBmp(std::string_view file);
// A 24-bit bottom-up file of the picture, as the drawing tool writes them.
std::string EncodeBmp24(const TBitmap& bmp);

}  // namespace app
