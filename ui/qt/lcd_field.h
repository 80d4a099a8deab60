// The frequency field drawn as LCD digits: yellow on the LCD green, bold.
// It draws the portable TMaskEdit and hands it the keys, clicks, focus
// changes and clipboard; every rule lives in the model.
#pragma once

#include <QBasicTimer>
#include <QFont>
#include <QRectF>
#include <QWidget>
#include <functional>

#include "app/mask_edit.h"

class QMenu;

namespace qtui {

class LcdField : public QWidget {
  Q_OBJECT
 public:
  // Runs one piece of input handling the way the program runs its event
  // handlers (errors to the standard error box).
  using Dispatcher = std::function<void(const std::function<void()>&)>;

  LcdField(app::TMaskEdit& model, Dispatcher dispatch, QWidget* parent);

  // The character boundary nearest to x (TMaskEdit::BoundaryAt).
  int BoundaryAt(qreal x) const;
  // Left edge of the character at index (index 10: the end of the text).
  qreal CharLeft(int index) const;
  // Where the marker of the index the wheel steps is drawn while the field
  // has not got the focus: under its character, or at the end for index 10.
  // Empty for no index.
  QRectF MarkerRect(int index) const;
  // The field's own edit menu: Cut, Copy, Paste, Select All.
  QMenu* CreateEditMenu();

  app::TMaskEdit& Model() const { return model_; }
  // Runs one piece of input the way the program runs its handlers, then
  // shows what it changed.
  void Run(const std::function<void()>& input);
  // The model's text, caret or selection changed: draw it again, and tell
  // assistive technology (ui/qt/accessible_field.h).
  void Changed();

 protected:
  void paintEvent(QPaintEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;
  void timerEvent(QTimerEvent* event) override;

 private:
  // Of the text, in the field's coordinates.
  qreal Baseline() const;
  void RestartBlink();

  app::TMaskEdit& model_;
  Dispatcher dispatch_;
  QFont lcdFont_;
  // Horizontal scale that gives the ten characters the width the original
  // bold 43 px face had.
  qreal scaleX_ = 1;
  QBasicTimer blink_;
  bool caretOn_ = false;
};

}  // namespace qtui
