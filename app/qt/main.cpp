// ddsdial: reads no arguments, opens its one window, runs until it closes.
#include <QApplication>

#include "app/qt/frame_probe.h"
#include "app/qt/main_window.h"

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  int rc = 0;
  {
    qtui::MainWindow window;
    qtui::probe::Install(window);
    window.show();
    rc = QApplication::exec();
  }
  return rc;
}
