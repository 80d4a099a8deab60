#include "ui/qt/port_list.h"

#include <QAbstractItemView>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QPalette>

#include "ui/qt/layout_qt.h"
#include "ui/qt/text_codec.h"

namespace qtui {

PortList::PortList(const app::TControlLayout& control, app::TForm1& form, QWidget* parent) : QComboBox(parent) {
  // The font first: the editor made by setEditable lays out its text in the
  // font it finds, and a font loaded only to be replaced costs as much as one kept.
  setFont(ToQFont(*control.font));
  setEditable(true);
  for (const char* item : app::kLcomItems) addItem(FromCp1251(item));
  setEditText(FromCp1251(control.text));
  setGeometry(control.left, control.top, control.width, control.height);
  setToolTip(FromCp1251(app::kLcomHint));
  // Black with yellow text, by palette: a style sheet here would cost the
  // first frame a style of its own for the list and its editor.
  QPalette colours = palette();
  for (QPalette::ColorRole role : {QPalette::Base, QPalette::Window, QPalette::Button})
    colours.setColor(role, ToQColor(control.color));
  for (QPalette::ColorRole role : {QPalette::Text, QPalette::WindowText, QPalette::ButtonText})
    colours.setColor(role, ToQColor(control.font->color));
  setPalette(colours);
  const QString background = ToCssColor(control.color), text = ToCssColor(control.font->color);
  dropDownSheet_ = QStringLiteral(
                       "QAbstractItemView { background: %1; color: %2; }"
                       "QAbstractItemView { selection-background-color: %2; selection-color: %1; }"
                       "QScrollBar:vertical { background: %1; width: 7px; margin: 0; }"
                       "QScrollBar::handle:vertical { background: %2; min-height: 12px; }"
                       "QScrollBar::add-line:vertical, QScrollBar::sub-line:vertical { height: 0; border: none; }"
                       "QScrollBar::add-page:vertical, QScrollBar::sub-page:vertical { background: none; }")
                       .arg(background, text);

  // The events as the Windows combo box raises them.
  setInsertPolicy(QComboBox::NoInsert);
  picked_ = connect(this, QOverload<int>::of(&QComboBox::activated), this, [&form](int) { form.lcomPick(); });
  edited_ = connect(lineEdit(), &QLineEdit::textEdited, this,
                    [&form](const QString&) { form.Dispatch([&form] { form.lcomChange(); }); });
}

void PortList::Detach() {
  disconnect(picked_);
  disconnect(edited_);
}

std::string PortList::Text() const { return ToCp1251(currentText()); }

void PortList::SetText(const std::string& text) {
  QSignalBlocker block(this);
  setEditText(FromCp1251(text));
}

void PortList::showPopup() {
  if (!dropDownSheet_.isEmpty()) {
    view()->setStyleSheet(dropDownSheet_);
    dropDownSheet_.clear();
  }
  QComboBox::showPopup();
  QItemSelectionModel* marks = view()->selectionModel();
  // Whole and in any case, as the Windows list finds an item by its text.
  const int named = findText(currentText(), Qt::MatchFixedString);
  if (named < 0) {
    marks->clear();
    return;
  }
  const QModelIndex item = model()->index(named, modelColumn(), rootModelIndex());
  marks->setCurrentIndex(item, QItemSelectionModel::ClearAndSelect);
  view()->scrollTo(item, QAbstractItemView::EnsureVisible);
}

}  // namespace qtui
