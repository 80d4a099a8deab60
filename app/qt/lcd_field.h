// The frequency field drawn as LCD digits: yellow on the LCD green, bold.
// It draws the portable TMaskEdit and hands it the keys and clicks.
#pragma once

#include <QWidget>

#include "app/mask_edit.h"

namespace qtui {

class LcdField : public QWidget {
  Q_OBJECT
 public:
  LcdField(app::TMaskEdit& model, QWidget* parent);

  // Index of the character boundary nearest to x.
  int BoundaryAt(int x) const;
  // Left edge of the character at index (index 10: the end of the text).
  int CharLeft(int index) const;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;

 private:
  app::TMaskEdit& model_;
};

}  // namespace qtui
