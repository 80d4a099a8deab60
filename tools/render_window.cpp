// Renders the real window offscreen into a PNG, for the README:
//   render_window OUT.png
// ddsdial itself reads no arguments, so this builds the same MainWindow in a
// scratch program folder (a fresh settings.ini) and grabs it.
#include <QApplication>
#include <QDir>
#include <QTemporaryDir>
#include <QTimer>
#include <cstdio>

#include "app/qt/main_window.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: render_window OUT.png\n");
    return 2;
  }
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  QTemporaryDir scratch;
  if (!scratch.isValid()) return 1;
  int rc = 1;
  {
    qtui::MainWindow window(QDir(scratch.path()).absolutePath().toStdString() + "/", qtui::ErrorBoxMode::Recorded);
    window.show();
    // Let the queued start-up click land, so the caret shows as it would.
    QTimer::singleShot(200, &app, &QApplication::quit);
    QApplication::exec();
    rc = window.grab().save(QString::fromLocal8Bit(argv[1])) ? 0 : 1;
  }
  return rc;
}
