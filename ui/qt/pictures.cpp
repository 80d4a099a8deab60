#include "ui/qt/pictures.h"

#include <sys/mman.h>
#include <unistd.h>

#include <QByteArray>
#include <QImage>
#include <QResource>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>

#include "app/Unit1.h"
#include "app/pictures.h"

namespace qtui {
namespace {

// The bytes of a built-in file where they lie in the executable: the
// resources are built uncompressed, so the background is decoded from them
// without a copy, and no decompressor is loaded. One that is compressed all
// the same is unpacked once and kept.
std::optional<std::string_view> ReadQtResource(const QString& path) {
  const QResource resource(path);
  if (!resource.isValid()) return std::nullopt;
  if (resource.compressionAlgorithm() == QResource::NoCompression) {
    return std::string_view(reinterpret_cast<const char*>(resource.data()), static_cast<size_t>(resource.size()));
  }
  static std::map<QString, QByteArray> unpacked;
  auto it = unpacked.find(path);
  if (it == unpacked.end()) it = unpacked.emplace(path, resource.uncompressedData()).first;
  return std::string_view(it->second.constData(), static_cast<size_t>(it->second.size()));
}

// A picture's bytes are read once, to decode it: the whole pages they fill in
// the executable's mapping go back to the system (MADV_PAGEOUT keeps what
// they hold, should they be read again), so the background's 188 kB do not
// stay resident beside its decoded pixels.
void LetGo(std::string_view bytes) {
  const auto page = static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE));
  const auto at = reinterpret_cast<std::uintptr_t>(bytes.data());
  const std::uintptr_t first = (at + page - 1) & ~(page - 1);
  const std::uintptr_t end = (at + bytes.size()) & ~(page - 1);
  if (end > first) ::madvise(reinterpret_cast<void*>(first), end - first, MADV_PAGEOUT);
}

}  // namespace

app::TBitmap EmbeddedPicture(const QString& name, app::TBitmap (*decode)(std::string_view)) {
  auto data = ReadQtResource(QStringLiteral(":/") + name + QStringLiteral(".bmp"));
  if (!data) return {};
  try {
    app::TBitmap picture = decode(*data);
    LetGo(*data);
    return picture;
  } catch (const app::EInvalidGraphic&) {
    return {};
  }
}

QString LayoutPictureName(const app::TControlLayout& control) {
  return QStringLiteral("pictures/") + QLatin1String(control.picture);
}

app::ResourceLoader EmbeddedResources() {
  return [](int id) -> std::optional<std::string> {
    auto data = ReadQtResource(QStringLiteral(":/rcdata/%1.bmp").arg(id));
    if (!data) return std::nullopt;
    return std::string(*data);
  };
}

QPixmap ToPixmap(const app::TBitmap& bmp) {
  // In the pixmap's own formats, so that it takes the pixels as they are: an
  // opaque picture without an alpha channel to check, a transparent one
  // premultiplied, which for pixels either opaque or empty is the same bits.
  QImage img(bmp.width, bmp.height, bmp.transparent ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32);
  if (img.isNull()) return {};
  // Red in the lowest byte there, in the third here. A 32-bit image's rows
  // follow each other without padding, so the pixels go in one run.
  auto* to = reinterpret_cast<QRgb*>(img.bits());
  const app::TColor* from = bmp.pixels.data();
  const std::size_t count = bmp.pixels.size();
  for (std::size_t i = 0; i < count; ++i) {
    const app::TColor c = from[i];
    to[i] = 0xFF000000u | (c & 0xFFu) << 16 | (c & 0xFF00u) | ((c >> 16) & 0xFFu);
  }
  if (bmp.transparent) {
    for (std::size_t i = 0; i < count; ++i) {
      if (from[i] == bmp.transparentColor) to[i] = qRgba(0, 0, 0, 0);
    }
  }
  return QPixmap::fromImage(std::move(img));
}

void PictureDrawings::AddIndicators() {
  for (int id = 1; id <= app::kIndicatorCount; ++id) {
    const QString name = QStringLiteral("rcdata/%1").arg(id);
    Drawings drawings(name);
    if (drawings.Empty()) continue;
    entries_.push_back({EmbeddedPicture(name, app::DecodeIndicator), std::move(drawings)});
  }
}

Drawings PictureDrawings::Of(const app::TBitmap& picture) const {
  for (const TEntry& e : entries_) {
    if (app::SamePicture(e.picture, picture)) return e.drawings;
  }
  return {};
}

}  // namespace qtui
