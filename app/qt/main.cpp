// ddsdial: opens its one window and runs until it closes. A script's
// --set and --get talk to the window already running and open none.
#include <QApplication>
#include <cstdio>
#include <string_view>

#include "app/qt/main_window.h"
#include "app/qt/remote_client.h"
#include "app/remote_command.h"

int main(int argc, char** argv) {
  if (std::optional<int> rc = qtui::RunRemoteClient(argc, argv)) return *rc;
  if (argc == 2 && std::string_view(argv[1]) == "--help") {
    std::printf(
        "Usage: ddsdial [--set HZ | --get | --help]\n"
        "Without an option it opens the dial.\n"
        "%s"
        "  --help     print this text\n",
        app::kRemoteHelp);
    return 0;
  }
  QApplication app(argc, argv);
  int rc = 0;
  {
    qtui::MainWindow window;
    window.show();
    rc = QApplication::exec();
  }
  return rc;
}
