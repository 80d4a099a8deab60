// The window's menu and its close from the keyboard, as on the Qt side
// (ui/qt/window_keys.h): the window has no title bar and so no system menu,
// and its menu (About, Close) opens at a right click on its picture. From the
// keyboard:
// - the Menu key or Shift+F10 while the focus is in the port list opens the
//   window's menu below the list (in the field they open its own edit menu,
//   as they always did);
// - Alt+Space, the key of a window's system menu, opens the window's menu
//   from any control;
// - Alt+F4 closes the window: DefWindowProc turns it into SC_CLOSE and then
//   WM_CLOSE, which the window takes as its Close.
// The mouse keeps doing what it did.
#pragma once

// After our headers: it turns names they declare into macros.
#include <windows.h>

namespace win32ui {

class MainWindow;

class WindowKeys {
 public:
  // Subclasses the window and the port list's edit; the subclasses go with
  // the object.
  explicit WindowKeys(MainWindow& window);
  ~WindowKeys();
  WindowKeys(const WindowKeys&) = delete;
  WindowKeys& operator=(const WindowKeys&) = delete;

  // The window's menu below the port list; its command comes back to the
  // window as WM_COMMAND, as from the mouse.
  void OpenMenu();

 private:
  static LRESULT CALLBACK WindowProc(HWND wnd, UINT msg, WPARAM wParam, LPARAM lParam, UINT_PTR id, DWORD_PTR data);
  static LRESULT CALLBACK ListProc(HWND wnd, UINT msg, WPARAM wParam, LPARAM lParam, UINT_PTR id, DWORD_PTR data);

  MainWindow& window_;
  HWND list_[2] = {};
};

}  // namespace win32ui
