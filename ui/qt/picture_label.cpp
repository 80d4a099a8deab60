#include "ui/qt/picture_label.h"

#include <QPaintEvent>
#include <QPainter>
#include <QResource>
#include <algorithm>
#include <array>
#include <cmath>
#include <iterator>
#include <span>

#include "app/layout.h"

namespace qtui {

void PictureLabel::Show(QPixmap picture, Drawings drawings) {
  picture_ = std::move(picture);
  drawings_ = std::move(drawings);
  Fit(PicturePos());
  repaint();
}

void PictureLabel::Place(QPoint at, QRect within) {
  within_ = within;
  Fit(at);
}

void PictureLabel::Fit(QPoint at) {
  QRect place(at, picture_.size());
  if (!within_.isNull()) place &= within_;
  // Nothing of it within: an empty label where the picture lies.
  if (place.isEmpty()) place = QRect(at, QSize());
  pictureAt_ = at - place.topLeft();
  if (geometry() != place) setGeometry(place);
}

void PictureLabel::SetBackdrop(const PictureLabel* backdrop) {
  backdrop_ = backdrop;
  composed_.clear();
  setAttribute(Qt::WA_TranslucentBackground, backdrop == nullptr);
  setAttribute(Qt::WA_OpaquePaintEvent, backdrop != nullptr);
  update();
}

QPixmap PictureLabel::Shown(qreal ratio) const {
  const QPixmap* drawing = drawings_.For(ratio);
  return drawing != nullptr ? *drawing : picture_;
}

void PictureLabel::DrawShown(QPainter& p, QPointF at, qreal ratio) const {
  const QPixmap shown = Shown(ratio);
  // Copied pixel for pixel where it was made for the screen's scale; only
  // between or beyond the drawn scales is it resampled.
  p.setRenderHint(QPainter::SmoothPixmapTransform, !qFuzzyCompare(shown.devicePixelRatio(), ratio));
  p.drawPixmap(at, shown);
}

QColor PictureLabel::WindowColour() const {
  return parentWidget() != nullptr ? parentWidget()->palette().color(QPalette::Window) : QColor(Qt::black);
}

const QPixmap& PictureLabel::Composed(qreal ratio) {
  const qint64 picture = Shown(ratio).cacheKey();
  const qint64 under = backdrop_->Shown(ratio).cacheKey();
  const QSize device(static_cast<int>(std::ceil(width() * ratio)), static_cast<int>(std::ceil(height() * ratio)));
  for (const TComposed& c : composed_) {
    if (c.picture == picture && c.backdrop == under && qFuzzyCompare(c.ratio, ratio) && c.pixmap.size() == device) {
      return c.pixmap;
    }
  }
  QPixmap pixmap(device);
  pixmap.setDevicePixelRatio(ratio);
  // Where the backdrop does not reach, the window's colour shows, as it
  // would through the picture's transparent pixels.
  pixmap.fill(WindowColour());
  {
    QPainter p(&pixmap);
    backdrop_->DrawShown(p, QPointF(backdrop_->PicturePos() - pos()), ratio);
    DrawShown(p, QPointF(pictureAt_), ratio);
  }
  if (composed_.size() >= kMaxComposed) composed_.erase(composed_.begin());
  composed_.push_back({picture, under, ratio, std::move(pixmap)});
  return composed_.back().pixmap;
}

bool PictureLabel::ComposedIsExact(qreal ratio) const {
  auto whole = [ratio](int v) {
    const qreal device = v * ratio;
    return qFuzzyCompare(device + 1, std::round(device) + 1);
  };
  // The composed picture lands on the screen's pixels as the two would one
  // over the other when one of them is placed on whole pixels of it: then
  // the other's half pixel is rounded the same way either way.
  const QPoint at = PicturePos();
  const QPoint relative = backdrop_->PicturePos() - at;
  const bool placed = (whole(at.x()) || whole(relative.x())) && (whole(at.y()) || whole(relative.y()));
  // A resampled drawing comes out otherwise at another place within a pixel.
  auto exact = [ratio](const QPixmap& shown) { return qFuzzyCompare(shown.devicePixelRatio(), ratio); };
  return placed && exact(Shown(ratio)) && exact(backdrop_->Shown(ratio));
}

void PictureLabel::paintEvent(QPaintEvent* event) {
  const qreal ratio = devicePixelRatioF();
  QPainter p(this);
  if (backdrop_ != nullptr && ComposedIsExact(ratio)) {
    p.drawPixmap(QPointF(0, 0), Composed(ratio));
    return;
  }
  if (backdrop_ != nullptr) {
    // On a screen whose scale puts both at a fraction of a pixel, the two
    // are drawn as the window would draw them, one after the other.
    p.fillRect(rect(), WindowColour());
    backdrop_->DrawShown(p, QPointF(backdrop_->PicturePos() - pos()), ratio);
    DrawShown(p, QPointF(pictureAt_), ratio);
    return;
  }
  // One rectangle of the exposed region at a time. The window's outline and
  // the opaque field cut that region into many rectangles; drawn through
  // such a clip in one go, a picture as tall as the background is split by
  // Qt's raster engine over a pool of four threads that then stay for 30 s.
  // Clipped to one rectangle it takes the single-threaded path, and the
  // pixels are the same.
  for (const QRect& r : event->region()) {
    p.setClipRect(r);
    DrawShown(p, QPointF(pictureAt_), ratio);
  }
}

void PictureLabel::moveEvent(QMoveEvent* event) {
  QWidget::moveEvent(event);
  // The part of the backdrop under it is another one now.
  composed_.clear();
}

Drawings::Drawings(const QString& name) : drawings_(std::make_shared<std::vector<TDrawing>>()) {
  for (const app::TPictureScale& s : app::kPictureScales) {
    QString path = QStringLiteral(":/") + name + QLatin1String(s.suffix) + QStringLiteral(".png");
    if (QResource(path).isValid()) drawings_->push_back({s.scale, std::move(path), false, QPixmap()});
  }
}

const QPixmap* Drawings::For(qreal ratio) const {
  if (Empty()) return nullptr;
  // Asked at every paint of a lamp: no allocation for a list this short.
  std::array<double, std::size(app::kPictureScales)> drawn{};
  std::size_t n = 0;
  for (const TDrawing& d : *drawings_) drawn[n++] = d.scale;
  const int i = app::DrawingFor(ratio, std::span<const double>(drawn.data(), n));
  if (i < 0) return nullptr;
  TDrawing& d = (*drawings_)[static_cast<size_t>(i)];
  if (!d.tried) {
    d.tried = true;
    d.pixmap = QPixmap(d.path);
    d.pixmap.setDevicePixelRatio(d.scale);
  }
  return d.pixmap.isNull() ? nullptr : &d.pixmap;
}

int Drawings::Decoded() const {
  int n = 0;
  if (drawings_)
    for (const TDrawing& d : *drawings_) n += d.tried;
  return n;
}

}  // namespace qtui
