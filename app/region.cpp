#include "app/region.h"

namespace app {

std::optional<TRegion> RegionFromBitmap(const TBitmap& bitmap, TColor keyColour) {
  std::optional<TRegion> result;
  const size_t w = static_cast<size_t>(bitmap.width);
  for (int y = 0; y < bitmap.height; ++y) {
    const TColor* row = bitmap.pixels.data() + static_cast<size_t>(y) * w;
    size_t x = 0;
    while (x < w) {
      while (x < w && row[x] == keyColour) ++x;
      if (x >= w) break;
      const size_t start = x;
      while (x < w && row[x] != keyColour) ++x;
      if (!result) result.emplace();
      result->rects.push_back({static_cast<int>(start), y, static_cast<int>(x), y + 1});
    }
  }
  return result;
}

}  // namespace app
