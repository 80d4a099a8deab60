#include "app/bitmap.h"

#include <cstring>

namespace app {
namespace {

std::uint32_t Le(std::string_view s, size_t at, int bytes) {
  std::uint32_t v = 0;
  for (int i = bytes - 1; i >= 0; --i) v = (v << 8) | static_cast<unsigned char>(s[at + static_cast<size_t>(i)]);
  return v;
}

void PutLe(std::string& s, std::uint32_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) s.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}

[[noreturn]] void Invalid() { throw EInvalidGraphic("Bitmap image is not valid"); }

}  // namespace

TBitmap DecodeBmp(std::string_view f) {
  if (f.size() < 14 + 12 || f[0] != 'B' || f[1] != 'M') Invalid();
  const std::uint32_t dataOffset = Le(f, 10, 4);
  const std::uint32_t headerSize = Le(f, 14, 4);
  if (headerSize < 12 || 14 + static_cast<std::uint64_t>(headerSize) > f.size()) Invalid();
  std::int64_t width = 0;
  std::int64_t height = 0;
  unsigned bpp = 0;
  std::uint32_t compression = 0;
  std::uint32_t colours = 0;
  if (headerSize == 12) {
    width = static_cast<std::int16_t>(Le(f, 18, 2));
    height = static_cast<std::int16_t>(Le(f, 20, 2));
    bpp = Le(f, 24, 2);
  } else {
    if (headerSize < 40) Invalid();
    width = static_cast<std::int32_t>(Le(f, 18, 4));
    height = static_cast<std::int32_t>(Le(f, 22, 4));
    bpp = Le(f, 28, 2);
    compression = Le(f, 30, 4);
    colours = Le(f, 46, 4);
  }
  const bool topDown = height < 0;
  if (topDown) height = -height;
  if (width <= 0 || height <= 0 || width > 32767 || height > 32767) Invalid();
  // BI_RGB, or BI_BITFIELDS for 32-bit pictures whose masks are the usual ones.
  if (compression != 0 && !(compression == 3 && bpp == 32)) Invalid();
  if (bpp != 1 && bpp != 4 && bpp != 8 && bpp != 24 && bpp != 32) Invalid();

  std::vector<TColor> palette;
  if (bpp <= 8) {
    const size_t entries = colours ? colours : (1u << bpp);
    const size_t entrySize = headerSize == 12 ? 3 : 4;
    const size_t at = 14 + headerSize;
    if (entries > 256 || at + entries * entrySize > f.size()) Invalid();
    for (size_t i = 0; i < entries; ++i) {
      size_t p = at + i * entrySize;
      palette.push_back(RGBColor(static_cast<unsigned char>(f[p + 2]), static_cast<unsigned char>(f[p + 1]),
                                 static_cast<unsigned char>(f[p])));
    }
  }

  const std::uint64_t stride = ((static_cast<std::uint64_t>(width) * bpp + 31) / 32) * 4;
  if (dataOffset > f.size() || stride * static_cast<std::uint64_t>(height) > f.size() - dataOffset) Invalid();

  TBitmap bmp;
  bmp.width = static_cast<int>(width);
  bmp.height = static_cast<int>(height);
  bmp.pixels.resize(static_cast<size_t>(width * height));
  // One loop per pixel format, walking bytes: a start-up decodes every
  // picture of the window, the background alone 60 000 pixels.
  const auto* data = reinterpret_cast<const unsigned char*>(f.data());
  const size_t w = static_cast<size_t>(bmp.width);
  for (int y = 0; y < bmp.height; ++y) {
    const int fileRow = topDown ? y : bmp.height - 1 - y;
    const unsigned char* in = data + dataOffset + static_cast<size_t>(stride) * static_cast<size_t>(fileRow);
    TColor* out = bmp.pixels.data() + static_cast<size_t>(y) * w;
    if (bpp >= 24) {
      const size_t step = bpp / 8;
      for (size_t x = 0; x < w; ++x, in += step) out[x] = RGBColor(in[2], in[1], in[0]);
      continue;
    }
    const unsigned mask = (1u << bpp) - 1;
    for (size_t x = 0; x < w; ++x) {
      const size_t bit = x * bpp;
      const unsigned idx = (in[bit / 8] >> (8 - bpp - bit % 8)) & mask;
      if (idx >= palette.size()) Invalid();
      out[x] = palette[idx];
    }
  }
  return bmp;
}

std::string EncodeBmp24(const TBitmap& bmp) {
  const std::uint32_t stride = ((static_cast<std::uint32_t>(bmp.width) * 24 + 31) / 32) * 4;
  const std::uint32_t imageSize = stride * static_cast<std::uint32_t>(bmp.height);
  std::string f;
  f += "BM";
  PutLe(f, 54 + imageSize, 4);
  PutLe(f, 0, 4);
  PutLe(f, 54, 4);
  PutLe(f, 40, 4);
  PutLe(f, static_cast<std::uint32_t>(bmp.width), 4);
  PutLe(f, static_cast<std::uint32_t>(bmp.height), 4);
  PutLe(f, 1, 2);
  PutLe(f, 24, 2);
  PutLe(f, 0, 4);
  PutLe(f, imageSize, 4);
  PutLe(f, 3780, 4);  // 96 dpi
  PutLe(f, 3780, 4);
  PutLe(f, 0, 4);
  PutLe(f, 0, 4);
  for (int y = bmp.height - 1; y >= 0; --y) {
    size_t start = f.size();
    for (int x = 0; x < bmp.width; ++x) {
      TColor c = bmp.Pixel(x, y);
      f.push_back(static_cast<char>((c >> 16) & 0xFF));
      f.push_back(static_cast<char>((c >> 8) & 0xFF));
      f.push_back(static_cast<char>(c & 0xFF));
    }
    while (f.size() - start < stride) f.push_back('\0');
  }
  return f;
}

}  // namespace app
