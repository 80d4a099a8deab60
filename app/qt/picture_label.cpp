#include "app/qt/picture_label.h"

#include <QPaintEvent>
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
  const QPixmap shown = drawing != nullptr ? *drawing : pixmap();
  QPainter p(this);
  // Copied pixel for pixel where it was made for the screen's scale; only
  // between or beyond the drawn scales is it resampled.
  if (!qFuzzyCompare(shown.devicePixelRatio(), ratio)) p.setRenderHint(QPainter::SmoothPixmapTransform);
  // One rectangle of the exposed region at a time. The window's outline and
  // the opaque field cut that region into many rectangles; drawn through
  // such a clip in one go, a picture as tall as the background is split by
  // Qt's raster engine over a pool of four threads that then stay for 30 s.
  // Clipped to one rectangle it takes the single-threaded path, and the
  // pixels are the same.
  for (const QRect& r : event->region()) {
    p.setClipRect(r);
    p.drawPixmap(QPointF(0, 0), shown);
  }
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
  std::vector<double> drawn;
  for (const QPixmap& d : drawings) drawn.push_back(d.devicePixelRatio());
  const int i = app::DrawingFor(ratio, drawn);
  return i >= 0 ? &drawings[static_cast<size_t>(i)] : nullptr;
}

}  // namespace qtui
