// The real window on a screen of 1, 1.5 or 2 times 96 dpi: CTest runs these
// cases once at each scale (QT_SCALE_FACTOR), since Qt takes it as it starts.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QImage>
#include <QPixmap>
#include <QRegion>
#include <QTemporaryDir>
#include <QTest>
#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "ui/qt/main_window.h"
#include "ui/qt/picture_label.h"

namespace {

using app::TImageId;

qreal ScreenScale() {
  bool ok = false;
  const qreal scale = qEnvironmentVariable("QT_SCALE_FACTOR").toDouble(&ok);
  return ok ? scale : 1;
}

struct Window {
  QTemporaryDir dir;
  qtui::MainWindow w{dir.path().toStdString() + "/", app::ErrorBoxMode::recorded};

  Window() {
    w.show();
    QApplication::processEvents();
  }
};

QImage Argb(const QPixmap& p) { return p.toImage().convertToFormat(QImage::Format_ARGB32); }

// What a picture control is to show on this screen: the drawing made for
// its scale, or, at 96 dpi, its picture itself.
QImage Expected(const QString& drawingsOf, const QPixmap& picture, qreal ratio) {
  const qtui::Drawings drawings(drawingsOf);
  const QPixmap* drawing = drawings.For(ratio);
  return Argb(drawing != nullptr ? *drawing : picture);
}

struct Comparison {
  int compared = 0;
  int differing = 0;
  bool Same() const { return compared > 0 && differing == 0; }
};

// The opaque pixels of expected (those within part, if given) against what
// shown has where expected's top left lies at offset; what falls outside
// shown is not counted.
Comparison Compare(const QImage& shown, const QImage& expected, QPoint offset, QRect part = {}) {
  Comparison c;
  const QRect within = part.isNull() ? expected.rect() : part & expected.rect();
  for (int y = within.top(); y <= within.bottom(); ++y) {
    for (int x = within.left(); x <= within.right(); ++x) {
      const QPoint at = offset + QPoint(x, y);
      const QRgb e = expected.pixel(x, y);
      if (qAlpha(e) != 255 || !shown.rect().contains(at)) continue;
      ++c.compared;
      c.differing += (shown.pixel(at) & 0xFFFFFF) != (e & 0xFFFFFF);
    }
  }
  return c;
}

// Drawn into the whole window, where a place of a half pixel (1.5 x 5) is
// rounded by Qt one way or the other.
bool SameInTheWindow(const QImage& window, const QImage& expected, QPoint place, qreal ratio, QRect part = {}) {
  for (int dx : {0, 1}) {
    for (int dy : {0, 1}) {
      const QPoint offset(static_cast<int>(std::floor(place.x() * ratio)) + dx,
                          static_cast<int>(std::floor(place.y() * ratio)) + dy);
      if (Compare(window, expected, offset, part).Same()) return true;
    }
  }
  return false;
}

TEST(HiDpiWindow, TakesTheScreensScaleAndKeepsItsLayoutAndTheOutlineOfItsPicture) {
  Window s;
  const qreal ratio = ScreenScale();
  EXPECT_DOUBLE_EQ(s.w.devicePixelRatioF(), ratio);
  EXPECT_EQ(s.w.size(), QSize(346, 178));
  EXPECT_EQ(s.w.grab().size(), (QSizeF(346, 178) * ratio).toSize());
  // The outline comes from the background at its own size, in the window's
  // own pixels, whatever the screen's scale.
  EXPECT_EQ(s.w.mask(), QRegion(0, 0, 347, 180));
  EXPECT_EQ(s.w.BackgroundPicture().width, 347);
}

int Threads() {
  int n = 0;
  for ([[maybe_unused]] const auto& t : std::filesystem::directory_iterator("/proc/self/task")) ++n;
  return n;
}

// The drawings are larger than the pictures, and Qt's raster engine shares
// a large draw through a complex clip out over a pool of threads that then
// idle for 30 s; the pictures are drawn so that it never does. The port
// list is left out: above 96 dpi Fusion's rounded frame of a combo box
// starts that pool by itself, pictures or not.
TEST(HiDpiWindow, ThePicturesStartNoThreadsAtTheFirstFrame) {
  QTemporaryDir dir;
  qtui::MainWindow w(dir.path().toStdString() + "/", app::ErrorBoxMode::recorded);
  w.Timer()->stop();
  w.Lcom()->hide();
  const int before = Threads();
  w.show();
  EXPECT_TRUE(QTest::qWaitForWindowExposed(&w));
  QApplication::processEvents();
  EXPECT_EQ(Threads(), before);
}

// Only the drawings the screen's scale shows are decoded: at 96 dpi none,
// above it one for each picture on screen.
TEST(HiDpiWindow, TheFirstFrameDecodesOnlyTheDrawingsOfTheScreensScale) {
  Window s;
  const int perPicture = ScreenScale() > 1 ? 1 : 0;
  for (qtui::PictureLabel* label :
       {s.w.Background(), s.w.Image(TImageId::Image1), s.w.Image(TImageId::arrow), s.w.Image(TImageId::arrow2)}) {
    ASSERT_FALSE(label->ShownDrawings().Empty());
    EXPECT_EQ(label->ShownDrawings().Decoded(), perPicture) << label->geometry().x() << "," << label->geometry().y();
  }
}

TEST(HiDpiWindow, EachPictureIsTheDrawingForTheScreenPixelForPixel) {
  Window s;
  const qreal ratio = ScreenScale();
  const QImage window = Argb(s.w.grab());
  struct Shown {
    const char* what;
    qtui::PictureLabel* label;
    QString drawingsOf;
    QRect uncovered;  // of the picture, in its own pixels; null: all of it
  };
  const Shown pictures[] = {
      // Above the LCD's frame and left of the close picture nothing lies on it.
      {"background", s.w.Background(), QStringLiteral("pictures/background"), QRect(0, 0, 320, 30)},
      {"close picture", s.w.Image(TImageId::Image1), QStringLiteral("pictures/close"), {}},
      {"link lamp", s.w.Image(TImageId::arrow), QStringLiteral("pictures/lamp"), {}},
      {"activity lamp", s.w.Image(TImageId::arrow2), QStringLiteral("pictures/lamp"), {}},
  };
  for (const Shown& p : pictures) {
    SCOPED_TRACE(p.what);
    const QImage expected = Expected(p.drawingsOf, p.label->pixmap(), ratio);
    const QRect part = p.uncovered.isNull() ? QRect()
                                            : QRect((QPointF(p.uncovered.topLeft()) * ratio).toPoint(),
                                                    (QSizeF(p.uncovered.size()) * ratio).toSize());
    // The background's label is the part of it in the window, its picture
    // one pixel up and left of it, a pixel and a half on a screen of 1.5.
    const QPoint inLabel = p.label->PicturePos() - p.label->pos();
    EXPECT_TRUE(inLabel.isNull() ? Compare(Argb(p.label->grab()), expected, QPoint()).Same()
                                 : SameInTheWindow(Argb(p.label->grab()), expected, inLabel, ratio, part));
    EXPECT_TRUE(SameInTheWindow(window, expected, p.label->PicturePos(), ratio, part));
  }

  // The lamps TForm1 shows, each known by its picture at its own size.
  for (int indicator : {0, 1, 3}) {
    SCOPED_TRACE("indicator " + std::to_string(indicator));
    s.w.ShowPicture(TImageId::arrow2, s.w.Form().Indicator(indicator));
    qtui::PictureLabel* lamp = s.w.Image(TImageId::arrow2);
    EXPECT_EQ(Argb(lamp->pixmap()), Argb(qtui::ToPixmap(s.w.Form().Indicator(indicator))))
        << "the label keeps the picture the program knows";
    const QImage expected = Expected(QStringLiteral("rcdata/%1").arg(indicator + 1), lamp->pixmap(), ratio);
    EXPECT_TRUE(Compare(Argb(lamp->grab()), expected, QPoint()).Same());
    EXPECT_TRUE(SameInTheWindow(Argb(s.w.grab()), expected, lamp->pos(), ratio));
  }

  // Above 96 dpi that is not the picture of 96 dpi scaled up, which Qt would
  // draw without the drawings.
  if (ratio > 1) {
    qtui::PictureLabel* close = s.w.Image(TImageId::Image1);
    const QImage scaledUp =
        Argb(close->pixmap())
            .scaled((QSizeF(close->pixmap().size()) * ratio).toSize(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    EXPECT_FALSE(Compare(Argb(close->grab()), scaledUp, QPoint()).Same());
  }
}

}  // namespace
