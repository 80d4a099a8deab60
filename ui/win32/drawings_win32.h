// The drawings of one picture for screens above 96 dpi, as the executable
// carries them: PNG files of the drawing tool's, as raw data named after the
// picture's own resource name and the scale's suffix (CLOSE and @1.5x:
// DRAWING_CLOSE_1_5X; the indicator 2 and @2x: DRAWING_2_2X). Each is
// decoded once, when a screen first takes it.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ui/win32/gdi_win32.h"
#include "ui/win32/png_win32.h"

namespace win32ui {

class TDrawings {
 public:
  // The drawings the executable holds for the picture of that resource name.
  explicit TDrawings(const std::string& name);
  bool Empty() const { return drawings_.empty(); }

  // Whether a screen of that scale shows a drawing not decoded yet; Decode
  // decodes it, with a decoder the caller makes for a whole batch.
  bool NeedsDecoding(double scale) const;
  void Decode(double scale, TPngDecoder& decoder);

  // What a picture of width x height at 96 dpi shows on a screen of that
  // scale: the drawing made for it, or the nearest one above, brought down
  // to it (or the largest, brought up); nothing at 96 dpi and below, where
  // the picture is exact, and when that drawing is not decoded or not
  // readable.
  std::optional<TDrawing> At(double scale, int width, int height) const;

 private:
  struct TOne {
    double scale;
    std::string_view file;
    std::optional<TDrawing> decoded;
    bool tried = false;
  };
  const TOne* For(double scale) const;

  std::vector<TOne> drawings_;
};

}  // namespace win32ui
