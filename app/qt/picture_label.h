// A picture of the window that stays crisp on screens of more than 96 dpi.
// The label's own pixmap is the picture at its own size, the one the program
// knows and tests read back; what is drawn is the drawing made for the
// screen's scale, where there is one.
#pragma once

#include <QLabel>
#include <QPixmap>
#include <QString>
#include <vector>

namespace qtui {

class PictureLabel : public QLabel {
 public:
  using QLabel::QLabel;

  // Drawings of the picture at other scales, each with its device pixel
  // ratio set; none: the picture is drawn, scaled by Qt.
  void SetDrawings(std::vector<QPixmap> drawings);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  std::vector<QPixmap> drawings_;
};

// The embedded drawings of a picture ("pictures/close", "rcdata/2") at the
// scales it is drawn at, each with its device pixel ratio set.
std::vector<QPixmap> EmbeddedDrawings(const QString& name);

// The drawing for a screen of that device pixel ratio: the smallest one drawn
// for at least that ratio, or else the largest; none up to 1, where the
// picture itself is exact.
const QPixmap* DrawingFor(const std::vector<QPixmap>& drawings, qreal ratio);

}  // namespace qtui
