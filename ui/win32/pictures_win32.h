// The pictures the Win32 window shows, as the executable carries them in
// its raw data (the .rc file): the layout's, the indicators 1 to 13, and the
// drawings of both for screens above 96 dpi; and what a picture shows at the
// monitor's scale. Which colour of a picture is left out is the core's rule
// (app/pictures.h).
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/bitmap.h"
#include "app/layout.h"
#include "app/view.h"
#include "ui/win32/drawings_win32.h"
#include "ui/win32/gdi_win32.h"

namespace win32ui {

// The raw data of that name (or MAKEINTRESOURCEA id), as the executable maps
// it: there as long as the program runs.
std::optional<std::string_view> EmbeddedData(const char* name);

// The raw-data resources 1 to 13, each as a complete file.
app::ResourceLoader EmbeddedResources();

// The name of a picture of the layout among the raw data: the .rc names
// them in capitals ("CLOSE").
std::string LayoutPictureName(const app::TControlLayout& control);

// A picture of the layout as its control shows it; empty when it is missing
// or no bitmap.
app::TBitmap LayoutPicture(const app::TControlLayout& control);

// The drawings of the layout's pictures and of the indicators, each found by
// its picture as the window is given it: TForm1 shows an indicator by its
// picture alone. Only the executable's own pictures have them; a test's
// other resources are shown brought to the scale.
class TPictureDrawings {
 public:
  // The layout's pictures as their controls show them, by control id.
  void AddLayout(const std::array<app::TBitmap, app::kControlCount>& pictures);
  // Every indicator drawn at some scale, as TForm1 decodes it.
  void AddIndicators();

  // The drawings of picture; nothing for a picture drawn at no other scale.
  const TDrawings* Of(const app::TBitmap& picture) const;
  // Decodes the drawings a screen of that scale shows, in one go; COM and
  // the decoder are loaded only when one needs it, never at 96 dpi.
  void Decode(double scale);
  // What picture shows at that scale: its drawing for the scale where it has
  // one, else the picture brought to it.
  TDrawing Shown(const app::TBitmap& picture, double scale) const;

 private:
  struct TEntry {
    app::TBitmap picture;
    TDrawings drawings;
  };
  std::vector<TEntry> entries_;
};

}  // namespace win32ui
