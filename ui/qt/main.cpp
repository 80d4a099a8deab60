// ddsdial: answers --help and --version without a window, and a script's
// --set and --get by talking to the window already running; otherwise opens
// its one window and runs until it closes. Qt's own options are Qt's; any
// other long option is refused.
#include <QApplication>
#include <cstdio>

#include "app/command_line.h"
#include "ui/qt/frame_probe.h"
#include "ui/qt/main_window.h"
#include "ui/qt/platform_choice.h"
#include "ui/qt/program_icon.h"
#include "ui/qt/remote_client.h"

int main(int argc, char** argv) {
  if (auto rc = app::HandleCommandLine(argc, argv, stdout, stderr)) return *rc;
  if (auto rc = qtui::RunRemoteClient(argc, argv)) return *rc;
  // Read by the QApplication's constructor, so it must come first.
  qtui::ChoosePlatform();
  QApplication app(argc, argv);
  // Ties the window to its desktop entry: the dock's icon and name, the
  // Wayland app id.
  QGuiApplication::setDesktopFileName(QLatin1String(qtui::kDesktopId));
  int rc = 0;
  {
    qtui::MainWindow window;
    qtui::SetProgramIconAfterFirstFrame(window);
    qtui::probe::Install(window);
    window.show();
    rc = QApplication::exec();
  }
  return rc;
}
