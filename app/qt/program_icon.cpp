#include "app/qt/program_icon.h"

#include <QFile>

namespace qtui {

QIcon ProgramIcon() {
  QIcon icon;
  for (int size : {16, 22, 24, 32, 48, 64, 128, 256}) {
    const QString file = QStringLiteral(":/icons/ddsdial-%1.png").arg(size);
    if (QFile::exists(file)) icon.addFile(file, QSize(size, size));
  }
  return icon.isNull() ? QIcon::fromTheme(QLatin1String(kDesktopId)) : icon;
}

}  // namespace qtui
