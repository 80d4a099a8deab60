#include "app/qt/picture_label.h"

#include <QPainter>

#include "app/layout.h"

namespace qtui {

void PictureLabel::SetDrawings(std::vector<QPixmap> drawings) {
  drawings_ = std::move(drawings);
  update();
}

void PictureLabel::paintEvent(QPaintEvent* event) {
  const qreal ratio = devicePixelRatioF();
  const QPixmap* drawing = DrawingFor(drawings_, ratio);
  if (drawing == nullptr) {
    QLabel::paintEvent(event);
    return;
  }
  QPainter p(this);
  // At its own ratio a drawing is copied pixel for pixel; only a screen
  // between or beyond the drawn scales needs it resampled.
  if (!qFuzzyCompare(drawing->devicePixelRatio(), ratio)) p.setRenderHint(QPainter::SmoothPixmapTransform);
  p.drawPixmap(QPointF(0, 0), *drawing);
}

std::vector<QPixmap> EmbeddedDrawings(const QString& name) {
  std::vector<QPixmap> drawings;
  for (const app::TPictureScale& s : app::kPictureScales) {
    QPixmap p(QStringLiteral(":/") + name + QLatin1String(s.suffix) + QStringLiteral(".png"));
    if (p.isNull()) continue;
    p.setDevicePixelRatio(s.scale);
    drawings.push_back(p);
  }
  return drawings;
}

const QPixmap* DrawingFor(const std::vector<QPixmap>& drawings, qreal ratio) {
  if (ratio <= 1) return nullptr;
  const QPixmap* smallestEnough = nullptr;
  const QPixmap* largest = nullptr;
  for (const QPixmap& d : drawings) {
    // A screen set to 1.5 may report 1.4999...
    if (d.devicePixelRatio() >= ratio - 0.001 &&
        (smallestEnough == nullptr || d.devicePixelRatio() < smallestEnough->devicePixelRatio()))
      smallestEnough = &d;
    if (largest == nullptr || d.devicePixelRatio() > largest->devicePixelRatio()) largest = &d;
  }
  return smallestEnough != nullptr ? smallestEnough : largest;
}

}  // namespace qtui
