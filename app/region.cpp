#include "app/region.h"

namespace app {

std::optional<TRegion> RegionFromBitmap(const TBitmap& bitmap, TColor keyColour) {
  std::optional<TRegion> result;
  for (int y = 0; y < bitmap.height; ++y) {
    int x = 0;
    while (x < bitmap.width) {
      while (x < bitmap.width && bitmap.Pixel(x, y) == keyColour) ++x;
      if (x >= bitmap.width) break;
      const int start = x;
      while (x < bitmap.width && bitmap.Pixel(x, y) != keyColour) ++x;
      if (!result) result.emplace();
      result->rects.push_back({start, y, x, y + 1});
    }
  }
  return result;
}

}  // namespace app
