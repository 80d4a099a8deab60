#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QTemporaryDir>

#include "app/qt/lcd_field.h"
#include "app/qt/main_window.h"

namespace {

TEST(Window, LayoutAsDesigned) {
  QTemporaryDir dir;
  qtui::MainWindow w(dir.path().toStdString() + "/", qtui::ErrorBoxMode::Recorded);
  w.show();
  QApplication::processEvents();
  EXPECT_EQ(w.size(), QSize(346, 178));
  EXPECT_TRUE(w.windowFlags() & Qt::FramelessWindowHint);
  EXPECT_TRUE(w.windowFlags() & Qt::WindowStaysOnTopHint);
  EXPECT_EQ(w.Background()->geometry(), QRect(-1, -1, 347, 180));
  EXPECT_EQ(w.Ed()->geometry(), QRect(35, 49, 200, 47));
  EXPECT_EQ(w.Lcom()->geometry(), QRect(256, 150, 63, 21));
  EXPECT_EQ(w.Image(app::TImageId::Image1)->geometry(), QRect(322, 5, 19, 18));
  EXPECT_EQ(w.Image(app::TImageId::arrow)->geometry(), QRect(277, 100, 9, 9));
  EXPECT_EQ(w.Image(app::TImageId::arrow2)->geometry(), QRect(294, 100, 9, 9));
  EXPECT_EQ(w.StatusLabel()->text(), "Status COM port...");
  EXPECT_EQ(w.StatusLabel()->pos(), QPoint(37, 96));
  EXPECT_EQ(w.StatusLabel()->font().families().value(0), "MS Sans Serif");
  EXPECT_EQ(w.StatusLabel()->font().pixelSize(), 13);
  EXPECT_FALSE(w.StatusLabel()->font().bold());
  EXPECT_EQ(w.Lcom()->font().families().value(0), "Tahoma");
  EXPECT_EQ(w.Lcom()->font().pixelSize(), 11);
  EXPECT_EQ(w.Lcom()->toolTip(), "Select port");
  ASSERT_EQ(w.Lcom()->count(), 15);
  EXPECT_EQ(w.Lcom()->itemText(0), "COM1");
  EXPECT_EQ(w.Lcom()->itemText(14), "COM15");
  EXPECT_EQ(w.Lcom()->currentText(), "COM7");  // start-up set it from the new file
  EXPECT_EQ(w.Timer()->interval(), 3000);
  EXPECT_TRUE(w.Timer()->isActive());
  EXPECT_TRUE(w.ErrorBoxes().isEmpty()) << w.ErrorBoxes().join("|").toStdString();
  EXPECT_EQ(w.Form().ed.ShownText(), "03.000.000");
}

}  // namespace
