#include "app/qt/layout_qt.h"

#include <QStringList>

namespace qtui {
namespace {

QFont FontOf(const app::TFontSpec& spec, QStringList faces) {
  for (const char* face : spec.standIns) faces << QString::fromLatin1(face);
  QFont f;
  f.setFamilies(faces);
  f.setPixelSize(spec.pixelHeight);
  f.setBold(spec.bold);
  return f;
}

}  // namespace

QColor ToQColor(app::TColor color) {
  return QColor(static_cast<int>(color & 0xFF), static_cast<int>((color >> 8) & 0xFF),
                static_cast<int>((color >> 16) & 0xFF));
}

QString ToCssColor(app::TColor color) {
  const QColor c = ToQColor(color);
  return QStringLiteral("rgb(%1,%2,%3)").arg(c.red()).arg(c.green()).arg(c.blue());
}

QFont ToQFont(const app::TFontSpec& spec) { return FontOf(spec, {QString::fromLatin1(spec.face)}); }

QFont ToStretchedQFont(const app::TFontSpec& spec) { return FontOf(spec, {}); }

}  // namespace qtui
