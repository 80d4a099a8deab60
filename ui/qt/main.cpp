// ddsdial: answers --help and --version without a window, and a script's
// --set and --get by talking to the window already running; a second start
// for a settings folder brings that folder's window to the front. Otherwise
// opens its one window, with the rig-control server when --rigctld or
// settings.ini asks for it, and runs until it closes, by Close or by a signal
// to end. Qt's own options are Qt's.
#include <QApplication>
#include <cstdio>
#include <optional>
#include <string_view>
#include <vector>

#include "app/command_line.h"
#include "app/remote_command.h"
#include "app/rigctl.h"
#include "ui/qt/end_signals.h"
#include "ui/qt/frame_probe.h"
#include "ui/qt/main_window.h"
#include "ui/qt/platform_choice.h"
#include "ui/qt/program_icon.h"
#include "ui/qt/remote_client.h"
#include "ui/qt/rigctl_server.h"

int main(int argc, char** argv) {
  if (auto rc = app::HandleCommandLine(argc, argv, stdout, stderr)) return *rc;
  if (auto rc = qtui::RunRemoteClient(argc, argv)) return *rc;
  const std::optional<app::TRigctlArgument> rigctld =
      app::RigctlArgument(std::vector<std::string_view>(argv + 1, argv + argc));
  if (rigctld && !rigctld->refusal.empty()) {
    std::fputs(rigctld->refusal.c_str(), stderr);
    return 2;
  }
  // One window per settings folder; no display needed to find that out.
  qtui::TChannelClaim channel = qtui::ClaimChannel(app::RemoteChannelFolder());
  if (qtui::RaisedRunningWindow(channel)) return 0;
  qtui::EndSignals endSignals;
  const qtui::PlatformEnvironment user = qtui::UserPlatformEnvironment();
  // Read by the QApplication's constructor, so it must come first.
  qtui::ChoosePlatform();
  const std::unique_ptr<QApplication> app = qtui::OpenDisplay(user, argc, argv, [&channel] { channel = {}; });
  // Ties the window to its desktop entry: the dock's icon and name, the
  // Wayland app id.
  QGuiApplication::setDesktopFileName(QLatin1String(qtui::kDesktopId));
  int rc = 0;
  {
    qtui::MainWindow window({}, app::ErrorBoxMode::modal, qtui::EmbeddedResources(), std::move(channel));
    endSignals.Serve(&window, [&window] { window.Form().Dispatch([&window] { window.Form().Close1Click(); }); });
    qtui::SetProgramIconAfterFirstFrame(window);
    qtui::probe::Install(window);
    window.show();
    std::string warning;
    const auto endpoint = app::RigctlEndpoint(rigctld, window.Form().Settings(), warning);
    std::fputs(warning.c_str(), stderr);
    std::optional<qtui::RigctlServer> rigctl;
    if (endpoint) rigctl.emplace(app::RigctlHandler(window.Form()), *endpoint);
    rc = QApplication::exec();
  }
  return rc;
}
