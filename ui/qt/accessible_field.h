// The frequency field as assistive technology sees it (AT-SPI on Linux,
// through Qt's bridge): editable text named "Frequency", whose text is the
// one the field shows, whose caret and selection are the model's, whose
// value is the frequency in hertz and whose description reads it out
// ("7 050 000 Hz", app/accessible_texts.h). Nothing here changes what the
// field shows or does; a set of the value goes the way a script's does.
#pragma once

#include <QAccessibleWidget>
#include <QString>

namespace qtui {

class LcdField;

class AccessibleField : public QAccessibleWidget, public QAccessibleTextInterface, public QAccessibleValueInterface {
 public:
  explicit AccessibleField(LcdField* field);

  // Tells assistive clients what changed in the field since they were told
  // last: its text (with its value and description), its caret, its
  // selection. Each field change calls it (LcdField::Changed); what did not
  // change is not told again.
  void Announce();

  void* interface_cast(QAccessible::InterfaceType t) override;
  QString text(QAccessible::Text t) const override;
  QAccessible::Role role() const override { return QAccessible::EditableText; }
  QAccessible::State state() const override;

  // QAccessibleTextInterface: one selection at most, the model's.
  void selection(int selectionIndex, int* startOffset, int* endOffset) const override;
  int selectionCount() const override;
  void addSelection(int startOffset, int endOffset) override;
  void removeSelection(int selectionIndex) override;
  void setSelection(int selectionIndex, int startOffset, int endOffset) override;
  int cursorPosition() const override;
  void setCursorPosition(int position) override;
  QString text(int startOffset, int endOffset) const override;
  int characterCount() const override;
  QRect characterRect(int offset) const override;
  int offsetAtPoint(const QPoint& point) const override;
  void scrollToSubstring(int, int) override {}
  QString attributes(int offset, int* startOffset, int* endOffset) const override;

  // Increase and decrease step the digit at the caret, as a notch of the
  // wheel does; setting the focus is Qt's.
  QStringList actionNames() const override;
  void doAction(const QString& action) override;

  // QAccessibleValueInterface: the frequency in hertz.
  QVariant currentValue() const override;
  void setCurrentValue(const QVariant& value) override;
  QVariant maximumValue() const override;
  QVariant minimumValue() const override;
  QVariant minimumStepSize() const override;

 private:
  LcdField* Field() const;
  QString Shown() const;

  // What the clients were told last.
  QString toldText_;
  int toldCaret_ = -1;
  int toldSelStart_ = -1;
  int toldSelLength_ = -1;
};

// The field's interface, if assistive technology is listening; nothing
// otherwise, so a window nobody reads makes none.
AccessibleField* ListenedField(LcdField* field);

}  // namespace qtui
