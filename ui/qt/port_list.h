// The port list, lcom: an editable combo box built from its row of the
// layout, yellow on black, that behaves as the Windows combo box does where
// the program relies on it. What a pick or an edit does is TForm1's
// (lcomPick, lcomChange).
#pragma once

#include <QComboBox>
#include <QString>
#include <string>

#include "app/Unit1.h"
#include "app/layout.h"

namespace qtui {

class PortList : public QComboBox {
 public:
  // The list as the layout has it, its events going to form's handlers: a
  // pick from the drop-down (mouse or arrow keys, the same entry again
  // included) is lcomPick, every edit of the typed text lcomChange. Texts the
  // program sets raise nothing.
  PortList(const app::TControlLayout& control, app::TForm1& form, QWidget* parent);

  // The list's text, in Windows-1251.
  std::string Text() const;
  void SetText(const std::string& text);
  // From here on no event of the list reaches TForm1: the window is going,
  // and the list's editor reports its text once more when it loses the
  // focus while its widgets go, after the settings have gone.
  void Detach();

  // The drop-down opens on the port the list's text names, as the Windows
  // combo box marks the item that matches its text. An editable QComboBox
  // would mark the item last picked from it instead: COM1 after start-up,
  // which sets only the text.
  void showPopup() override;

 private:
  // The drop-down is the black list with yellow text; its marked item and its
  // scroll bar take the same two colours, the bar narrow beside names this
  // short. Given to the drop-down when it first opens, not at start-up.
  QString dropDownSheet_;
  QMetaObject::Connection picked_, edited_;
};

}  // namespace qtui
