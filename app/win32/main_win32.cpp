// ddsdial for Windows: reads no arguments, opens its one window, runs the
// message loop until the window closes.
#include <windows.h>

#include <commctrl.h>

#include "app/win32/main_window_win32.h"

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
  // The tooltip class of the port list's hint.
  INITCOMMONCONTROLSEX controls{sizeof(controls), ICC_WIN95_CLASSES | ICC_STANDARD_CLASSES};
  ::InitCommonControlsEx(&controls);
  int rc = 0;
  {
    win32ui::MainWindow window;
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
