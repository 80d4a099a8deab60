#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QFile>
#include <QImage>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QTemporaryDir>
#include <QTest>
#include <QWheelEvent>
#include <cmath>
#include <string>
#include <vector>

#include "ui/qt/lcd_field.h"
#include "ui/qt/main_window.h"

namespace {

// The window as the user first sees it: shown, active, start-up's queued
// click handled.
struct Shown {
  QTemporaryDir dir;
  qtui::MainWindow w{dir.path().toStdString() + "/", app::ErrorBoxMode::recorded};

  Shown() {
    w.show();
    w.activateWindow();
    EXPECT_TRUE(QTest::qWaitForWindowActive(&w));
    QApplication::processEvents();
  }
  app::TMaskEdit& ed() { return w.Form().ed; }
  std::string Settings() const {
    QFile f(dir.filePath("settings.ini"));
    EXPECT_TRUE(f.open(QIODevice::ReadOnly));
    return f.readAll().toStdString();
  }
  bool Stored(const std::string& f) const { return Settings().find("\r\nF=" + f + "\r\n") != std::string::npos; }
};

void Wheel(QWidget* target, int delta) {
  const QPointF at(target->width() / 2.0, target->height() / 2.0);
  QWheelEvent e(at, target->mapToGlobal(at), QPoint(), QPoint(0, delta), Qt::NoButton, Qt::NoModifier,
                Qt::NoScrollPhase, false);
  QApplication::sendEvent(target, &e);
}

TEST(Field, StartupClickGivesTheFieldTheFocusAndIndexZero) {
  Shown s;
  EXPECT_TRUE(s.w.Ed()->hasFocus());
  EXPECT_EQ(s.ed().CurrentIndex(), 0);
  EXPECT_EQ(s.ed().SelLength(), 1);
  EXPECT_EQ(s.ed().IndexAtCaret(), 0);
}

// Where the window manager refuses to activate a new window (focus-stealing
// prevention, no window manager at all), Qt gives no widget the focus; the
// start-up click must still give the field its caret at index 0, as the
// click itself does on Windows, or the wheel steps nothing.
TEST(Field, APressGivesTheCaretAlsoWhenTheWindowIsNotActive) {
  app::TMaskEdit model;
  model.SetText("3000000");
  QWidget inactive;  // never shown, so never active
  qtui::LcdField field(model, nullptr, &inactive);
  field.setGeometry(0, 0, 200, 47);
  ASSERT_EQ(model.IndexAtCaret(), -1);
  QMouseEvent press(QEvent::MouseButtonPress, QPointF(0, 0), field.mapToGlobal(QPointF(0, 0)), Qt::LeftButton,
                    Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(&field, &press);
  EXPECT_FALSE(field.hasFocus());
  EXPECT_EQ(model.IndexAtCaret(), 0);
  EXPECT_EQ(model.SelLength(), 1);
}

TEST(Field, WheelAnywhereOverTheWindowStepsTheDigitAndSaves) {
  Shown s;
  QComboBox* lcom = s.w.Lcom();
  const int item = lcom->currentIndex();
  const QString port = lcom->currentText();
  Wheel(s.w.Ed(), 120);
  EXPECT_EQ(s.ed().ShownText(), "13.000.000");
  EXPECT_TRUE(s.Stored("13.   .   ")) << s.Settings();
  EXPECT_EQ(s.w.Form().Frequency(), 13000000u);
  Wheel(lcom, 120);
  Wheel(lcom->lineEdit(), 120);
  Wheel(s.w.Background(), 120);
  Wheel(s.w.StatusLabel(), -120);
  EXPECT_EQ(s.ed().ShownText(), "33.000.000");
  EXPECT_EQ(s.w.Form().Frequency(), 33000000u);
  EXPECT_EQ(lcom->currentIndex(), item);
  EXPECT_EQ(lcom->currentText(), port);
  EXPECT_TRUE(s.ed().CaretAlone());
}

TEST(Field, HighResolutionWheelCountsNotches) {
  Shown s;
  s.ed().Select(9);
  for (int i = 0; i < 3; ++i) Wheel(s.w.Background(), 30);
  EXPECT_EQ(s.ed().ShownText(), "03.000.000");
  Wheel(s.w.Background(), 30);
  EXPECT_EQ(s.ed().ShownText(), "03.000.001");
  for (int i = 0; i < 3; ++i) Wheel(s.w.Background(), 50);  // 150: one notch, 30 towards the next
  EXPECT_EQ(s.ed().ShownText(), "03.000.002");
  for (int i = 0; i < 3; ++i) Wheel(s.w.Background(), 30);
  EXPECT_EQ(s.ed().ShownText(), "03.000.003");
  Wheel(s.w.Background(), 480);  // a coarse event is one message whatever its size
  EXPECT_EQ(s.ed().ShownText(), "03.000.004");
}

TEST(Field, KeysTypeEscapeAndValidate) {
  Shown s;
  QTest::keyClick(s.w.Ed(), Qt::Key_9);
  EXPECT_EQ(s.ed().ShownText(), "93.000.000");
  EXPECT_TRUE(s.Stored("93.   .   ")) << s.Settings();
  EXPECT_EQ(s.w.Form().Frequency(), 93000000u);
  QTest::keyClick(s.w.Ed(), Qt::Key_Escape);
  EXPECT_EQ(s.ed().ShownText(), "03.000.000");
  EXPECT_TRUE(s.Stored(" 3.   .   "));

  QTest::keyClick(s.w.Ed(), Qt::Key_End);
  QTest::keyClick(s.w.Ed(), Qt::Key_Left);
  QTest::keyClick(s.w.Ed(), Qt::Key_5);
  EXPECT_EQ(s.ed().ShownText(), "03.000.005");
  QTest::keyClick(s.w.Ed(), Qt::Key_Tab);
  // The box opens from the loop, after the focus change has been handled.
  QApplication::processEvents();
  ASSERT_EQ(s.w.ErrorBoxes().size(), 1);
  EXPECT_EQ(s.w.ErrorBoxes()[0], "Invalid input value.  Use escape key to abandon changes.");
  EXPECT_TRUE(s.w.Ed()->hasFocus());
  EXPECT_EQ(s.ed().CurrentIndex(), 7);
  QTest::keyClick(s.w.Ed(), Qt::Key_Escape);
  EXPECT_EQ(s.ed().ShownText(), "03.000.000");
  QTest::keyClick(s.w.Ed(), Qt::Key_Tab);  // nothing typed since: the focus moves on
  EXPECT_TRUE(s.w.Lcom()->hasFocus());
  EXPECT_EQ(s.w.ErrorBoxes().size(), 1);
}

TEST(Field, WheelKeepsSteppingTheLastDigitWhileThePortListHasTheFocus) {
  Shown s;
  s.ed().Select(4);
  s.w.Lcom()->setFocus(Qt::MouseFocusReason);
  Wheel(s.w.Lcom(), 120);
  EXPECT_EQ(s.ed().ShownText(), "03.010.000");
}

TEST(Field, TenCharactersFitAndAClickPicksTheNearestBoundary) {
  Shown s;
  qtui::LcdField* ed = s.w.Ed();
  EXPECT_LE(ed->CharLeft(10), 200);
  EXPECT_GE(ed->CharLeft(10), 180);
  for (int i = 0; i < 10; ++i) EXPECT_LT(ed->CharLeft(i), ed->CharLeft(i + 1));
  QTest::mouseClick(ed, Qt::LeftButton, Qt::NoModifier, QPoint(static_cast<int>(ed->CharLeft(4) + 3), 20));
  EXPECT_EQ(s.ed().CurrentIndex(), 4);
  QTest::mouseClick(ed, Qt::LeftButton, Qt::NoModifier, QPoint(199, 20));
  EXPECT_EQ(s.ed().CurrentIndex(), 10);
  EXPECT_TRUE(s.ed().CaretAlone());

  // The last digit is drawn whole inside the field (caret and highlight at the left).
  s.ed().Select(0);
  const QImage img = ed->grab().toImage();
  int rightmostYellow = -1;
  for (int x = 0; x < img.width(); ++x) {
    for (int y = 0; y < img.height(); ++y) {
      const QColor c = img.pixelColor(x, y);
      if (c.red() > 200 && c.green() > 200 && c.blue() < 80) rightmostYellow = std::max(rightmostYellow, x);
    }
  }
  EXPECT_GT(rightmostYellow, 170);
  EXPECT_LT(rightmostYellow, img.width() - 2);
}

// ---- what the field draws of the index the wheel steps ----

bool LcdGreen(QColor c) { return c == QColor(0, 128, 0); }

// The columns in the rows of the marker (below the baseline, where no digit
// reaches) that show anything but the LCD green.
std::vector<int> MarkedColumns(const qtui::LcdField& ed, const QImage& img) {
  const QRectF rows = ed.MarkerRect(0);
  std::vector<int> columns;
  for (int x = 0; x < img.width(); ++x) {
    for (int y = static_cast<int>(rows.top()); y < static_cast<int>(std::ceil(rows.bottom())); ++y) {
      if (!LcdGreen(img.pixelColor(x, y))) {
        columns.push_back(x);
        break;
      }
    }
  }
  return columns;
}

// The marked columns make one run, and it is the one under the character
// at index (at index 10: where the caret would stand).
void ExpectMarkerAt(qtui::LcdField& ed, int index) {
  SCOPED_TRACE("index " + std::to_string(index));
  const QImage img = ed.grab().toImage();
  const std::vector<int> marked = MarkedColumns(ed, img);
  ASSERT_FALSE(marked.empty()) << "no marker";
  EXPECT_EQ(marked.back() - marked.front() + 1, static_cast<int>(marked.size())) << "one run";
  const QRectF cell = ed.MarkerRect(index);
  EXPECT_GE(marked.front(), std::floor(cell.left()) - 1);
  EXPECT_LE(marked.back(), std::ceil(cell.right()));
  EXPECT_GE(static_cast<qreal>(marked.size()), cell.width() - 2);
  // A yellow dimmed towards the LCD green: of the LCD's own colours.
  const QColor c = img.pixelColor(static_cast<int>(cell.center().x()), static_cast<int>(cell.center().y()));
  EXPECT_EQ(c.blue(), 0);
  EXPECT_GT(c.red(), 0);
  EXPECT_GT(c.green(), 128);
  EXPECT_LT(c.red(), 255);
}

TEST(Field, BeforeItsFirstFocusTheFieldHasNoMarkerThenItMarksItsCaretWithoutTheFocus) {
  app::TMaskEdit model;
  qtui::LcdField ed(model, nullptr, nullptr);
  ed.resize(200, 47);
  EXPECT_EQ(model.IndexAtCaret(), -1);
  EXPECT_TRUE(MarkedColumns(ed, ed.grab().toImage()).empty()) << "the wheel steps nothing yet";
  model.FocusEnter();
  model.Select(3);
  ASSERT_FALSE(ed.hasFocus());
  ExpectMarkerAt(ed, 3);
}

TEST(Field, WithoutTheFocusTheDigitTheWheelStepsIsMarked) {
  const struct {
    const char* how;
    void (*loseFocus)(Shown&, QWidget& other);
  } ways[] = {
      {"the port list has the focus", [](Shown& s, QWidget&) { s.w.Lcom()->setFocus(Qt::TabFocusReason); }},
      {"another window is active",
       [](Shown&, QWidget& other) {
         other.show();
         other.activateWindow();
         EXPECT_TRUE(QTest::qWaitForWindowActive(&other));
       }},
  };
  for (const auto& way : ways) {
    SCOPED_TRACE(way.how);
    Shown s;
    QWidget other;
    other.resize(50, 50);
    way.loseFocus(s, other);
    QApplication::processEvents();
    qtui::LcdField* ed = s.w.Ed();
    ASSERT_FALSE(ed->hasFocus());
    for (int index : {0, 4, 9, 2, 10}) {
      s.ed().Select(index);
      ExpectMarkerAt(*ed, index);
      if (app::TMaskEdit::IsSeparator(index) || index == app::TMaskEdit::kLength) continue;
      // The marked digit is the one a notch steps, and it stays marked.
      const std::string before = s.ed().ShownText();
      Wheel(s.w.Background(), 120);
      const std::string after = s.ed().ShownText();
      for (int i = 0; i < app::TMaskEdit::kLength; ++i)
        EXPECT_EQ(before[static_cast<size_t>(i)] != after[static_cast<size_t>(i)], i == index)
            << before << " " << after;
      ExpectMarkerAt(*ed, index);
    }
  }
}

TEST(Field, WithTheFocusTheCurrentDigitIsGreenOnAYellowCellAndNothingElseIsMarked) {
  Shown s;
  qtui::LcdField* ed = s.w.Ed();
  ASSERT_TRUE(ed->hasFocus());
  s.ed().Select(4);
  const QImage img = ed->grab().toImage();
  const int left = static_cast<int>(std::ceil(ed->CharLeft(4))), right = static_cast<int>(ed->CharLeft(5));
  int desktopColours = 0;
  for (int y = 0; y < img.height(); ++y) {
    for (int x = 0; x < img.width(); ++x) desktopColours += img.pixelColor(x, y).blue() != 0;
  }
  EXPECT_EQ(desktopColours, 0) << "no selection blue, no white text";
  int greenInTheCell = 0;
  for (int y = 0; y < img.height(); ++y) {
    for (int x = left + 3; x < right; ++x) greenInTheCell += LcdGreen(img.pixelColor(x, y));
  }
  EXPECT_GT(greenInTheCell, 40) << "the digit";
  EXPECT_EQ(img.pixelColor((left + right) / 2, 0), QColor(255, 255, 0)) << "the cell";
  EXPECT_TRUE(LcdGreen(img.pixelColor(left - 3, 0)));
  EXPECT_TRUE(LcdGreen(img.pixelColor(right + 3, 0)));
  // Below the baseline only the cell shows: no marker beside the highlight.
  const std::vector<int> marked = MarkedColumns(*ed, img);
  ASSERT_FALSE(marked.empty());
  EXPECT_GE(marked.front(), left - 1);
  EXPECT_LE(marked.back(), right);
}

TEST(Field, EditMenuActsThroughTheFieldRules) {
  Shown s;
  qtui::LcdField* ed = s.w.Ed();
  s.ed().SetText("12345678");
  auto trigger = [&](const QString& text) {
    std::unique_ptr<QMenu> menu(ed->CreateEditMenu());
    for (QAction* a : menu->actions()) {
      if (a->text() == text) {
        EXPECT_TRUE(a->isEnabled()) << text.toStdString();
        a->trigger();
        return;
      }
    }
    ADD_FAILURE() << "no " << text.toStdString();
  };
  trigger("Select &All");
  trigger("&Copy");
  EXPECT_EQ(QApplication::clipboard()->text(), "12.345.678");
  s.ed().Select(3);
  trigger("Cu&t");
  EXPECT_EQ(QApplication::clipboard()->text(), "3");
  EXPECT_EQ(s.ed().ShownText(), "12.045.678");
  QApplication::clipboard()->setText("9.87");
  s.ed().Select(1);
  trigger("&Paste");
  EXPECT_EQ(s.ed().ShownText(), "19.875.678");
  EXPECT_EQ(s.w.Form().Frequency(), 19875678u);
}

}  // namespace
