// Saves what an X display shows of one window (or of the whole screen) as a
// PNG, for `make run` under Xvfb, where there is nobody to look; or prints
// the colour of one pixel of a window as "R G B", for tests that look at the
// real program's lamps:
//   grab_window OUT.png [WINDOW_ID]
//   grab_window --pixel X Y WINDOW_ID
#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QScreen>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

int main(int argc, char** argv) {
  const bool pixel = argc == 5 && std::strcmp(argv[1], "--pixel") == 0;
  if (!pixel && (argc < 2 || argc > 3)) {
    std::fprintf(stderr, "usage: grab_window OUT.png [WINDOW_ID]\n       grab_window --pixel X Y WINDOW_ID\n");
    return 2;
  }
  qputenv("QT_QPA_PLATFORM", "xcb");
  QGuiApplication app(argc, argv);
  QScreen* screen = QGuiApplication::primaryScreen();
  if (!screen) return 1;
  if (pixel) {
    // A place in the window: a number and nothing after it.
    auto place = [](const char* text) {
      char* end = nullptr;
      const long n = std::strtol(text, &end, 10);
      return end != text && *end == '\0' && n >= 0 && n <= INT_MAX ? static_cast<int>(n) : -1;
    };
    const int x = place(argv[2]), y = place(argv[3]);
    if (x < 0 || y < 0) {
      std::fprintf(stderr, "grab_window: X and Y are the pixel's place in the window\n");
      return 2;
    }
    const WId id = static_cast<WId>(std::strtoull(argv[4], nullptr, 0));
    const QImage shot = screen->grabWindow(id, x, y, 1, 1).toImage();
    if (shot.isNull()) return 1;
    const QColor c = shot.pixelColor(0, 0);
    std::printf("%d %d %d\n", c.red(), c.green(), c.blue());
    return 0;
  }
  const WId window = argc == 3 ? static_cast<WId>(std::strtoull(argv[2], nullptr, 0)) : 0;
  return screen->grabWindow(window).save(QString::fromLocal8Bit(argv[1])) ? 0 : 1;
}
