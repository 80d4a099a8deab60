// ddsdial for Windows: answers --help and --version without a window, and a
// script's --set and --get by talking to the window already running;
// otherwise opens its one window and runs the message loop until the window
// closes. Other arguments are left alone.
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "app/command_line.h"
#include "ui/win32/console_win32.h"
#include "ui/win32/main_window_win32.h"
#include "ui/win32/remote_client_win32.h"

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
  if (auto text = app::AskedText(std::vector<std::string_view>(args.begin(), args.end()))) {
    return win32ui::Print(win32ui::TStream::out, *text, true) ? 0 : 1;
  }
  if (auto rc = win32ui::RunRemoteClient(args)) return *rc;
  int rc = 0;
  {
    win32ui::MainWindow window;
    if (const char* stamp = std::getenv("DDSDIAL_FIRST_PAINT_FILE"); stamp && *stamp) {
      window.OnFirstPaint = [stamp] { WriteFirstPaintStamp(stamp); };
    }
    window.Show();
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
