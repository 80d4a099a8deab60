// The plainest Qt window of ddsdial's kind, the yardstick of the side-by-side
// benchmark: one frameless 346 x 178 window with a label and an editable
// combo box holding the same fifteen port names, built with the same
// compiler and flags, measured by the same probe.
//
//   minimal_window [--tick MS [--lamp]]
//     --tick MS  a timer wakes the window every MS and does nothing: what
//                waking at ddsdial's tick costs any Qt program here
//     --lamp     each tick also shows the other of two 9 x 9 opaque
//                pictures, as ddsdial's activity lamp does at each message
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QTimer>
#include <QWidget>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "ui/qt/frame_probe.h"

namespace {

class Lamp : public QWidget {
 public:
  explicit Lamp(QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_OpaquePaintEvent);
    setGeometry(294, 100, 9, 9);
    pictures_[0] = QPixmap(9, 9);
    pictures_[0].fill(Qt::green);
    pictures_[1] = QPixmap(9, 9);
    pictures_[1].fill(Qt::yellow);
  }
  void Toggle() {
    shown_ ^= 1;
    repaint();
  }

 protected:
  void paintEvent(QPaintEvent*) override { QPainter(this).drawPixmap(0, 0, pictures_[shown_]); }

 private:
  QPixmap pictures_[2];
  int shown_ = 0;
};

}  // namespace

int main(int argc, char** argv) {
  int tickMs = 0;
  bool lamp = false;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--tick") == 0 && i + 1 < argc) {
      char* end = nullptr;
      const char* text = argv[++i];
      const long ms = std::strtol(text, &end, 10);
      if (end == text || *end != '\0' || ms < 0 || ms > 60000) {
        std::fprintf(stderr, "minimal_window: --tick takes the milliseconds between ticks\n");
        return 2;
      }
      tickMs = static_cast<int>(ms);
    } else if (std::strcmp(argv[i], "--lamp") == 0) {
      lamp = true;
    }
  }
  QApplication app(argc, argv);
  QWidget window(nullptr, Qt::FramelessWindowHint);
  window.setFixedSize(346, 178);
  auto* label = new QLabel(QStringLiteral("Status COM port..."), &window);
  label->move(37, 96);
  auto* combo = new QComboBox(&window);
  combo->setEditable(true);
  for (int i = 1; i <= 15; ++i) combo->addItem(QStringLiteral("COM%1").arg(i));
  combo->setGeometry(256, 150, 63, 21);
  Lamp* shown = lamp ? new Lamp(&window) : nullptr;
  QTimer tick;
  if (tickMs > 0) {
    QObject::connect(&tick, &QTimer::timeout, [shown] {
      if (shown) shown->Toggle();
    });
    tick.start(tickMs);
  }
  qtui::probe::Install(window);
  window.show();
  return QApplication::exec();
}
