#include "app/qt/lcd_field.h"

#include <QFontMetrics>
#include <QMouseEvent>
#include <QPainter>

namespace qtui {

LcdField::LcdField(app::TMaskEdit& model, QWidget* parent) : QWidget(parent), model_(model) {
  setFocusPolicy(Qt::StrongFocus);
  setAttribute(Qt::WA_OpaquePaintEvent);
  QFont f;
  f.setFamilies({"MS Sans Serif", "Microsoft Sans Serif", "Liberation Sans", "DejaVu Sans", "Arial"});
  f.setPixelSize(43);
  f.setBold(true);
  setFont(f);
}

int LcdField::CharLeft(int index) const {
  QFontMetrics fm(font());
  const QString s = QString::fromLatin1(model_.ShownText().c_str());
  return 1 + fm.horizontalAdvance(s.left(index));
}

int LcdField::BoundaryAt(int x) const {
  int best = 0;
  int bestDist = std::abs(x - CharLeft(0));
  for (int i = 1; i <= app::TMaskEdit::kLength; ++i) {
    int d = std::abs(x - CharLeft(i));
    if (d < bestDist) {
      best = i;
      bestDist = d;
    }
  }
  return best;
}

void LcdField::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), QColor(0, 128, 0));
  QFontMetrics fm(font());
  const QString s = QString::fromLatin1(model_.ShownText().c_str());
  const int baseline = (height() + fm.ascent() - fm.descent()) / 2;
  const int index = model_.CurrentIndex();
  if (hasFocus() && !model_.CaretAlone() && index < app::TMaskEdit::kLength) {
    QRect sel(CharLeft(index), 0, CharLeft(index + 1) - CharLeft(index), height());
    p.fillRect(sel, QColor(0, 0, 128));
  }
  p.setPen(QColor(255, 255, 0));
  p.drawText(1, baseline, s);
  if (hasFocus()) {
    int x = CharLeft(index);
    p.fillRect(QRect(x, 2, 2, height() - 4), QColor(255, 255, 0));
  }
}

void LcdField::mousePressEvent(QMouseEvent* event) {
  setFocus(Qt::MouseFocusReason);
  model_.SetCaret(BoundaryAt(static_cast<int>(event->position().x())));
  update();
  event->ignore();  // the window's drag handlers see the press too
}

}  // namespace qtui
