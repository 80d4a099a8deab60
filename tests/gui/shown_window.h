// A real window on the current platform, shown, in a scratch program folder,
// with mouse input that takes the platform's own path (implicit grab,
// context-menu events) rather than being sent to one widget.
#pragma once

#include <QApplication>
#include <QTemporaryDir>
#include <QTest>
#include <QWindow>
#include <memory>
#include <string>

#include "ui/qt/main_window.h"
#include "ui/qt/tray_shell.h"

namespace testing_support {

struct ShownWindow {
  QTemporaryDir dir;
  std::unique_ptr<qtui::MainWindow> w;

  // realDesktop: ask the desktop what it offers; otherwise the tests never
  // reach a tray or a notification service and the own balloon shows.
  explicit ShownWindow(bool realDesktop = false) {
    w = std::make_unique<qtui::MainWindow>(dir.path().toStdString() + "/", app::ErrorBoxMode::recorded);
    if (!realDesktop) {
      w->Tray()->TrayAvailable = [] { return false; };
      w->Tray()->NotificationsAvailable = [] { return false; };
    }
    w->show();
    (void)QTest::qWaitForWindowExposed(w.get());
    QApplication::processEvents();
  }
  ~ShownWindow() {
    if (!w) return;
    // Buttons still held would carry over into the next test.
    for (Qt::MouseButton b : {Qt::LeftButton, Qt::RightButton, Qt::MiddleButton})
      if (QTestPrivate::qtestMouseButtons & b) QTest::mouseRelease(window(), b, Qt::NoModifier, QPoint(1, 1));
  }

  QWindow* window() const { return w->windowHandle(); }
  // A point of control in window coordinates.
  QPoint At(QWidget* control, QPoint local = QPoint(3, 3)) const { return control->mapTo(w.get(), local); }
  std::string SettingsFile() const { return dir.path().toStdString() + "/settings.ini"; }
};

}  // namespace testing_support
