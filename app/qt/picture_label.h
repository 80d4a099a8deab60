// A picture of the window that stays crisp on screens of more than 96 dpi.
// Its pixmap is the picture at its own size, the one the program knows and
// tests read back; what is drawn is the drawing made for the screen's scale,
// where there is one.
#pragma once

#include <QColor>
#include <QPixmap>
#include <QPoint>
#include <QString>
#include <QWidget>
#include <vector>

namespace qtui {

// A plain widget rather than a QLabel: a label asks its parent to lay it
// out again at each new pixmap, a round of the event loop at every tick.
class PictureLabel : public QWidget {
 public:
  using QWidget::QWidget;

  QPixmap pixmap() const { return picture_; }
  // Shows picture, sized to it, with its drawings at other scales, each with
  // its device pixel ratio set (none: the picture is drawn, scaled by Qt).
  // A shown picture is drawn at once, not at the event loop's next round.
  void Show(QPixmap picture, std::vector<QPixmap> drawings);

  // The picture is shown over backdrop, a picture under it that stays where
  // it is: the label is then opaque, and draws the two as one, composed once
  // for each picture it shows. A lamp that changes at every tick repaints
  // its own few pixels only, without blending and without asking the window
  // and the background under it to paint first.
  void SetBackdrop(const PictureLabel* backdrop);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void moveEvent(QMoveEvent* event) override;

 private:
  // The drawing or picture shown on a screen of that device pixel ratio.
  QPixmap Shown(qreal ratio) const;
  // Draws what is shown at that place, with the painter's clip as it is.
  void DrawShown(QPainter& p, QPointF at, qreal ratio) const;
  // Whether the backdrop and the picture composed once come out on the
  // screen's pixels exactly as drawn one over the other.
  bool ComposedIsExact(qreal ratio) const;
  const QPixmap& Composed(qreal ratio);
  // What shows where nothing is drawn.
  QColor WindowColour() const;

  QPixmap picture_;
  std::vector<QPixmap> drawings_;
  const PictureLabel* backdrop_ = nullptr;
  struct TComposed {
    qint64 picture;
    qint64 backdrop;
    qreal ratio;
    QPixmap pixmap;
  };
  // The lamps show three pictures; the bound keeps a caller that shows ever
  // new ones from growing it without end.
  static constexpr std::size_t kMaxComposed = 4;
  std::vector<TComposed> composed_;
};

// The embedded drawings of a picture ("pictures/close", "rcdata/2") at the
// scales it is drawn at, each with its device pixel ratio set.
std::vector<QPixmap> EmbeddedDrawings(const QString& name);

// The drawing for a screen of that device pixel ratio: the smallest one drawn
// for at least that ratio, or else the largest; none up to 1, where the
// picture itself is exact.
const QPixmap* DrawingFor(const std::vector<QPixmap>& drawings, qreal ratio);

}  // namespace qtui
