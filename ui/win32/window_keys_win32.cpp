#include "ui/win32/window_keys_win32.h"

// After our headers: <windows.h> has already come with them.
#include <commctrl.h>

#include "ui/win32/main_window_win32.h"

namespace win32ui {
namespace {
constexpr UINT_PTR kKeysSubclass = 22;
}

WindowKeys::WindowKeys(MainWindow& window) : window_(window) {
  ::SetWindowSubclass(window_.Handle(), WindowProc, kKeysSubclass, reinterpret_cast<DWORD_PTR>(this));
  // The list's edit holds the focus while the list has it; the combo box
  // itself, when it has no edit.
  list_[0] = window_.LcomEdit();
  list_[1] = window_.Lcom();
  for (HWND part : list_) {
    if (part) ::SetWindowSubclass(part, ListProc, kKeysSubclass, reinterpret_cast<DWORD_PTR>(this));
  }
}

WindowKeys::~WindowKeys() {
  for (HWND part : list_) {
    if (part && ::IsWindow(part)) ::RemoveWindowSubclass(part, ListProc, kKeysSubclass);
  }
  if (window_.Handle()) ::RemoveWindowSubclass(window_.Handle(), WindowProc, kKeysSubclass);
}

void WindowKeys::OpenMenu() {
  RECT list{};
  ::GetWindowRect(window_.Lcom(), &list);
  ::TrackPopupMenu(window_.PopupMenu1(), TPM_LEFTALIGN | TPM_TOPALIGN, list.left, list.bottom, 0, window_.Handle(),
                   nullptr);
}

LRESULT CALLBACK WindowKeys::WindowProc(HWND wnd, UINT msg, WPARAM wParam, LPARAM lParam, UINT_PTR, DWORD_PTR data) {
  // Alt+Space comes up from the focused control as the system menu's key.
  if (msg == WM_SYSCOMMAND && (wParam & 0xFFF0) == SC_KEYMENU && lParam == VK_SPACE) {
    reinterpret_cast<WindowKeys*>(data)->OpenMenu();
    return 0;
  }
  return ::DefSubclassProc(wnd, msg, wParam, lParam);
}

LRESULT CALLBACK WindowKeys::ListProc(HWND wnd, UINT msg, WPARAM wParam, LPARAM lParam, UINT_PTR, DWORD_PTR data) {
  // The Menu key and Shift+F10 give a context menu at no point (-1); a
  // right click keeps the edit's own menu.
  if (msg == WM_CONTEXTMENU && lParam == -1) {
    reinterpret_cast<WindowKeys*>(data)->OpenMenu();
    return 0;
  }
  return ::DefSubclassProc(wnd, msg, wParam, lParam);
}

}  // namespace win32ui
