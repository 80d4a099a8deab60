#include <gtest/gtest.h>

#include <QComboBox>
#include <QLabel>
#include <QMenu>
#include <QTimer>
#include <fstream>
#include <functional>
#include <sstream>

#include "tests/gui/shown_window.h"
#include "ui/qt/lcd_field.h"

using testing_support::ShownWindow;

namespace {

std::string Read(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}

// Runs action inside the application's event loop; true when the loop ends
// because the last window closed, as the program ends in main().
bool EndsTheProgram(const std::function<void()>& action) {
  bool stuck = false;
  QTimer::singleShot(0, qApp, action);
  // Only a guard against a test that never returns; nothing is timed.
  QTimer guard;
  guard.setSingleShot(true);
  QObject::connect(&guard, &QTimer::timeout, qApp, [&] {
    stuck = true;
    QApplication::exit(1);
  });
  guard.start(30000);
  const int rc = QApplication::exec();
  return rc == 0 && !stuck;
}

void Write(const std::string& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

QAction* Entry(QMenu* menu, const char* caption) {
  for (QAction* a : menu->actions())
    if (a->text() == caption) return a;
  return nullptr;
}

TEST(ClosePicture, PressSinksItAPixelAndTheReleaseEndsTheProgramWhereverThePointerIs) {
  for (Qt::MouseButton button : {Qt::LeftButton, Qt::RightButton}) {
    ShownWindow s;
    QWidget* close = s.w->Image(app::TImageId::Image1);
    const QPoint at = s.At(close, QPoint(9, 9));
    EXPECT_TRUE(EndsTheProgram([&] {
      QTest::mousePress(s.window(), button, Qt::NoModifier, at);
      EXPECT_EQ(close->y(), 6) << button;
      EXPECT_TRUE(s.w->isVisible());
      EXPECT_FALSE(s.w->PopupMenu1()->isVisible()) << button;
      // Off the picture, onto the field, before letting go.
      QTest::mouseMove(s.window(), QPoint(150, 60));
      QTest::mouseRelease(s.window(), button, Qt::NoModifier, QPoint(150, 60));
      EXPECT_EQ(close->y(), 5) << button;
    })) << button;
    EXPECT_FALSE(s.w->isVisible()) << button;
  }
}

TEST(PopupMenu, RightClickOnPictureLabelsAndLampsOpensAboutAndClose) {
  ShownWindow s;
  QMenu* menu = s.w->PopupMenu1();
  QList<QString> captions;
  for (QAction* a : menu->actions()) captions << a->text();
  EXPECT_EQ(captions, (QList<QString>{"About", "Close"}));

  QList<QWidget*> openers{s.w->Background(), s.w->StatusLabel(), s.w->Image(app::TImageId::arrow),
                          s.w->Image(app::TImageId::arrow2)};
  for (QLabel* l : s.w->findChildren<QLabel*>())
    if (l->text() == "Hz" || l->text() == "------" || l->text() == "ping") openers << l;
  ASSERT_EQ(openers.size(), 7);
  for (QWidget* c : openers) {
    const QPoint at = s.At(c, c == s.w->Background() ? QPoint(60, 20) : QPoint(2, 2));
    ASSERT_EQ(s.w->childAt(at), c);
    QTest::mouseClick(s.window(), Qt::RightButton, Qt::NoModifier, at);
    EXPECT_TRUE(menu->isVisible()) << c->metaObject()->className() << " at " << at.x() << "," << at.y();
    // Opened at the pointer.
    EXPECT_LE((menu->pos() - s.window()->mapToGlobal(at)).manhattanLength(), 2);
    menu->hide();
  }
}

TEST(PopupMenu, FieldAndPortListKeepTheirOwnMenus) {
  ShownWindow s;
  for (QWidget* c : {static_cast<QWidget*>(s.w->Ed()), static_cast<QWidget*>(s.w->Lcom())}) {
    QTest::mouseClick(s.window(), Qt::RightButton, Qt::NoModifier, s.At(c, QPoint(5, 5)));
    EXPECT_FALSE(s.w->PopupMenu1()->isVisible()) << c->metaObject()->className();
    if (QWidget* popup = QApplication::activePopupWidget()) popup->close();
  }
}

TEST(PopupMenu, CloseEndsTheProgramAtOnceAndWritesNothing) {
  auto s = std::make_unique<ShownWindow>();
  ASSERT_TRUE(s->w->Form().Settings());
  const std::string settings = s->SettingsFile();
  // Whatever is in the file now must still be there after the program ends.
  Write(settings, "COM=COM3\r\nF= 1.234.567\r\nmarker\r\n");

  QTest::mouseClick(s->window(), Qt::RightButton, Qt::NoModifier, s->At(s->w->StatusLabel()));
  QAction* close = Entry(s->w->PopupMenu1(), "Close");
  ASSERT_TRUE(close);
  EXPECT_TRUE(EndsTheProgram([&] { close->trigger(); }));
  EXPECT_FALSE(s->w->isVisible());
  EXPECT_TRUE(s->w->ErrorBoxes().isEmpty());
  s->w.reset();  // FormDestroy, the rest of the program's end
  EXPECT_EQ(Read(settings), "COM=COM3\r\nF= 1.234.567\r\nmarker\r\n");
}

}  // namespace
