// A picture of the window that stays crisp on screens of more than 96 dpi.
// Its pixmap is the picture at its own size, the one the program knows and
// tests read back; what is drawn is the drawing made for the screen's scale,
// where there is one.
#pragma once

#include <QColor>
#include <QPixmap>
#include <QPoint>
#include <QRect>
#include <QString>
#include <QWidget>
#include <memory>
#include <vector>

namespace qtui {

// The drawings of one embedded picture ("pictures/close", "rcdata/2") for
// screens of more than 96 dpi. Which scales it is drawn at is read from the
// resources' names; a drawing is decoded when a screen of its scale first
// asks for it, so a window at 96 dpi decodes none (the background's two
// alone are 1.6 MB of pixels). Copies share what was decoded.
class Drawings {
 public:
  Drawings() = default;
  explicit Drawings(const QString& name);

  bool Empty() const { return !drawings_ || drawings_->empty(); }
  // The drawing for a screen of that device pixel ratio, with its ratio set:
  // the smallest one drawn for at least that ratio, or else the largest;
  // none up to 1, where the picture itself is exact, nor for one that
  // cannot be decoded.
  const QPixmap* For(qreal ratio) const;
  // How many have been decoded so far.
  int Decoded() const;

 private:
  struct TDrawing {
    double scale;
    QString path;
    bool tried = false;
    QPixmap pixmap;
  };
  std::shared_ptr<std::vector<TDrawing>> drawings_;
};

// A plain widget rather than a QLabel: a label asks its parent to lay it
// out again at each new pixmap, a round of the event loop at every tick.
class PictureLabel : public QWidget {
 public:
  using QWidget::QWidget;

  QPixmap pixmap() const { return picture_; }
  // Shows picture, sized to it, with its drawings at other scales (none: the
  // picture is drawn, scaled by Qt).
  // A shown picture is drawn at once, not at the event loop's next round.
  void Show(QPixmap picture, Drawings drawings);
  const Drawings& ShownDrawings() const { return drawings_; }

  // Lays the picture with its top left at `at` in the parent, the label
  // covering only what of it lies within `within`, now and for any picture
  // shown later. The background lies one pixel up and left of the window
  // and reaches past its right and bottom edges: the window shows it as it
  // lies, and the label, what a client of the window is told of, is the
  // window's own rectangle rather than a control hanging out of it.
  void Place(QPoint at, QRect within);
  // Where the picture's top left lies in the parent: the label's own place,
  // but for a picture cut by Place.
  QPoint PicturePos() const { return pos() + pictureAt_; }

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
  // Sized to the picture where it lies, cut to within_.
  void Fit(QPoint at);

  QPixmap picture_;
  Drawings drawings_;
  // The picture's top left in the label's own coordinates: 0, 0 but for a
  // picture cut on its left or top, where it is negative.
  QPoint pictureAt_;
  // Where the label may reach in its parent; empty: wherever its picture does.
  QRect within_;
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

}  // namespace qtui
