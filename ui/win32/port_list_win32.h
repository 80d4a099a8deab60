// The port list, lcom: the system's own drop-down combo box, built from its
// row of the layout, in yellow on black. It takes the combo box's native
// notifications: a pick from the drop-down is TForm1's lcomPick, an edit of
// the text lcomChange; a text the program sets notifies nothing.
#pragma once

#include <optional>
#include <string>

#include "app/Unit1.h"
#include "ui/win32/input_win32.h"

// After our headers: it turns names they declare into macros.
#include <windows.h>

namespace win32ui {

class PortList {
 public:
  // host: Tab from the list's edit, and the wheel over any of its parts.
  PortList(app::TForm1& form, HWND parent, TInputHost host);
  ~PortList();
  PortList(const PortList&) = delete;
  PortList& operator=(const PortList&) = delete;

  // The combo box, and its edit.
  HWND Handle() const { return wnd_; }
  HWND Edit() const { return edit_; }
  // The tooltip of the list's hint; none until the pointer first moved over it.
  HWND Hint() const { return tooltip_; }
  // The combo box or one of its parts (edit, drop-down).
  bool Owns(HWND part) const { return part != nullptr && (part == wnd_ || part == edit_ || part == list_); }

  // Place, size and font from the layout at the monitor's scale.
  void SetScale(double scale);

  // The list's text, in Windows-1251: while a pick's notifications run, the
  // item picked.
  std::string Text() const;
  void SetText(const std::string& text);

  // A notification (WM_COMMAND's code) of the combo box.
  void Notified(WORD code);
  // WM_CTLCOLOREDIT and WM_CTLCOLORLISTBOX of one of its parts: its brush,
  // the colours set into dc.
  LRESULT CtlColor(HDC dc) const;

 private:
  static LRESULT CALLBACK PartProc(HWND wnd, UINT msg, WPARAM wParam, LPARAM lParam, UINT_PTR id, DWORD_PTR data);
  // The edit's margins narrowed where its font's own leave too little room
  // for every port to show whole.
  void FitMargins();
  void Pick();
  // The hint "Select port", made when the pointer first moves over the
  // list, and that move handed to it.
  void ShowHintFrom(HWND part, UINT msg, WPARAM wParam, LPARAM lParam);
  HWND MakeHint() const;

  app::TForm1& form_;
  TInputHost host_;
  HWND wnd_ = nullptr;
  HWND edit_ = nullptr;
  HWND list_ = nullptr;
  HWND tooltip_ = nullptr;
  bool hintTried_ = false;
  HFONT font_ = nullptr;
  HBRUSH brush_ = nullptr;
  // The text of the item a pick chose, while its notification runs.
  std::optional<std::string> picked_;
};

}  // namespace win32ui
