#include "ui/qt/lcd_field.h"

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QFocusEvent>
#include <QFontMetricsF>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QTimerEvent>
#include <array>
#include <cmath>

#include "ui/qt/accessible_field.h"
#include "ui/qt/layout_qt.h"
#include "ui/qt/text_codec.h"

namespace qtui {
namespace {

using app::TEditKey;

const QColor kLcdGreen = ToQColor(app::LayoutOf(app::TControlId::ed).color);
const QColor kLcdYellow = ToQColor(app::LayoutOf(app::TControlId::ed).font->color);

const QColor kMarker = ToQColor(app::kFieldMarkerColor);
constexpr qreal kMarkerGap = app::kFieldMarkerGap;
constexpr qreal kMarkerHeight = app::kFieldMarkerHeight;
constexpr qreal kCaretWidth = app::kFieldCaretWidth;

// The original face, MS Sans Serif bold at 43 px, set "03.000.000" in about
// 198 px of the 200 px field; any face we get is scaled to that width.
constexpr qreal kTextLeft = 1;
constexpr qreal kTextWidth = 196;

struct TKeyMap {
  Qt::Key qt;
  TEditKey key;
};
constexpr TKeyMap kKeys[] = {
    {Qt::Key_Left, TEditKey::Left},     {Qt::Key_Right, TEditKey::Right},         {Qt::Key_Up, TEditKey::Up},
    {Qt::Key_Down, TEditKey::Down},     {Qt::Key_Home, TEditKey::Home},           {Qt::Key_End, TEditKey::End},
    {Qt::Key_Delete, TEditKey::Delete}, {Qt::Key_Backspace, TEditKey::Backspace}, {Qt::Key_Escape, TEditKey::Escape},
    {Qt::Key_Return, TEditKey::Enter},  {Qt::Key_Enter, TEditKey::Enter},
};

// Checked before the plain keys: Shift+Delete is cut, Shift+Insert paste.
struct TShortcutMap {
  QKeySequence::StandardKey qt;
  TEditKey key;
};
const TShortcutMap kShortcuts[] = {
    {QKeySequence::Copy, TEditKey::Copy},
    {QKeySequence::Cut, TEditKey::Cut},
    {QKeySequence::Paste, TEditKey::Paste},
    {QKeySequence::SelectAll, TEditKey::SelectAll},
};

// Focus that comes and goes with the whole window (another window was
// active, a menu was open) is no move between the window's controls.
bool WindowLevel(Qt::FocusReason reason) {
  return reason == Qt::ActiveWindowFocusReason || reason == Qt::PopupFocusReason || reason == Qt::MenuBarFocusReason;
}

}  // namespace

LcdField::LcdField(app::TMaskEdit& model, Dispatcher dispatch, QWidget* parent)
    : QWidget(parent), model_(model), dispatch_(std::move(dispatch)) {
  setFocusPolicy(Qt::StrongFocus);
  setAttribute(Qt::WA_OpaquePaintEvent);
  setAttribute(Qt::WA_InputMethodEnabled, false);
  setCursor(Qt::IBeamCursor);
  lcdFont_ = ToStretchedQFont(*app::LayoutOf(app::TControlId::ed).font);
  // A narrower face needs less squeezing, which keeps its strokes even.
  lcdFont_.setStretch(QFont::SemiCondensed);
  setFont(lcdFont_);
  const qreal natural = QFontMetricsF(lcdFont_).horizontalAdvance(QStringLiteral("00.000.000"));
  if (natural > 0) scaleX_ = kTextWidth / natural;

  model_.OnReadClipboard = [] { return ToCp1251(QApplication::clipboard()->text()); };
  model_.OnWriteClipboard = [](const std::string& text) { QApplication::clipboard()->setText(FromCp1251(text)); };
}

void LcdField::Run(const std::function<void()>& input) {
  if (dispatch_) {
    dispatch_(input);
  } else {
    input();
  }
  RestartBlink();
  Changed();
}

void LcdField::Changed() {
  update();
  if (AccessibleField* listened = ListenedField(this)) listened->Announce();
}

qreal LcdField::CharLeft(int index) const {
  const QString s = FromCp1251(model_.ShownText());
  return kTextLeft + scaleX_ * QFontMetricsF(lcdFont_).horizontalAdvance(s.left(index));
}

int LcdField::BoundaryAt(qreal x) const {
  std::array<double, app::TMaskEdit::kLength + 1> lefts{};
  for (int i = 0; i <= app::TMaskEdit::kLength; ++i) lefts[static_cast<size_t>(i)] = CharLeft(i);
  return app::TMaskEdit::BoundaryAt(lefts, x);
}

qreal LcdField::Baseline() const { return (height() + QFontMetricsF(lcdFont_).capHeight()) / 2; }

QRectF LcdField::MarkerRect(int index) const {
  if (index < 0 || index > app::TMaskEdit::kLength) return {};
  const qreal top = Baseline() + kMarkerGap;
  if (index == app::TMaskEdit::kLength) return QRectF(CharLeft(index), 2, kCaretWidth, height() - 4);
  return QRectF(QPointF(CharLeft(index) + 1, top), QPointF(CharLeft(index + 1) - 1, top + kMarkerHeight));
}

void LcdField::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), kLcdGreen);
  const QString s = FromCp1251(model_.ShownText());
  const qreal baseline = Baseline();
  p.setFont(lcdFont_);
  auto drawText = [&](const QColor& colour) {
    p.save();
    p.translate(kTextLeft, baseline);
    p.scale(scaleX_, 1);
    p.setPen(colour);
    p.drawText(QPointF(0, 0), s);
    p.restore();
  };
  drawText(kLcdYellow);

  // Like an edit control, the selection and the caret show only with the
  // focus. Without it the wheel still steps a digit: that one is underlined,
  // as a character LCD shows its cursor.
  if (!hasFocus()) {
    const QRectF marker = MarkerRect(model_.IndexAtCaret());
    if (!marker.isEmpty()) p.fillRect(marker, kMarker);
    return;
  }
  // The selection in the LCD's own colours, the digit green on a yellow cell.
  const int start = model_.SelStart();
  const bool selected = model_.SelLength() > 0;
  if (selected) {
    const QRectF sel(QPointF(CharLeft(start), 0), QPointF(CharLeft(start + model_.SelLength()), height()));
    p.fillRect(sel, ToQColor(app::kFieldSelectionColor));
    p.save();
    p.setClipRect(sel);
    drawText(ToQColor(app::kFieldSelectionTextColor));
    p.restore();
  }
  // The caret stands at the cell's left edge, so on a selected cell it takes
  // the other colour to stay visible.
  if (caretOn_) p.fillRect(QRectF(CharLeft(start), 2, kCaretWidth, height() - 4), selected ? kLcdGreen : kLcdYellow);
}

