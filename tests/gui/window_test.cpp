#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QFontDatabase>
#include <QFontInfo>
#include <QImage>
#include <QItemSelectionModel>
#include <QScreen>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <filesystem>
#include <functional>
#include <memory>

#include "ui/qt/lcd_field.h"
#include "ui/qt/main_window.h"

namespace {

// The designed face, or where the machine lacks it the first of its
// stand-ins it has; the designed face when it has none of them.
QString FaceOnThisMachine(const app::TFontSpec& font) {
  QStringList faces{QString::fromLatin1(font.face)};
  for (const char* face : font.standIns) faces << QString::fromLatin1(face);
  for (const QString& face : faces) {
    if (QFontDatabase::families().contains(face, Qt::CaseInsensitive)) return face;
  }
  return faces.first();
}

// A font asks for that face alone, and where the machine has it, draws it.
void ExpectFace(const QFont& font, const app::TFontSpec& designed) {
  const QString face = FaceOnThisMachine(designed);
  EXPECT_EQ(font.families().value(0), face);
  if (QFontDatabase::families().contains(face, Qt::CaseInsensitive)) {
    EXPECT_EQ(QFontInfo(font).family().toLower(), face.toLower());
  }
}

TEST(Window, LayoutAsDesigned) {
  QTemporaryDir dir;
  qtui::MainWindow w(dir.path().toStdString() + "/", app::ErrorBoxMode::recorded);
  w.show();
  QApplication::processEvents();
  EXPECT_EQ(w.size(), QSize(346, 178));
  EXPECT_TRUE(w.windowFlags() & Qt::FramelessWindowHint);
  EXPECT_TRUE(w.windowFlags() & Qt::WindowStaysOnTopHint);
  // The background picture lies one pixel up and left of the window and
  // reaches past it; its control is the window's own rectangle.
  EXPECT_EQ(w.Background()->PicturePos(), QPoint(-1, -1));
  EXPECT_EQ(w.Background()->pixmap().size(), QSize(347, 180));
  EXPECT_EQ(w.Background()->geometry(), QRect(0, 0, 346, 178));
  EXPECT_EQ(w.Ed()->geometry(), QRect(35, 49, 200, 47));
  EXPECT_EQ(w.Lcom()->geometry(), QRect(256, 150, 63, 21));
  EXPECT_EQ(w.Image(app::TImageId::Image1)->geometry(), QRect(322, 5, 19, 18));
  EXPECT_EQ(w.Image(app::TImageId::arrow)->geometry(), QRect(277, 100, 9, 9));
  EXPECT_EQ(w.Image(app::TImageId::arrow2)->geometry(), QRect(294, 100, 9, 9));
  EXPECT_EQ(w.StatusLabel()->text(), "Status COM port...");
  EXPECT_EQ(w.StatusLabel()->pos(), QPoint(37, 96));
  ExpectFace(w.StatusLabel()->font(), app::kLabelFont);
  EXPECT_EQ(w.StatusLabel()->font().pixelSize(), 13);
  EXPECT_FALSE(w.StatusLabel()->font().bold());
  ExpectFace(w.Lcom()->font(), app::kListFont);
  EXPECT_EQ(w.Lcom()->font().pixelSize(), 11);
  EXPECT_EQ(w.Lcom()->toolTip(), "Select port");
  ASSERT_EQ(w.Lcom()->count(), 15);
  EXPECT_EQ(w.Lcom()->itemText(0), "COM1");
  EXPECT_EQ(w.Lcom()->itemText(14), "COM15");
  EXPECT_EQ(w.Lcom()->currentText(), "COM7");  // start-up set it from the new file
  EXPECT_EQ(w.Timer()->interval(), 3000);

  // Centred on the screen's work area: as much room on either side, the odd
  // pixel of it right of and below the window.
  const QRect work = w.screen()->availableGeometry();
  const QRect r = w.geometry();
  EXPECT_EQ(work.right() - r.right() - (r.left() - work.left()), (work.width() - r.width()) % 2) << work.width();
  EXPECT_EQ(work.bottom() - r.bottom() - (r.top() - work.top()), (work.height() - r.height()) % 2) << work.height();
  EXPECT_TRUE(w.Timer()->isActive());
  EXPECT_TRUE(w.ErrorBoxes().isEmpty()) << w.ErrorBoxes().join("|").toStdString();
  EXPECT_EQ(w.Form().ed.ShownText(), "03.000.000");
}

TEST(Window, PortListOpensOnThePortItsTextNames) {
  QTemporaryDir dir;
  qtui::MainWindow w(dir.path().toStdString() + "/", app::ErrorBoxMode::recorded);
  w.show();
  QApplication::processEvents();
  QComboBox* lcom = w.Lcom();
  QAbstractItemView* list = lcom->view();
  const struct {
    const char* text;
    int row;  // -1: no item marked
  } cases[] = {
      {"COM7", 6},    // the stored port at a first start: not COM1, the first item
      {"com12", 11},  // the Windows list finds its item in any case
      {"COM15", 14},  // below the first screenful: scrolled to
      {"COM16", -1}, {"", -1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    w.SetLcomText(c.text);
    lcom->showPopup();
    QApplication::processEvents();
    ASSERT_TRUE(list->isVisible());
    EXPECT_EQ(list->currentIndex().row(), c.row);
    if (c.row >= 0) {
      const QModelIndex item = lcom->model()->index(c.row, 0);
      EXPECT_TRUE(list->selectionModel()->isSelected(item));
      EXPECT_TRUE(list->viewport()->rect().contains(list->visualRect(item)));
    } else {
      EXPECT_FALSE(list->selectionModel()->hasSelection());
    }
    EXPECT_EQ(lcom->currentText(), c.text) << "opening the list changes nothing";
    lcom->hidePopup();
  }

  // The arrow keys go on from the marked port, and the pick is that port's.
  w.SetLcomText("COM7");
  lcom->showPopup();
  QApplication::processEvents();
  QTest::keyClick(list, Qt::Key_Down);
  QTest::keyClick(list, Qt::Key_Return);
  QApplication::processEvents();
  EXPECT_FALSE(list->isVisible());
  EXPECT_EQ(lcom->currentText(), "COM8");
  QFile settings(dir.filePath("settings.ini"));
  ASSERT_TRUE(settings.open(QIODevice::ReadOnly));
  EXPECT_NE(settings.readAll().indexOf("\r\nCOM=COM8\r\n"), -1);
}

// The closed list: yellow on black, no desktop white or grey in it, both
// before its drop-down has first opened and after.
TEST(Window, ClosedPortListIsYellowOnBlack) {
  QTemporaryDir dir;
  qtui::MainWindow w(dir.path().toStdString() + "/", app::ErrorBoxMode::recorded);
  w.show();
  QApplication::processEvents();
  for (bool opened : {false, true}) {
    SCOPED_TRACE(opened ? "after the drop-down" : "at start");
    if (opened) {
      w.Lcom()->showPopup();
      QApplication::processEvents();
      w.Lcom()->hidePopup();
      QApplication::processEvents();
    }
    const QImage img = w.Lcom()->grab().toImage();
    int black = 0, yellow = 0, light = 0;
    for (int y = 0; y < img.height(); ++y) {
      for (int x = 0; x < img.width(); ++x) {
        const QColor c = img.pixelColor(x, y);
        black += c.rgb() == qRgb(0, 0, 0);
        yellow += c.rgb() == qRgb(255, 255, 0);
        // Grey or white: the desktop's own base, button or frame.
        light += c.blue() > 96;
      }
    }
    EXPECT_GT(black, img.width() * img.height() / 2);
    EXPECT_GT(yellow, 0) << "the port's name";
    EXPECT_EQ(light, 0);
  }
}

TEST(Window, PortListScrollBarIsANarrowYellowBarOnTheBlackList) {
  QTemporaryDir dir;
  qtui::MainWindow w(dir.path().toStdString() + "/", app::ErrorBoxMode::recorded);
  w.show();
  QApplication::processEvents();
  w.Lcom()->showPopup();
  QApplication::processEvents();
  QScrollBar* bar = w.Lcom()->view()->verticalScrollBar();
  ASSERT_TRUE(bar->isVisible()) << "fifteen ports do not fit the drop-down";
  EXPECT_LE(bar->width(), 8);
  const QImage img = bar->grab().toImage();
  int black = 0, yellow = 0, other = 0;
  for (int y = 0; y < img.height(); ++y) {
    for (int x = 0; x < img.width(); ++x) {
      const QRgb c = img.pixel(x, y) & 0xFFFFFF;
      black += c == 0x000000;
      yellow += c == 0xFFFF00;
      other += c != 0x000000 && c != 0xFFFF00;
    }
  }
  EXPECT_GT(black, 0) << "the track";
  EXPECT_GT(yellow, 0) << "the handle";
  EXPECT_EQ(other, 0) << "no system grey, no arrows";
  w.Lcom()->hidePopup();
}

// A shown window, its timer stopped so that no tick changes a lamp while a
// test looks at it.
class Pictures : public testing::Test {
 protected:
  Pictures() {
    w_ = std::make_unique<qtui::MainWindow>(dir_.path().toStdString() + "/", app::ErrorBoxMode::recorded);
    w_->Timer()->stop();
    threadsBeforeShow_ = Threads();
    w_->show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(w_.get()));
    QApplication::processEvents();
    w_->Image(app::TImageId::arrow)->installEventFilter(&paints_);
  }

  static int Threads() {
    int n = 0;
    for ([[maybe_unused]] const auto& t : std::filesystem::directory_iterator("/proc/self/task")) ++n;
    return n;
  }
  QImage Shown(app::TImageId id) const { return w_->Image(id)->pixmap().toImage(); }
  // Paint events the lamp gets while the posted work runs.
  int PaintsOf(const std::function<void()>& action) {
    paints_.count = 0;
    action();
    QApplication::processEvents();
    return paints_.count;
  }

  struct PaintCounter : QObject {
    int count = 0;
    bool eventFilter(QObject*, QEvent* e) override {
      if (e->type() == QEvent::Paint) ++count;
      return false;
    }
  };

  QTemporaryDir dir_;
  int threadsBeforeShow_ = 0;
  std::unique_ptr<qtui::MainWindow> w_;
  PaintCounter paints_;
};

TEST_F(Pictures, ALampIsDrawnAgainOnlyWhenItsPictureChanges) {
  const app::TBitmap& red = w_->Form().Indicator(0);
  const app::TBitmap& green = w_->Form().Indicator(1);
  EXPECT_GT(PaintsOf([&] { w_->ShowPicture(app::TImageId::arrow, red); }), 0);
  EXPECT_EQ(Shown(app::TImageId::arrow), qtui::ToPixmap(red).toImage());
  EXPECT_EQ(PaintsOf([&] { w_->ShowPicture(app::TImageId::arrow, red); }), 0);
  EXPECT_GT(PaintsOf([&] { w_->ShowPicture(app::TImageId::arrow, green); }), 0);
  EXPECT_EQ(Shown(app::TImageId::arrow), qtui::ToPixmap(green).toImage());
  EXPECT_GT(PaintsOf([&] { w_->ShowPicture(app::TImageId::arrow, red); }), 0);
  EXPECT_EQ(Shown(app::TImageId::arrow), qtui::ToPixmap(red).toImage());
}

// A lamp changes at every tick: it is drawn with the part of the background
// under it, so neither the window nor the background paints for it, and the
// screen shows the background wherever the lamp's picture is transparent.
TEST_F(Pictures, ALampRepaintsAloneOverTheBackgroundUnderIt) {
  PaintCounter background, window;
  w_->Background()->installEventFilter(&background);
  w_->installEventFilter(&window);
  const app::TBitmap& red = w_->Form().Indicator(0);
  EXPECT_GT(PaintsOf([&] { w_->ShowPicture(app::TImageId::arrow, red); }), 0);
  EXPECT_EQ(background.count, 0);
  EXPECT_EQ(window.count, 0);

  // What the window's backing store holds, as the display gets it.
  const QImage screen = w_->screen()->grabWindow(w_->winId()).toImage();
  ASSERT_EQ(screen.size(), w_->size());
  const QImage lamp = qtui::ToPixmap(red).toImage();
  const QImage under = w_->Background()->pixmap().toImage();
  const QPoint at = w_->Image(app::TImageId::arrow)->pos();
  const QPoint inBackground = at - w_->Background()->PicturePos();
  int transparent = 0, differing = 0;
  for (int y = 0; y < lamp.height(); ++y) {
    for (int x = 0; x < lamp.width(); ++x) {
      const QRgb own = lamp.pixel(x, y);
      transparent += qAlpha(own) == 0;
      const QRgb expected = qAlpha(own) == 0 ? under.pixel(inBackground + QPoint(x, y)) : own;
      differing += (screen.pixel(at + QPoint(x, y)) & 0xFFFFFF) != (expected & 0xFFFFFF);
    }
  }
  EXPECT_GT(transparent, 0) << "the lamp's corners";
  EXPECT_EQ(differing, 0);
}

// Pictures are told apart by their pixels, not by where they are kept.
TEST_F(Pictures, APictureChangedInPlaceShowsItsNewPixels) {
  app::TBitmap lamp = w_->Form().Indicator(0);
  w_->ShowPicture(app::TImageId::arrow2, lamp);
  for (auto& px : lamp.pixels) px = px == lamp.transparentColor ? px : app::RGBColor(0, 0, 255);
  w_->ShowPicture(app::TImageId::arrow2, lamp);
  EXPECT_EQ(Shown(app::TImageId::arrow2), qtui::ToPixmap(lamp).toImage());
  lamp.transparent = false;
  w_->ShowPicture(app::TImageId::arrow2, lamp);
  EXPECT_EQ(Shown(app::TImageId::arrow2), qtui::ToPixmap(lamp).toImage());
}

// Drawn through the window's outline in one go, the background would start
// Qt's pool of painting threads, which then idle for 30 s.
TEST_F(Pictures, TheFirstFrameStartsNoThreads) { EXPECT_EQ(Threads(), threadsBeforeShow_); }

}  // namespace
