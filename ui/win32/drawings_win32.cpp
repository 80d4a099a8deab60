#include "ui/win32/drawings_win32.h"

#include <cmath>

#include "app/layout.h"
#include "ui/win32/pictures_win32.h"

namespace win32ui {

TDrawings::TDrawings(const std::string& name) {
  for (const app::TPictureScale& s : app::kPictureScales) {
    std::string resource = "DRAWING_" + name + s.suffix;
    for (char& c : resource) {
      if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
      if (c == '@' || c == '.') c = '_';
    }
    if (auto file = EmbeddedData(resource.c_str())) drawings_.push_back({s.scale, *file, std::nullopt, false});
  }
}

const TDrawings::TOne* TDrawings::For(double scale) const {
  std::vector<double> drawn;
  for (const TOne& d : drawings_) drawn.push_back(d.scale);
  const int i = app::DrawingFor(scale, drawn);
  return i >= 0 ? &drawings_[static_cast<size_t>(i)] : nullptr;
}

bool TDrawings::NeedsDecoding(double scale) const {
  const TOne* d = For(scale);
  return d && !d->tried;
}

void TDrawings::Decode(double scale, TPngDecoder& decoder) {
  auto* d = const_cast<TOne*>(For(scale));
  if (!d || d->tried) return;
  d->decoded = decoder.Decode(d->file);
  d->tried = true;
}

std::optional<TDrawing> TDrawings::At(double scale, int width, int height) const {
  const TOne* d = For(scale);
  if (!d || !d->decoded) return std::nullopt;
  // Made for this scale: shown pixel for pixel.
  if (std::abs(d->scale - scale) < 0.001) return d->decoded;
  return ResampleDrawing(*d->decoded, d->scale, width, height, scale);
}

}  // namespace win32ui
