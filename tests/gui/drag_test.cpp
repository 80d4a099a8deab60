#include <gtest/gtest.h>

#include <QComboBox>
#include <QLabel>
#include <QMenu>

#include "tests/gui/shown_window.h"
#include "ui/qt/lcd_field.h"

using testing_support::ShownWindow;

namespace {

struct Control {
  const char* name;
  QWidget* (*get)(qtui::MainWindow&);
};

QWidget* Field(qtui::MainWindow& w) { return w.Ed(); }
QWidget* Status(qtui::MainWindow& w) { return w.StatusLabel(); }
QWidget* Lamp(qtui::MainWindow& w) { return w.Image(app::TImageId::arrow2); }
QWidget* Background(qtui::MainWindow& w) { return w.Background(); }
QWidget* Hz(qtui::MainWindow& w) {
  for (QLabel* l : w.findChildren<QLabel*>())
    if (l->text() == "Hz") return l;
  return nullptr;
}
QWidget* PortList(qtui::MainWindow& w) { return w.Lcom(); }
QWidget* ClosePicture(qtui::MainWindow& w) { return w.Image(app::TImageId::Image1); }

const Control kDragging[] = {
    {"field", Field}, {"status label", Status}, {"Hz label", Hz}, {"lamp", Lamp}, {"background", Background},
};

TEST(Drag, LeftButtonOnEveryDraggingControlMovesTheWindowByThePointersMovement) {
  for (const Control& c : kDragging) {
    ShownWindow s;
    QWidget* control = c.get(*s.w);
    const QPoint origin = s.w->pos();
    const QPoint at = s.At(control, control == s.w->Background() ? QPoint(60, 20) : QPoint(3, 3));
    ASSERT_EQ(s.w->childAt(at), control) << c.name;

    QTest::mousePress(s.window(), Qt::LeftButton, Qt::NoModifier, at);
    // The pointer goes 40 right and 25 up on the screen; the window follows,
    // so under the pointer the window-local point stays where it was...
    QTest::mouseMove(s.window(), at + QPoint(40, -25));
    EXPECT_EQ(s.w->pos(), origin + QPoint(40, -25)) << c.name;
    // ...and a further 7 left, 9 down is measured on the screen, not from
    // where the window was when the button went down.
    QTest::mouseMove(s.window(), at + QPoint(-7, 9));
    EXPECT_EQ(s.w->pos(), origin + QPoint(33, -16)) << c.name;
    // Letting go where the pointer is: with the window under it, that is the
    // point first pressed.
    QTest::mouseRelease(s.window(), Qt::LeftButton, Qt::NoModifier, at);
    EXPECT_EQ(s.w->pos(), origin + QPoint(33, -16)) << c.name;
    EXPECT_TRUE(s.w->isVisible()) << c.name;
  }
}

TEST(Drag, TheWindowMayLeaveTheScreen) {
  ShownWindow s;
  const QPoint at = s.At(s.w->StatusLabel());
  const QPoint origin = s.w->pos();
  QTest::mousePress(s.window(), Qt::LeftButton, Qt::NoModifier, at);
  QPoint moved;
  for (int i = 0; i < 40; ++i) {
    moved += QPoint(-40, -30);
    QTest::mouseMove(s.window(), at + QPoint(-40, -30));
  }
  QTest::mouseRelease(s.window(), Qt::LeftButton, Qt::NoModifier, at);
  EXPECT_EQ(s.w->pos(), origin + moved);
  EXPECT_LT(s.w->x() + s.w->width(), 0);
  EXPECT_LT(s.w->y() + s.w->height(), 0);
}

TEST(Drag, OnlyTheLeftButtonAloneDrags) {
  struct Case {
    const char* name;
    Qt::MouseButton first;
    Qt::MouseButton second;  // NoButton: one button only
    Qt::KeyboardModifiers mods;
  };
  const Case cases[] = {
      {"Shift", Qt::LeftButton, Qt::NoButton, Qt::ShiftModifier},
      {"Ctrl", Qt::LeftButton, Qt::NoButton, Qt::ControlModifier},
      {"Alt", Qt::LeftButton, Qt::NoButton, Qt::AltModifier},
      {"middle button", Qt::MiddleButton, Qt::NoButton, Qt::NoModifier},
      {"right button", Qt::RightButton, Qt::NoButton, Qt::NoModifier},
      {"left and middle", Qt::LeftButton, Qt::MiddleButton, Qt::NoModifier},
      {"left and right", Qt::LeftButton, Qt::RightButton, Qt::NoModifier},
  };
  for (const Case& c : cases) {
    for (const Control& ctl : {kDragging[0], kDragging[1], kDragging[3]}) {
      ShownWindow s;
      const QPoint origin = s.w->pos();
      const QPoint at = s.At(ctl.get(*s.w));
      QTest::mousePress(s.window(), c.first, c.mods, at);
      if (c.second != Qt::NoButton) QTest::mousePress(s.window(), c.second, c.mods, at);
      QTest::mouseEvent(QTest::MouseMove, s.window(), Qt::NoButton, c.mods, at + QPoint(30, 20));
      EXPECT_EQ(s.w->pos(), origin) << c.name << " on the " << ctl.name;
      s.w->PopupMenu1()->hide();
    }
  }
}

TEST(Drag, PortListAndClosePictureDoNotDrag) {
  for (const Control& c : {Control{"port list", PortList}, Control{"close picture", ClosePicture}}) {
    ShownWindow s;
    QWidget* control = c.get(*s.w);
    const QPoint origin = s.w->pos();
    const QPoint at = s.At(control, QPoint(4, 4));
    ASSERT_TRUE(control->isAncestorOf(s.w->childAt(at)) || s.w->childAt(at) == control) << c.name;
    QTest::mousePress(s.window(), Qt::LeftButton, Qt::NoModifier, at);
    QTest::mouseMove(s.window(), at + QPoint(-25, 15));
    EXPECT_EQ(s.w->pos(), origin) << c.name;
    // Whatever popped up for the port list goes away with Escape.
    if (QWidget* popup = QApplication::activePopupWidget()) popup->close();
  }
}

}  // namespace
