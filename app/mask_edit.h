// The frequency field: ten cells "dd.ddd.ddd" edited like a masked edit.
// Portable model; the Qt widget only draws it and feeds it input.
#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace app {

class TMaskEdit {
 public:
  static constexpr int kLength = 10;

  TMaskEdit();

  // What the field shows: ten characters, every empty place as 0.
  const std::string& ShownText() const { return shown_; }
  // What the field gives the program: the shown text with every 0 a blank.
  std::string Text() const;
  // Fits t to the field; when the shown text changes, OnChange runs before
  // this returns.
  void SetText(std::string_view t);

  // The ten characters t fits to, without touching the field.
  static std::string Fit(std::string_view t);

  // Current index 0..10; with CaretAlone() nothing is highlighted.
  int CurrentIndex() const { return index_; }
  bool CaretAlone() const { return caretAlone_; }
  // Caret at index with nothing highlighted.
  void SetCaret(int index);
  // The index the field reports for its caret, negative when it has none.
  int IndexAtCaret() const;

  std::function<void()> OnChange;

 private:
  void Show(std::string shown);

  std::string shown_;
  int index_ = 0;
  bool caretAlone_ = false;
};

}  // namespace app
