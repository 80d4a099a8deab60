// The drawings for screens of more than 96 dpi, as the window finds them in
// its resources, against the pictures at their own size that the program
// reads; and which one the window draws at which scale.
#include <gtest/gtest.h>

#include <QFile>
#include <QImage>
#include <QPixmap>
#include <cmath>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "app/bitmap.h"
#include "app/layout.h"
#include "ui/qt/picture_label.h"

namespace {

app::TBitmap EmbeddedBmp(const QString& name) {
  QFile f(QStringLiteral(":/") + name + QStringLiteral(".bmp"));
  EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << name.toStdString();
  const QByteArray data = f.readAll();
  return app::DecodeBmp(std::string_view(data.constData(), static_cast<size_t>(data.size())));
}

// Every picture the window shows: its own three and the lamps TForm1 shows
// in them (red, green, amber).
const char* const kShownPictures[] = {
    "pictures/background", "pictures/close", "pictures/lamp", "rcdata/1", "rcdata/2", "rcdata/4"};

// A picture's drawing at each scale it is drawn at, as ARGB32; a scale
// without a drawing, or one that does not say its scale, fails the test.
struct Drawn {
  double scale;
  std::string trace;
  QImage image;
};
std::vector<Drawn> DrawnAtEachScale(const char* name) {
  std::vector<Drawn> drawn;
  const qtui::Drawings drawings(QString::fromLatin1(name));
  for (const app::TPictureScale& s : app::kPictureScales) {
    const std::string trace = std::string(name) + s.suffix;
    const QPixmap* drawing = drawings.For(s.scale);
    if (drawing == nullptr) {
      ADD_FAILURE() << "no drawing " << trace;
      continue;
    }
    EXPECT_EQ(drawing->devicePixelRatio(), s.scale) << trace;
    drawn.push_back({s.scale, trace, drawing->toImage().convertToFormat(QImage::Format_ARGB32)});
  }
  return drawn;
}

TEST(Drawings, EachShownPictureIsDrawnAtEachScaleInItsPlace) {
  for (const char* name : kShownPictures) {
    const app::TBitmap picture = EmbeddedBmp(QString::fromLatin1(name));
    for (const auto& [scale, trace, d] : DrawnAtEachScale(name)) {
      SCOPED_TRACE(trace);
      EXPECT_EQ(d.width(), static_cast<int>(std::ceil(picture.width * scale)));
      EXPECT_EQ(d.height(), static_cast<int>(std::ceil(picture.height * scale)));
      // Brought back to the picture's own size, it is the same picture: a
      // drawing shifted by a pixel or of another lamp differs by far more.
      const QImage back =
          d.copy(0, 0, static_cast<int>(picture.width * scale), static_cast<int>(picture.height * scale))
              .scaled(picture.width, picture.height, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
      double diff = 0;
      int compared = 0;
      for (int y = 0; y < picture.height; ++y) {
        for (int x = 0; x < picture.width; ++x) {
          const QRgb b = back.pixel(x, y);
          if (qAlpha(b) < 255 || picture.Pixel(x, y) == 0xFFFFFF) continue;
          const app::TColor c = picture.Pixel(x, y);
          diff += std::abs(qRed(b) - static_cast<int>(c & 0xFF)) +
                  std::abs(qGreen(b) - static_cast<int>((c >> 8) & 0xFF)) +
                  std::abs(qBlue(b) - static_cast<int>((c >> 16) & 0xFF));
          ++compared;
        }
      }
      ASSERT_GT(compared, 0);
      // Resampling back to 96 dpi alone leaves up to about 6.6 a channel at
      // 1.5 (the lamps' rims) and under 1.5 at 2; the same drawing one pixel
      // off gives 8 to 45.
      EXPECT_LT(diff / compared / 3, 7);
    }
  }
}

// The window leaves out of the close picture its bottom-left pixel alone and
// of a lamp what lies round its disc; a drawing leaves out the same.
TEST(Drawings, LeaveOutWhatTheWindowLeavesOutOfTheirPictures) {
  for (const char* name : kShownPictures) {
    const QString n = QString::fromLatin1(name);
    const app::TBitmap picture = EmbeddedBmp(n);
    for (const auto& [scale, trace, d] : DrawnAtEachScale(name)) {
      SCOPED_TRACE(trace);
      auto alpha = [&image = d](int x, int y) { return qAlpha(image.pixel(x, y)); };
      if (n == QLatin1String("pictures/background")) {
        int clear = 0;
        for (int y = 0; y < d.height(); ++y)
          for (int x = 0; x < d.width(); ++x) clear += alpha(x, y) != 255;
        EXPECT_EQ(clear, 0);
      } else if (n == QLatin1String("pictures/close")) {
        for (int y = 0; y < d.height(); ++y) {
          for (int x = 0; x < d.width(); ++x) {
            const bool inBottomLeft =
                (x + 0.5) / scale < 1 && (y + 0.5) / scale >= picture.height - 1 && (y + 0.5) / scale < picture.height;
            EXPECT_EQ(alpha(x, y), inBottomLeft ? 0 : 255) << x << "," << y;
          }
        }
      } else {
        const int w = d.width() - 1, h = d.height() - 1;
        for (auto [x, y] : {std::pair{0, 0}, {w, 0}, {0, h}, {w, h}}) EXPECT_EQ(alpha(x, y), 0) << x << "," << y;
        EXPECT_EQ(alpha(w / 2, h / 2), 255);
      }
    }
  }
}

// Each drawing is decoded when a screen of its scale first asks for it, once.
TEST(Drawings, TheWindowDrawsTheSmallestDrawnForItsScaleOrElseTheLargestDecodedWhenFirstAsked) {
  const qtui::Drawings drawings(QStringLiteral("pictures/close"));
  EXPECT_EQ(drawings.Decoded(), 0);
  const struct {
    qreal screen;
    qreal drawn;  // 0: the picture itself
  } cases[] = {
      // At 96 dpi and below the picture itself is exact.
      {0.5, 0},
      {1, 0},
      // Between two scales: the finer one, brought down; 1.4999 is 1.5 as a
      // screen may report it.
      {1.25, 1.5},
      {1.4999, 1.5},
      {1.5, 1.5},
      {1.75, 2},
      {2, 2},
      // Beyond: the finest there is, brought up.
      {3, 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.screen);
    // A copy, as the window hands them on.
    const qtui::Drawings copy = drawings;  // NOLINT(performance-unnecessary-copy-initialization)
    const QPixmap* chosen = copy.For(c.screen);
    EXPECT_EQ(chosen ? chosen->devicePixelRatio() : 0, c.drawn);
    if (c.drawn == 0) {
      EXPECT_EQ(drawings.Decoded(), 0) << "nothing decoded for 96 dpi or less";
    }
  }
  EXPECT_EQ(drawings.Decoded(), 2);
  EXPECT_EQ(drawings.For(1.5), drawings.For(1.4999)) << "decoded once";
  EXPECT_EQ(qtui::Drawings().For(2), nullptr) << "a picture with no drawings: Qt scales the picture";
  EXPECT_EQ(qtui::Drawings(QStringLiteral("pictures/none")).For(2), nullptr);
}

}  // namespace
