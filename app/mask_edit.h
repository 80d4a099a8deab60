// The frequency field: ten cells "dd.ddd.ddd" edited like a masked edit.
// Portable model; each front end's field only draws it and feeds it input.
#pragma once

#include <functional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>

namespace app {

// The keys the field acts on. The platform layer maps its own key events
// (and its standard copy, cut, paste and select-all shortcuts) onto these;
// printable characters come in through KeyPress.
enum class TEditKey { Left, Right, Up, Down, Home, End, Delete, Backspace, Escape, Enter, Copy, Cut, Paste, SelectAll };

// Raised by a failed validation; the standard error box shows it.
class EDBEditError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

inline constexpr const char* kInvalidInputMessage = "Invalid input value.  Use escape key to abandon changes";

class TMaskEdit {
 public:
  static constexpr int kLength = 10;
  static constexpr bool IsSeparator(int index) { return index == 2 || index == 6; }

  TMaskEdit();

  // What the field shows: ten characters, every empty place as 0.
  const std::string& ShownText() const { return shown_; }
  // What the field gives the program: the shown text with every 0 a blank.
  std::string Text() const;
  // A program set: fits t to the field; when the shown text changes,
  // OnChange runs before this returns. Never validated.
  void SetText(std::string_view t);

  // The ten characters t fits to, without touching the field.
  static std::string Fit(std::string_view t);

  // The selection is SelLength() characters from SelStart(). Normally one
  // character, the current one, is highlighted; with CaretAlone() the caret
  // stands at the current index with nothing highlighted.
  int CurrentIndex() const { return selStart_; }
  int SelStart() const { return selStart_; }
  int SelLength() const { return selLength_; }
  bool CaretAlone() const { return selLength_ == 0; }
  // Puts the caret at index, with nothing highlighted.
  void SetCaret(int index);
  // Makes index current and highlights it; at 10, the end, the caret
  // stands alone.
  void Select(int index);
  // The index the field reports for its caret. The field has a caret from
  // the first time it takes the focus; before that the index is -1. Once it
  // has one it keeps reporting where the caret stands, also while another
  // control holds the focus, so the wheel keeps stepping the digit last
  // chosen.
  int IndexAtCaret() const { return hadFocus_ ? selStart_ : -1; }

  // Keyboard. KeyPress takes one typed character (Windows-1251); control
  // characters are ignored there, they arrive as keys. KeyDown is false for
  // keys the field leaves to the platform.
  void KeyPress(char c);
  bool KeyDown(TEditKey key, bool shift = false);

  // Mouse press at a character boundary 0..10 (BoundaryAt finds it).
  void MouseDown(int boundary);
  // The boundary 0..10 nearest to x, given the left edge of each (lefts[10]:
  // the end of the text), in the field's own units; of two equally near,
  // the left one. Each field measures its face; the choice is made here.
  static int BoundaryAt(std::span<const double, kLength + 1> lefts, double x);

  // Focus. FocusExit validates (see Validate) when the focus goes to another
  // control of the window; it may throw EDBEditError.
  void FocusEnter();
  void FocusExit();
  bool HadFocus() const { return hadFocus_; }

  // Clipboard commands (also reached through KeyDown).
  std::string SelectedText() const {
    return shown_.substr(static_cast<size_t>(selStart_), static_cast<size_t>(selLength_));
  }
  void CopyToClipboard();
  void CutToClipboard();
  void PasteFromClipboard();
  void SelectAll();
  // Writes text over the places from the current index on, by the paste rule.
  void Paste(std::string_view text);

  // True when the user has changed the field since the program last set it.
  bool Modified() const { return modified_; }

  std::function<void()> OnChange;
  // The system's default beep.
  std::function<void()> OnBeep;
  // A validation failed: the focus goes back to the field.
  std::function<void()> OnFocusBack;
  std::function<std::string()> OnReadClipboard;
  std::function<void(const std::string&)> OnWriteClipboard;

 private:
  // The field shows that text from now on; OnChange runs when it differs
  // from what the field showed. Callers set the selection first, so a
  // failing change handler leaves a whole state.
  void Show(std::string shown);
  // The same for a change the user made by keyboard or clipboard.
  void UserEdit(std::string shown);
  void Beep();
  // Every digit place of the selection shows 0.
  void EmptySelection(std::string& s) const;
  // The last group's places are required once the user has edited.
  void Validate(bool leaving);
  void ExtendSelection(TEditKey key);

  std::string shown_;
  int selStart_ = 0;
  int selLength_ = 0;
  bool hadFocus_ = false;
  // Escape goes back to escapeText_ once the user has changed the field
  // since the last focus-in or program set.
  std::string escapeText_;
  bool changedSinceMark_ = false;
  bool modified_ = false;
  // The focus left with a failed validation and is coming back: Escape must
  // still reach the text from before the typing.
  bool returningAfterError_ = false;
};

}  // namespace app
