#include "ui/qt/layout_qt.h"

#include <QFontDatabase>
#include <QStringList>
#include <map>
#include <utility>

namespace qtui {
namespace {

// The face Qt would take from the list, which is the first one installed.
// Asked once per list: every face missing from the machine sends the font
// matcher on a search for substitutes, and it would do so again for each
// font made from the list. When none is installed the list goes as it is,
// so Qt picks its substitute as before.
QFont FontOf(const app::TFontSpec& font, bool withDesignedFace) {
  static std::map<std::pair<const app::TFontSpec*, bool>, QStringList> chosen;
  auto found = chosen.find({&font, withDesignedFace});
  if (found == chosen.end()) {
    QStringList faces;
    if (withDesignedFace) faces << QString::fromLatin1(font.face);
    for (const char* face : font.standIns) faces << QString::fromLatin1(face);
    // Qt's own list of what is installed; QFontDatabase::hasFamily would ask
    // the font matcher about each name it does not know.
    const QStringList installed = QFontDatabase::families();
    for (const QString& face : faces) {
      if (installed.contains(face, Qt::CaseInsensitive)) {
        faces = QStringList{face};
        break;
      }
    }
    found = chosen.emplace(std::pair{&font, withDesignedFace}, faces).first;
  }
  QFont f;
  f.setFamilies(found->second);
  f.setPixelSize(font.pixelHeight);
  f.setBold(font.bold);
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

QFont ToQFont(const app::TFontSpec& font) { return FontOf(font, true); }

QFont ToStretchedQFont(const app::TFontSpec& font) { return FontOf(font, false); }

}  // namespace qtui
