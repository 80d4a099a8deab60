// Reads any bytes as a Windows bitmap file and, when they are one, builds the
// window region of the picture and writes it out again as the drawing tool
// does. Checks: a bad file is refused with EInvalidGraphic and nothing else;
// a picture has its size and only 24-bit colours; writing and reading it
// back gives the same picture; the region's runs lie inside the picture, one
// row high, in order, as long as they can be, and cover exactly the pixels
// that are not the key colour.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "app/bitmap.h"
#include "app/region.h"

namespace {

void Check(bool ok, const char* what) {
  if (ok) return;
  std::fprintf(stderr, "broken: %s\n", what);
  std::abort();
}

void CheckRegion(const app::TBitmap& bmp, app::TColor key) {
  const auto region = app::RegionFromBitmap(bmp, key);
  std::size_t others = 0;
  for (app::TColor c : bmp.pixels) others += c != key;
  Check(region.has_value() == (others > 0), "a region exactly when some pixel is not the key colour");
  if (!region) return;
  std::size_t covered = 0;
  const app::TRect* previous = nullptr;
  for (const app::TRect& r : region->rects) {
    Check(r.left >= 0 && r.left < r.right && r.right <= bmp.width, "a run inside the picture's width");
    Check(r.top >= 0 && r.bottom == r.top + 1 && r.bottom <= bmp.height, "a run one row high inside the picture");
    if (previous) {
      Check(r.top > previous->top || (r.top == previous->top && r.left > previous->right),
            "runs in order, apart, each as long as it can be");
    }
    Check(r.left == 0 || bmp.Pixel(r.left - 1, r.top) == key, "a run starts after a key pixel");
    Check(r.right == bmp.width || bmp.Pixel(r.right, r.top) == key, "a run ends before a key pixel");
    for (int x = r.left; x < r.right; ++x) Check(bmp.Pixel(x, r.top) != key, "no key pixel inside a run");
    covered += static_cast<std::size_t>(r.right - r.left);
    previous = &r;
  }
  Check(covered == others, "the runs cover every pixel that is not the key colour");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view file(reinterpret_cast<const char*>(data), size);
  app::TBitmap bmp;
  try {
    bmp = app::DecodeBmp(file);
  } catch (const app::EInvalidGraphic&) {
    return 0;
  }
  Check(bmp.width >= 1 && bmp.width <= 32767 && bmp.height >= 1 && bmp.height <= 32767, "a size the decoder allows");
  Check(bmp.pixels.size() == static_cast<std::size_t>(bmp.width) * static_cast<std::size_t>(bmp.height),
        "one colour per pixel");
  for (app::TColor c : bmp.pixels) Check(c <= 0xFFFFFF, "24-bit colours");

  const std::string encoded = app::EncodeBmp24(bmp);
  const std::size_t stride = (static_cast<std::size_t>(bmp.width) * 3 + 3) / 4 * 4;
  Check(encoded.size() == 54 + stride * static_cast<std::size_t>(bmp.height), "header and padded rows");
  app::TBitmap again;
  try {
    again = app::DecodeBmp(encoded);
  } catch (const app::EInvalidGraphic&) {
    Check(false, "a written picture reads back");
  }
  Check(again.width == bmp.width && again.height == bmp.height && again.pixels == bmp.pixels,
        "written and read back, the same picture");

  // The background's key colour is its corner pixel; the lamps' is white.
  CheckRegion(bmp, bmp.pixels.front());
  CheckRegion(bmp, 0xFFFFFF);
  CheckRegion(bmp, bmp.pixels[bmp.pixels.size() / 2]);
  return 0;
}
