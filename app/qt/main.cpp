// ddsdial: reads no arguments, opens its one window, runs until it closes.
#include <QApplication>

#include "app/qt/main_window.h"

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  int rc = 0;
  {
    qtui::MainWindow window;
    window.show();
    rc = QApplication::exec();
  }
  return rc;
}
