// Window regions built from a picture: the union of one-pixel-high runs.
#pragma once

#include <optional>
#include <vector>

#include "app/bitmap.h"

namespace app {

struct TRect {
  int left, top, right, bottom;  // right and bottom exclusive
  bool operator==(const TRect&) const = default;
};

// A region as the runs it was built from, in picture coordinates.
struct TRegion {
  std::vector<TRect> rects;
};

// The union of all pixels whose colour differs from keyColour; nothing when
// every pixel has the key colour.
std::optional<TRegion> RegionFromBitmap(const TBitmap& bitmap, TColor keyColour);

}  // namespace app
