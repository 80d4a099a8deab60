// The one shape of the procedures of our own window classes: the object that
// serves a window arrives with WM_NCCREATE and is kept in GWLP_USERDATA, as
// the serial layer's hidden window keeps its own; each message it handles has
// a row in its table, and every other message goes to DefWindowProcW.
#pragma once

#include <windows.h>

namespace win32ui {

template <typename T>
struct MessageRow {
  UINT msg;
  LRESULT (T::*handler)(WPARAM, LPARAM);
};

// T has a table `static const MessageRow<T> kMessages[]`, `void Attach(HWND)`
// for the handle at WM_NCCREATE, and `bool Serving() const`: whether its
// handlers may run yet.
template <typename T>
LRESULT CALLBACK TableWindowProc(HWND wnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_NCCREATE) {
    auto* self = static_cast<T*>(reinterpret_cast<CREATESTRUCTW*>(lParam)->lpCreateParams);
    self->Attach(wnd);
    ::SetWindowLongPtrW(wnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
  }
  auto* self = reinterpret_cast<T*>(::GetWindowLongPtrW(wnd, GWLP_USERDATA));
  if (self && self->Serving()) {
    for (const MessageRow<T>& row : T::kMessages) {
      if (row.msg != msg) continue;
      // The handlers run the program's code through Dispatch; this is the
      // last guard that no C++ error unwinds through user32's frames.
      try {
        return (self->*row.handler)(wParam, lParam);
      } catch (...) {
        return 0;
      }
    }
  }
  return ::DefWindowProcW(wnd, msg, wParam, lParam);
}

}  // namespace win32ui
