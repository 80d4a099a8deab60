// The window's controls as assistive technology reads them on Windows, through
// MSAA (which UI Automation and every Windows screen reader read as well): the
// frequency field answers WM_GETOBJECT with an IAccessible of its own (role
// text, name "Frequency", value the text it shows, description the frequency
// read out), and the window's client area with one whose parts are the
// painted controls (the status text, the labels, the lamps named for what they
// show, the close picture a push button) beside its two child windows. The
// texts are the core's (app/accessible_texts.h). Changes are raised with
// NotifyWinEvent, which costs nothing while no client listens.
//
// oleacc.dll and oleaut32.dll are loaded at the first request, not imported:
// a window nobody reads never has them, nor COM, in its process.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "app/Unit1.h"

// After our headers: it turns names they declare into macros.
#include <windows.h>

namespace win32ui {

class AccessibleObject;
class LcdField;
class MainWindow;

// What one accessible object speaks for: a window's client area (part 0) and
// its parts 1 to PartCount(), painted in it or windows of their own.
class TAccessibleParts {
 public:
  virtual ~TAccessibleParts() = default;
  virtual HWND Window() const = 0;
  virtual long PartCount() const { return 0; }
  // The window a part is, which speaks for itself; none for a painted part.
  virtual HWND PartWindow(long part) const {
    (void)part;
    return nullptr;
  }
  virtual long Role(long part) const = 0;
  virtual std::wstring Name(long part) const = 0;
  // Nothing: the part has no value.
  virtual std::optional<std::wstring> Value(long part) const {
    (void)part;
    return std::nullopt;
  }
  virtual std::wstring Description(long part) const {
    (void)part;
    return {};
  }
  virtual long State(long part) const = 0;
  // Where the part is on the screen.
  virtual RECT Location(long part) const = 0;
  // The part at a point of the screen; 0 for the client area itself.
  virtual long PartAt(POINT screen) const {
    (void)screen;
    return 0;
  }
  virtual std::wstring DefaultAction(long part) const {
    (void)part;
    return {};
  }
  virtual bool DoDefaultAction(long part) {
    (void)part;
    return false;
  }
  virtual bool SetValue(long part, const std::wstring& value) {
    (void)part;
    (void)value;
    return false;
  }
};

// WM_GETOBJECT's answer for a window whose client area speaks through parts
// of ours. The object is made at the first request and kept; when the window
// goes, a client that still holds it gets "disconnected" from then on.
class TAccessibleAnswer {
 public:
  // object: the object id it answers for, OBJID_CLIENT or OBJID_CARET.
  TAccessibleAnswer(TAccessibleParts& parts, long object) : parts_(parts), objectId_(object) {}
  ~TAccessibleAnswer();
  TAccessibleAnswer(const TAccessibleAnswer&) = delete;
  TAccessibleAnswer& operator=(const TAccessibleAnswer&) = delete;

  // The answer to WM_GETOBJECT; nothing for another object id, which
  // DefWindowProc answers.
  std::optional<LRESULT> Answer(WPARAM wParam, LPARAM lParam);

 private:
  TAccessibleParts& parts_;
  long objectId_;
  AccessibleObject* object_ = nullptr;
};

// The frequency field's object, and its caret's, and the events of their
// changes.
class FieldAccessibility {
 public:
  FieldAccessibility(const LcdField& field, app::TForm1& form);
  ~FieldAccessibility();
  FieldAccessibility(const FieldAccessibility&) = delete;
  FieldAccessibility& operator=(const FieldAccessibility&) = delete;

  std::optional<LRESULT> Answer(WPARAM wParam, LPARAM lParam);
  // The model's text or caret changed: raises the value's, the
  // description's and the caret's events for what differs from the last
  // time.
  void Changed();

 private:
  class Parts;
  class CaretParts;
  std::unique_ptr<Parts> parts_;
  std::unique_ptr<CaretParts> caretParts_;
  TAccessibleAnswer answer_;
  // The caret is the system's; its own object, which Windows would make
  // from the thread's caret and Wine makes none of, is ours.
  TAccessibleAnswer caretAnswer_;
  std::string toldText_;
  int toldCaret_ = -1;
};

// The window's object, and the name events of its status text and lamps.
// It answers WM_GETOBJECT through a subclass of the window.
class WindowAccessibility {
 public:
  explicit WindowAccessibility(MainWindow& window);
  ~WindowAccessibility();
  WindowAccessibility(const WindowAccessibility&) = delete;
  WindowAccessibility& operator=(const WindowAccessibility&) = delete;

  void StatusChanged();
  // A lamp's picture went up: its name event, when its name changed.
  void LampShown(app::TImageId lamp);

 private:
  static LRESULT CALLBACK WindowProc(HWND wnd, UINT msg, WPARAM wParam, LPARAM lParam, UINT_PTR id, DWORD_PTR data);

  class Parts;
  MainWindow& window_;
  std::unique_ptr<Parts> parts_;
  TAccessibleAnswer answer_;
  std::wstring toldLamps_[2];
};

}  // namespace win32ui
