// ddsdial for Windows: answers --help (and /?) and --version without a
// window, and a script's --set and --get by talking to the window already
// running; a second start for a settings folder brings that folder's window
// to the front. Otherwise opens its one window, with the rig-control server
// when --rigctld or settings.ini asks for it, and runs the message loop
// until the window closes, or the session ends.
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string_view>

#include "app/command_line.h"
#include "app/remote_command.h"
#include "app/rigctl.h"
#include "ui/win32/console_win32.h"
#include "ui/win32/main_window_win32.h"
#include "ui/win32/remote_client_win32.h"
#include "ui/win32/rigctl_server_win32.h"

namespace {

// The start-up benchmark's stopwatch (bench/wine_startup.sh): with
// DDSDIAL_FIRST_PAINT_FILE set, the end of the first paint writes the time,
// in microseconds since 1970, into that file. Nothing else changes.
void WriteFirstPaintStamp(const char* path) {
  FILETIME now;
  ::GetSystemTimeAsFileTime(&now);
  // FILETIME counts 100 ns steps from 1601.
  const unsigned long long ticks = (static_cast<unsigned long long>(now.dwHighDateTime) << 32) | now.dwLowDateTime;
  if (std::FILE* f = std::fopen(path, "w")) {
    std::fprintf(f, "%llu\n", (ticks - 116444736000000000ull) / 10);
    std::fclose(f);
  }
}

}  // namespace

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
  const std::vector<std::string> args = win32ui::CommandLineArguments();
  if (auto answer = app::AnswerCommandLine(std::vector<std::string_view>(args.begin(), args.end()))) {
    const bool printed = (answer->out.empty() || win32ui::Print(win32ui::TStream::out, answer->out, true)) &&
                         (answer->err.empty() || win32ui::Print(win32ui::TStream::err, answer->err, true));
    return printed || answer->exitCode != 0 ? answer->exitCode : 1;
  }
  if (auto rc = win32ui::RunRemoteClient(args)) return *rc;
  const std::optional<app::TRigctlArgument> rigctld =
      app::RigctlArgument(std::vector<std::string_view>(args.begin(), args.end()));
  if (rigctld && !rigctld->refusal.empty()) {
    win32ui::Print(win32ui::TStream::err, rigctld->refusal, true);
    return 2;
  }
  // One window per settings folder.
  win32ui::TChannelClaim channel = win32ui::ClaimChannel(app::RemoteChannelFolder());
  if (win32ui::RaisedRunningWindow(channel)) return 0;
  int rc = 0;
  {
    win32ui::MainWindow window({}, app::ErrorBoxMode::modal, win32ui::EmbeddedResources(), std::move(channel));
    if (const char* stamp = std::getenv("DDSDIAL_FIRST_PAINT_FILE"); stamp && *stamp) {
      window.OnFirstPaint = [stamp] { WriteFirstPaintStamp(stamp); };
    }
    window.Show();
    std::string warning;
    const auto endpoint = app::RigctlEndpoint(rigctld, window.Form().Settings(), warning);
    if (!warning.empty()) win32ui::Print(win32ui::TStream::err, warning, false);
    std::optional<win32ui::RigctlServer> rigctl;
    if (endpoint) rigctl.emplace(app::RigctlHandler(window.Form()), *endpoint);
    // The port's hand-over and hidden windows are served here like any other
    // message, and by the modal loops of the menus and the error box alike.
    MSG msg;
    while (::GetMessageW(&msg, nullptr, 0, 0) > 0) {
      ::TranslateMessage(&msg);
      ::DispatchMessageW(&msg);
    }
    if (msg.message == WM_QUIT) rc = static_cast<int>(msg.wParam);
  }
  return rc;
}
