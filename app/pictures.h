// The program's pictures as the windows show them: which colour of each is
// left out, and when two pictures are one. TForm1 and both windows take these
// rules from here, so a window that looks up an indicator TForm1 shows finds
// it.
#pragma once

#include <string_view>

#include "app/bitmap.h"
#include "app/layout.h"

namespace app {

// The colour the indicators (the raw-data resources 1 to 13) leave out.
inline constexpr TColor kIndicatorTransparentColor = RGBColor(255, 255, 255);

// An indicator as TForm1 shows it: the file decoded, white left out. Throws
// EInvalidGraphic.
TBitmap DecodeIndicator(std::string_view file);

// A picture of the layout as its control shows it: a transparent control
// leaves out every pixel of the colour of the picture's bottom-left pixel.
// Any other control's picture, and an empty one, stays as it is.
TBitmap LayoutPictureShown(const TControlLayout& control, TBitmap picture);

// The same size, pixels and transparency. A window knows a picture by this,
// not by where the caller keeps it: a table loaded again holds other
// pictures at the same addresses.
bool SamePicture(const TBitmap& a, const TBitmap& b);

}  // namespace app
