// Saves what an X display shows of one window (or of the whole screen) as a
// PNG, for `make run` under Xvfb, where there is nobody to look:
//   grab_window OUT.png [WINDOW_ID]
#include <QGuiApplication>
#include <QPixmap>
#include <QScreen>
#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
  if (argc < 2 || argc > 3) {
    std::fprintf(stderr, "usage: grab_window OUT.png [WINDOW_ID]\n");
    return 2;
  }
  qputenv("QT_QPA_PLATFORM", "xcb");
  QGuiApplication app(argc, argv);
  QScreen* screen = QGuiApplication::primaryScreen();
  if (!screen) return 1;
  const WId window = argc == 3 ? static_cast<WId>(std::strtoull(argv[2], nullptr, 0)) : 0;
  return screen->grabWindow(window).save(QString::fromLocal8Bit(argv[1])) ? 0 : 1;
}
