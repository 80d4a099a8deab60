// Mouse input as Windows reports it, in the terms TForm1's handlers take, and
// the keyboard and wheel input a child control hands to its window.
#pragma once

#include <functional>

#include "app/Unit1.h"

// After our headers: it turns names they declare into macros.
#include <windows.h>

namespace win32ui {

// What the field and the port list need of the window they lie on.
struct TInputHost {
  // Tab and Shift+Tab: the focus to the next or previous control.
  std::function<void(HWND from, bool back)> tab;
  // Every wheel message over the control goes to the window's
  // FormMouseWheel, and never to the control itself.
  std::function<void(WPARAM, LPARAM)> wheel;
};

// The buttons a mouse message's wParam names and the keys held with it.
inline app::TShiftState ShiftOf(WPARAM keys) {
  app::TShiftState s = 0;
  if (keys & MK_LBUTTON) s |= app::ssLeft;
  if (keys & MK_RBUTTON) s |= app::ssRight;
  if (keys & MK_MBUTTON) s |= app::ssMiddle;
  if (keys & MK_SHIFT) s |= app::ssShift;
  if (keys & MK_CONTROL) s |= app::ssCtrl;
  // wParam has no bit for Alt.
  if (::GetKeyState(VK_MENU) < 0) s |= app::ssAlt;
  return s;
}

// A mouse message's point: signed, since a captured pointer can be left of
// or above the window.
inline POINT PointOf(LPARAM lParam) {
  return {static_cast<short>(LOWORD(static_cast<DWORD_PTR>(lParam))),
          static_cast<short>(HIWORD(static_cast<DWORD_PTR>(lParam)))};
}

}  // namespace win32ui