void LcdField::keyPressEvent(QKeyEvent* event) {
  const bool shift = event->modifiers() & Qt::ShiftModifier;
  for (const TShortcutMap& m : kShortcuts) {
    if (event->matches(m.qt)) {
      Run([this, m] { model_.KeyDown(m.key); });
      return;
    }
  }
  for (const TKeyMap& m : kKeys) {
    if (event->key() == m.qt) {
      Run([this, m, shift] { model_.KeyDown(m.key, shift); });
      return;
    }
  }
  const QString text = event->text();
  if (text.isEmpty() || (event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))) {
    event->ignore();
    return;
  }
  const std::string bytes = ToCp1251(text);
  Run([this, bytes] {
    for (char c : bytes) model_.KeyPress(c);
  });
}

void LcdField::mousePressEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton) {
    setFocus(Qt::MouseFocusReason);
    // Qt gives the focus only within an active window. On Windows the click
    // itself focuses the field, active window or not, and the field has its
    // caret from then on; so here too, or a window the window manager did not
    // activate (focus-stealing prevention, none running) would leave the
    // wheel with no digit to step after start-up.
    const bool caretWithoutFocus = !hasFocus() && !model_.HadFocus();
    const int boundary = BoundaryAt(event->position().x());
    Run([this, boundary, caretWithoutFocus] {
      if (caretWithoutFocus) model_.FocusEnter();
      model_.MouseDown(boundary);
    });
  }
  event->ignore();  // the window's drag handlers see the press too
}

void LcdField::focusInEvent(QFocusEvent* event) {
  if (!WindowLevel(event->reason()) || !model_.HadFocus()) Run([this] { model_.FocusEnter(); });
  RestartBlink();
  update();
}

void LcdField::focusOutEvent(QFocusEvent* event) {
  blink_.stop();
  caretOn_ = false;
  update();
  // Validation is for the focus moving to another control of this window;
  // an error box or another window taking it does not count.
  QWidget* next = QApplication::focusWidget();
  if (WindowLevel(event->reason()) || next == nullptr || next == this || !window()->isAncestorOf(next)) return;
  Run([this] { model_.FocusExit(); });
}

QMenu* LcdField::CreateEditMenu() {
  auto* menu = new QMenu(this);
  const bool selected = model_.SelLength() > 0;
  QAction* cut = menu->addAction(QStringLiteral("Cu&t"), this, [this] { Run([this] { model_.CutToClipboard(); }); });
  cut->setEnabled(selected);
  QAction* copy = menu->addAction(QStringLiteral("&Copy"), this, [this] { Run([this] { model_.CopyToClipboard(); }); });
  copy->setEnabled(selected);
  QAction* paste =
      menu->addAction(QStringLiteral("&Paste"), this, [this] { Run([this] { model_.PasteFromClipboard(); }); });
  paste->setEnabled(!QApplication::clipboard()->text().isEmpty());
  menu->addSeparator();
  menu->addAction(QStringLiteral("Select &All"), this, [this] { Run([this] { model_.SelectAll(); }); });
  return menu;
}

void LcdField::contextMenuEvent(QContextMenuEvent* event) {
  if (!hasFocus()) setFocus(Qt::MouseFocusReason);
  // Opened without a nested event loop, like the window's own menu, so a
  // tick or a port event is never held up behind an open menu.
  QMenu* menu = CreateEditMenu();
  menu->setAttribute(Qt::WA_DeleteOnClose);
  menu->popup(event->globalPos());
  event->accept();
}

void LcdField::RestartBlink() {
  caretOn_ = hasFocus();
  const int flash = QApplication::cursorFlashTime();
  if (caretOn_ && flash > 0) {
    blink_.start(flash / 2, this);
  } else {
    blink_.stop();
  }
}

void LcdField::timerEvent(QTimerEvent* event) {
  if (event->timerId() != blink_.timerId()) {
    QWidget::timerEvent(event);
    return;
  }
  caretOn_ = !caretOn_;
  update();
}

}  // namespace qtui
