#include "ui/qt/notice_balloon.h"

#include <algorithm>

#include <QGridLayout>
#include <QGuiApplication>
#include <QLabel>
#include <QPainter>
#include <QScreen>

namespace qtui {
namespace {

constexpr int kGap = 6;
constexpr int kMaxTextWidth = 320;

}  // namespace

NoticeBalloon::NoticeBalloon()
    : QWidget(nullptr, Qt::ToolTip | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::WindowDoesNotAcceptFocus),
      icon_(new QLabel(this)),
      title_(new QLabel(this)),
      text_(new QLabel(this)) {
  setAttribute(Qt::WA_ShowWithoutActivating);
  setObjectName("NoticeBalloon");
  // Colours of a tool tip, as the system's own balloons use.
  QPalette pal = palette();
  pal.setColor(QPalette::Window, pal.color(QPalette::ToolTipBase));
  pal.setColor(QPalette::WindowText, pal.color(QPalette::ToolTipText));
  setPalette(pal);

  QFont bold = title_->font();
  bold.setBold(true);
  title_->setFont(bold);
  // The notice is the program's plain text; a "<" in it must not turn into markup.
  title_->setTextFormat(Qt::PlainText);
  text_->setTextFormat(Qt::PlainText);
  text_->setWordWrap(true);
  text_->setMaximumWidth(kMaxTextWidth);

  auto* grid = new QGridLayout(this);
  grid->setContentsMargins(10, 8, 12, 10);
  grid->setHorizontalSpacing(8);
  grid->addWidget(icon_, 0, 0, 2, 1, Qt::AlignTop);
  grid->addWidget(title_, 0, 1);
  grid->addWidget(text_, 1, 1);

  hideTimer_.setSingleShot(true);
  connect(&hideTimer_, &QTimer::timeout, this, &QWidget::hide);
}

QString NoticeBalloon::Title() const { return title_->text(); }
QString NoticeBalloon::Text() const { return text_->text(); }

void NoticeBalloon::ShowNotice(QWidget* anchor, const QIcon& icon, const QString& title, const QString& text,
                               int timeoutMs) {
  icon_->setPixmap(icon.isNull() ? QPixmap() : icon.pixmap(32, 32));
  icon_->setVisible(!icon.isNull());
  title_->setText(title);
  title_->setVisible(!title.isEmpty());
  text_->setText(text);
  adjustSize();
  PlaceBeside(anchor);
  show();
  raise();
  hideTimer_.start(timeoutMs);
}

void NoticeBalloon::PlaceBeside(QWidget* anchor) {
  QScreen* screen = anchor && anchor->screen() ? anchor->screen() : QGuiApplication::primaryScreen();
  const QRect avail = screen ? screen->availableGeometry() : QRect(0, 0, 1024, 768);
  const QSize size = frameGeometry().size();
  QRect at(QPoint(avail.right() + 1 - size.width() - kGap, avail.bottom() + 1 - size.height() - kGap), size);
  if (anchor && anchor->isVisible()) {
    // The first side of the window where the whole balloon fits on the
    // screen; the window may have been dragged partly off it.
    const QRect w = anchor->frameGeometry();
    const QPoint sides[] = {
        {w.right() + 1 + kGap, w.top()},
        {w.left() - kGap - size.width(), w.top()},
        {w.left(), w.bottom() + 1 + kGap},
        {w.left(), w.top() - kGap - size.height()},
    };
    at.moveTopLeft(sides[0]);
    for (const QPoint& p : sides) {
      if (avail.contains(QRect(p, size))) {
        at.moveTopLeft(p);
        break;
      }
    }
  }
  at.moveLeft(std::clamp(at.left(), avail.left(), std::max(avail.left(), avail.right() + 1 - size.width())));
  at.moveTop(std::clamp(at.top(), avail.top(), std::max(avail.top(), avail.bottom() + 1 - size.height())));
  move(at.topLeft());
}

void NoticeBalloon::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setPen(palette().color(QPalette::WindowText));
  p.setBrush(palette().color(QPalette::Window));
  p.drawRect(rect().adjusted(0, 0, -1, -1));
}

}  // namespace qtui
