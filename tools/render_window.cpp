// Renders the real window offscreen into a PNG, for the README and for
// looking at the window at other scales (QT_SCALE_FACTOR=1.5, 2):
//   render_window [--port-list-focus] [--list-open] OUT.png
//     --port-list-focus  the port list has the focus, so the field shows the
//                        marker of the digit the wheel steps
//     --list-open        the port list's drop-down is open; the picture grows
//                        to hold it where it hangs below the window
// ddsdial itself reads no such arguments, so this builds the same MainWindow
// in a scratch program folder (a fresh settings.ini) and grabs it.
#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QEventLoop>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>
#include <QTimer>
#include <cstdio>
#include <cstring>

#include "ui/qt/main_window.h"

namespace {

// A loop of its own: the application's quit would close the window, and a
// closed window is no longer active.
void RunLoopFor(int ms) {
  QEventLoop loop;
  QTimer::singleShot(ms, &loop, &QEventLoop::quit);
  loop.exec();
}

// The window and the drop-down as they lie on the screen, on a transparent
// picture that holds both.
QImage WindowWithPopup(QWidget& window, QWidget& popup) {
  const QRect area = window.frameGeometry().united(popup.frameGeometry());
  const QPixmap w = window.grab(), p = popup.grab();
  const qreal ratio = w.devicePixelRatio();
  QImage out((QSizeF(area.size()) * ratio).toSize(), QImage::Format_ARGB32_Premultiplied);
  out.setDevicePixelRatio(ratio);
  out.fill(Qt::transparent);
  QPainter painter(&out);
  painter.drawPixmap(window.frameGeometry().topLeft() - area.topLeft(), w);
  painter.drawPixmap(popup.frameGeometry().topLeft() - area.topLeft(), p);
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  bool portListFocus = false, listOpen = false;
  const char* out = nullptr;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--port-list-focus") == 0) {
      portListFocus = true;
    } else if (std::strcmp(argv[i], "--list-open") == 0) {
      listOpen = true;
    } else if (out == nullptr && argv[i][0] != '-') {
      out = argv[i];
    } else {
      out = nullptr;
      break;
    }
  }
  if (out == nullptr) {
    std::fprintf(stderr, "usage: render_window [--port-list-focus] [--list-open] OUT.png\n");
    return 2;
  }
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  QTemporaryDir scratch;
  if (!scratch.isValid()) return 1;
  int rc = 1;
  {
    qtui::MainWindow window(QDir(scratch.path()).absolutePath().toStdString() + "/", app::ErrorBoxMode::recorded);
    window.show();
    // Let the queued start-up click land, so the caret shows as it would.
    RunLoopFor(200);
    if (portListFocus) window.Lcom()->setFocus(Qt::TabFocusReason);
    if (listOpen) window.Lcom()->showPopup();
    RunLoopFor(100);
    const QString file = QString::fromLocal8Bit(out);
    if (listOpen) {
      rc = WindowWithPopup(window, *window.Lcom()->view()->window()).save(file) ? 0 : 1;
    } else {
      rc = window.grab().save(file) ? 0 : 1;
    }
  }
  return rc;
}
