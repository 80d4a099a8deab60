#include "ui/qt/accessible_field.h"

#include <QAccessible>
#include <QVariant>

#include "app/Unit1.h"
#include "app/accessible_texts.h"
#include "ui/qt/lcd_field.h"
#include "ui/qt/main_window.h"
#include "ui/qt/text_codec.h"

namespace qtui {

AccessibleField::AccessibleField(LcdField* field) : QAccessibleWidget(field, QAccessible::EditableText) {
  // What a client that starts listening now finds is what it was told.
  toldText_ = Shown();
  const app::TMaskEdit& m = field->Model();
  toldCaret_ = m.SelStart();
  toldSelStart_ = m.SelStart();
  toldSelLength_ = m.SelLength();
}

LcdField* AccessibleField::Field() const { return static_cast<LcdField*>(widget()); }

QString AccessibleField::Shown() const { return FromCp1251(Field()->Model().ShownText()); }

void* AccessibleField::interface_cast(QAccessible::InterfaceType t) {
  if (t == QAccessible::TextInterface) return static_cast<QAccessibleTextInterface*>(this);
  if (t == QAccessible::ValueInterface) return static_cast<QAccessibleValueInterface*>(this);
  return QAccessibleWidget::interface_cast(t);
}

QString AccessibleField::text(QAccessible::Text t) const {
  switch (t) {
    case QAccessible::Name:
      return FromCp1251(app::kFieldName);
    case QAccessible::Description:
      return FromCp1251(app::FieldDescription(Field()->Model().ShownText()));
    case QAccessible::Value:
      return Shown();
    default:
      return QAccessibleWidget::text(t);
  }
}

QAccessible::State AccessibleField::state() const {
  QAccessible::State s = QAccessibleWidget::state();
  s.editable = true;
  s.selectableText = true;
  return s;
}

void AccessibleField::Announce() {
  LcdField* field = Field();
  const app::TMaskEdit& m = field->Model();
  const QString shown = Shown();
  if (shown != toldText_) {
    // Only the characters that changed, as a text control reports an edit:
    // a wheel step or a typed digit is one character.
    qsizetype first = 0;
    while (first < shown.size() && first < toldText_.size() && shown[first] == toldText_[first]) ++first;
    qsizetype oldEnd = toldText_.size(), newEnd = shown.size();
    while (oldEnd > first && newEnd > first && shown[newEnd - 1] == toldText_[oldEnd - 1]) --oldEnd, --newEnd;
    QAccessibleTextUpdateEvent edit(field, static_cast<int>(first), toldText_.mid(first, oldEnd - first),
                                    shown.mid(first, newEnd - first));
    edit.setCursorPosition(m.SelStart());
    toldText_ = shown;
    QAccessible::updateAccessibility(&edit);
    QAccessibleValueChangeEvent value(field, currentValue());
    QAccessible::updateAccessibility(&value);
    QAccessibleEvent description(field, QAccessible::DescriptionChanged);
    QAccessible::updateAccessibility(&description);
  }
  if (m.SelStart() != toldCaret_) {
    toldCaret_ = m.SelStart();
    QAccessibleTextCursorEvent caret(field, toldCaret_);
    QAccessible::updateAccessibility(&caret);
  }
  if (m.SelStart() != toldSelStart_ || m.SelLength() != toldSelLength_) {
    toldSelStart_ = m.SelStart();
    toldSelLength_ = m.SelLength();
    QAccessibleTextSelectionEvent selection(field, toldSelStart_, toldSelStart_ + toldSelLength_);
    QAccessible::updateAccessibility(&selection);
  }
}

void AccessibleField::selection(int selectionIndex, int* startOffset, int* endOffset) const {
  const app::TMaskEdit& m = Field()->Model();
  if (selectionIndex != 0 || m.SelLength() == 0) {
    *startOffset = *endOffset = 0;
    return;
  }
  *startOffset = m.SelStart();
  *endOffset = m.SelStart() + m.SelLength();
}

int AccessibleField::selectionCount() const { return Field()->Model().SelLength() > 0 ? 1 : 0; }

// The field's selection is one digit, the one the wheel steps, or the whole
// text; a client moves it the way a click does, to one digit.
void AccessibleField::addSelection(int startOffset, int) { setCursorPosition(startOffset); }
void AccessibleField::removeSelection(int) {}
void AccessibleField::setSelection(int, int startOffset, int) { setCursorPosition(startOffset); }

int AccessibleField::cursorPosition() const { return Field()->Model().SelStart(); }

void AccessibleField::setCursorPosition(int position) {
  if (position < 0 || position > app::TMaskEdit::kLength) return;
  LcdField* field = Field();
  field->Run([field, position] { field->Model().MouseDown(position); });
}

QString AccessibleField::text(int startOffset, int endOffset) const {
  const QString s = Shown();
  if (endOffset < 0 || endOffset > s.size()) endOffset = static_cast<int>(s.size());
  if (startOffset < 0 || startOffset > endOffset) return {};
  return s.mid(startOffset, endOffset - startOffset);
}

int AccessibleField::characterCount() const { return static_cast<int>(Shown().size()); }

QRect AccessibleField::characterRect(int offset) const {
  LcdField* field = Field();
  if (offset < 0 || offset >= app::TMaskEdit::kLength) return {};
  const QRectF cell(QPointF(field->CharLeft(offset), 0), QPointF(field->CharLeft(offset + 1), field->height()));
  return QRect(field->mapToGlobal(cell.topLeft().toPoint()), cell.size().toSize());
}

int AccessibleField::offsetAtPoint(const QPoint& point) const {
  LcdField* field = Field();
  const QPoint at = field->mapFromGlobal(point);
  if (!field->rect().contains(at)) return -1;
  for (int i = 0; i < app::TMaskEdit::kLength; ++i) {
    if (at.x() < field->CharLeft(i + 1)) return i;
  }
  return app::TMaskEdit::kLength - 1;
}

QString AccessibleField::attributes(int offset, int* startOffset, int* endOffset) const {
  *startOffset = *endOffset = offset;
  return {};
}

QStringList AccessibleField::actionNames() const { return {setFocusAction(), increaseAction(), decreaseAction()}; }

void AccessibleField::doAction(const QString& action) {
  const int delta = action == increaseAction() ? 120 : action == decreaseAction() ? -120 : 0;
  auto* window = qobject_cast<MainWindow*>(Field()->window());
  if (delta == 0 || !window) {
    QAccessibleWidget::doAction(action);
    return;
  }
  app::TForm1& form = window->Form();
  form.Dispatch([&form, delta] { form.FormMouseWheel(delta); });
  Field()->Changed();
}

QVariant AccessibleField::currentValue() const {
  return QVariant::fromValue(static_cast<qlonglong>(app::FrequencyFromField(Field()->Model().ShownText())));
}

void AccessibleField::setCurrentValue(const QVariant& value) {
  // As a script's --set: the window's one way in for a frequency.
  bool number = false;
  const qlonglong hertz = value.toLongLong(&number);
  auto* window = qobject_cast<MainWindow*>(Field()->window());
  if (number && window) window->Form().SetFrequency(hertz);
}

QVariant AccessibleField::maximumValue() const {
  return QVariant::fromValue(static_cast<qlonglong>(app::kFrequencyMax));
}
QVariant AccessibleField::minimumValue() const { return QVariant::fromValue(0LL); }
QVariant AccessibleField::minimumStepSize() const { return QVariant::fromValue(1LL); }

AccessibleField* ListenedField(LcdField* field) {
  if (!field || !QAccessible::isActive()) return nullptr;
  return dynamic_cast<AccessibleField*>(QAccessible::queryAccessibleInterface(field));
}

}  // namespace qtui
