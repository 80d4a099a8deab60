// The frequency field as a control of our own: it paints app::TMaskEdit in
// yellow on the LCD green and hands the model its keys, clicks, focus
// changes and clipboard; every rule lives in the model. The caret is the
// system's, so it stands where Windows reports it.
#pragma once

#include <functional>

#include "app/Unit1.h"
#include "ui/win32/accessible_win32.h"
#include "ui/win32/gdi_win32.h"
#include "ui/win32/input_win32.h"
#include "ui/win32/window_table_win32.h"

// After our headers: it turns names they declare into macros.
#include <windows.h>

namespace win32ui {

class LcdField {
 public:
  LcdField(app::TForm1& form, HWND parent, TInputHost host);
  ~LcdField();
  LcdField(const LcdField&) = delete;
  LcdField& operator=(const LcdField&) = delete;

  HWND Handle() const { return wnd_; }
  // What the last paint drew, before it went to the screen.
  const TBackBuffer& BackBuffer() const { return buffer_; }
  // Place and size from the layout at the monitor's scale; the font follows.
  void SetScale(double scale);
  // The model's text or selection changed: paint it again, move the caret,
  // tell assistive technology.
  void Changed();

  // The character boundary nearest to x in client pixels
  // (TMaskEdit::BoundaryAt).
  int BoundaryAt(int x) const;
  // Left edge of the character at index (10: the end of the text).
  int CharLeft(int index) const;
  // Where the caret stands in the client area, shown or not.
  RECT CaretRect() const;
  // The underline of the digit the wheel steps while the field has not got
  // the focus (app::kFieldMarkerColor); empty for no index.
  RECT MarkerRect(int index) const;

  // The field's own edit menu: its commands, as TrackPopupMenu returns them.
  enum TEditCommand : UINT { kCut = 1, kCopy, kPaste, kSelectAll };
  HMENU CreateEditMenu() const;
  void RunEditCommand(UINT command);

 private:
  template <typename T>
  friend LRESULT CALLBACK TableWindowProc(HWND wnd, UINT msg, WPARAM wParam, LPARAM lParam);
  void Attach(HWND wnd) { wnd_ = wnd; }
  bool Serving() const { return true; }
  static const MessageRow<LcdField> kMessages[];
  RECT CaretRectAt(int index) const;

  LRESULT OnPaint(WPARAM, LPARAM);
  LRESULT OnEraseBackground(WPARAM, LPARAM);
  LRESULT OnKeyDown(WPARAM, LPARAM);
  LRESULT OnChar(WPARAM, LPARAM);
  LRESULT OnLeftDown(WPARAM, LPARAM);
  LRESULT OnButtonDown(WPARAM, LPARAM);
  LRESULT OnLeftUp(WPARAM, LPARAM);
  LRESULT OnMouseMove(WPARAM, LPARAM);
  LRESULT OnWheel(WPARAM, LPARAM);
  LRESULT OnSetFocus(WPARAM, LPARAM);
  LRESULT OnKillFocus(WPARAM, LPARAM);
  LRESULT OnContextMenu(WPARAM, LPARAM);
  LRESULT OnGetDlgCode(WPARAM, LPARAM);
  LRESULT OnGetObject(WPARAM, LPARAM);

  // Runs one piece of input as the program runs its handlers (errors to the
  // standard error box), then shows what it changed.
  void Run(const std::function<void()>& input);
  void FitFont();
  void PlaceCaret();

  app::TForm1& form_;
  app::TMaskEdit& model_;
  HWND parent_;
  TInputHost host_;
  HWND wnd_ = nullptr;
  double scale_ = 1.0;
  HFONT font_ = nullptr;
  // Left edges of the ten characters and the end, for the font in use.
  int lefts_[app::TMaskEdit::kLength + 1] = {};
  int baseline_ = 0;
  bool focused_ = false;
  TBackBuffer buffer_;
  // What assistive technology reads of the field.
  FieldAccessibility accessible_{*this, form_};
};

}  // namespace win32ui
