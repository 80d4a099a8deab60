#include "ui/win32/pictures_win32.h"

#include <windows.h>

#include <utility>

#include "app/Unit1.h"
#include "app/pictures.h"

namespace win32ui {

std::optional<std::string_view> EmbeddedData(const char* name) {
  HRSRC res = ::FindResourceA(nullptr, name, MAKEINTRESOURCEA(10));  // RT_RCDATA
  if (!res) return std::nullopt;
  HGLOBAL data = ::LoadResource(nullptr, res);
  const void* bytes = data ? ::LockResource(data) : nullptr;
  if (!bytes) return std::nullopt;
  return std::string_view(static_cast<const char*>(bytes), ::SizeofResource(nullptr, res));
}

app::ResourceLoader EmbeddedResources() {
  return [](int id) -> std::optional<std::string> {
    const auto data = EmbeddedData(MAKEINTRESOURCEA(id));
    if (!data) return std::nullopt;
    return std::string(*data);
  };
}

std::string LayoutPictureName(const app::TControlLayout& control) {
  std::string name;
  for (const char* p = control.picture; *p != '\0'; ++p) name += *p >= 'a' && *p <= 'z' ? *p - 'a' + 'A' : *p;
  return name;
}

app::TBitmap LayoutPicture(const app::TControlLayout& control) {
  const auto data = EmbeddedData(LayoutPictureName(control).c_str());
  if (!data) return {};
  try {
    return app::LayoutPictureShown(control, app::DecodeBmp(*data));
  } catch (const app::EInvalidGraphic&) {
    return {};
  }
}

void TPictureDrawings::AddLayout(const std::array<app::TBitmap, app::kControlCount>& pictures) {
  for (const app::TControlLayout& c : app::kLayout) {
    const app::TBitmap& picture = pictures[static_cast<size_t>(c.id)];
    if (c.kind != app::TControlKind::image || Of(picture)) continue;
    TDrawings d(LayoutPictureName(c));
    if (!d.Empty()) entries_.push_back({picture, std::move(d)});
  }
}

void TPictureDrawings::AddIndicators() {
  for (int id = 1; id <= app::kIndicatorCount; ++id) {
    TDrawings d(std::to_string(id));
    const auto data = EmbeddedData(MAKEINTRESOURCEA(id));
    if (d.Empty() || !data) continue;
    try {
      entries_.push_back({app::DecodeIndicator(*data), std::move(d)});
    } catch (const app::EInvalidGraphic&) {
      // Start-up reports it when it loads the indicators.
    }
  }
}

const TDrawings* TPictureDrawings::Of(const app::TBitmap& picture) const {
  for (const TEntry& e : entries_) {
    if (app::SamePicture(e.picture, picture)) return &e.drawings;
  }
  return nullptr;
}

void TPictureDrawings::Decode(double scale) {
  std::optional<TPngDecoder> decoder;
  for (TEntry& e : entries_) {
    if (!e.drawings.NeedsDecoding(scale)) continue;
    if (!decoder) decoder.emplace();
    e.drawings.Decode(scale, *decoder);
  }
}

TDrawing TPictureDrawings::Shown(const app::TBitmap& picture, double scale) const {
  if (const TDrawings* d = Of(picture)) {
    if (auto drawn = d->At(scale, picture.width, picture.height)) return *std::move(drawn);
  }
  return DrawingOf(ScalePicture(picture, scale));
}

}  // namespace win32ui
