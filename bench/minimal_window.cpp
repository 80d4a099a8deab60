// The plainest Qt window of ddsdial's kind, the yardstick of the side-by-side
// benchmark: one frameless 346 x 178 window with a label and an editable
// combo box holding the same fifteen port names, built with the same
// compiler and flags, measured by the same probe.
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QWidget>

#include "app/qt/frame_probe.h"

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QWidget window(nullptr, Qt::FramelessWindowHint);
  window.setFixedSize(346, 178);
  auto* label = new QLabel(QStringLiteral("Status COM port..."), &window);
  label->move(37, 96);
  auto* combo = new QComboBox(&window);
  combo->setEditable(true);
  for (int i = 1; i <= 15; ++i) combo->addItem(QStringLiteral("COM%1").arg(i));
  combo->setGeometry(256, 150, 63, 21);
  qtui::probe::Install(window);
  window.show();
  return QApplication::exec();
}
