#include <gtest/gtest.h>

#include <QDBusConnection>
#include <QDir>
#include <QImage>
#include <QMenu>
#include <QPixmap>
#include <QPointer>
#include <QScreen>
#include <QThread>

#include "tests/gui/fake_notifications.h"
#include "tests/gui/shown_window.h"
#include "tests/tray/fake_shell.h"
#include "ui/qt/text_codec.h"

using testing_support::ShownWindow;

namespace {

void About(ShownWindow& s) {
  QTest::mouseClick(s.window(), Qt::RightButton, Qt::NoModifier, s.At(s.w->StatusLabel()));
  QMenu* menu = s.w->PopupMenu1();
  ASSERT_TRUE(menu->isVisible());
  QAction* about = menu->actions().value(0);
  ASSERT_TRUE(about && about->text() == "About");
  about->trigger();
  menu->hide();
  QApplication::processEvents();
}

const QString kText = QString::fromUtf8(
    "• Support realtime set frequence\n• Auto reinit COM "
    "port\n-----------------------------------------------------\nDeveloper: Morvane");

TEST(TrayWindow, WithoutTrayOrServiceAboutShowsOurBalloonBesideTheWindow) {
  ShownWindow s;
  About(s);
  qtui::TrayShell* tray = s.w->Tray();
  EXPECT_TRUE(tray->IconPresent());
  EXPECT_EQ(tray->Tip(), "DDS");
  EXPECT_EQ(tray->LastRoute(), qtui::TrayShell::Route::ownBalloon);
  qtui::NoticeBalloon* b = tray->Balloon();
  ASSERT_TRUE(b);
  EXPECT_TRUE(b->isVisible());
  EXPECT_EQ(b->Text(), kText);
  EXPECT_EQ(b->Title(), qtui::FromCp1251(app::kAboutTitle));
  EXPECT_TRUE(b->HideTimer().isActive());
  EXPECT_EQ(b->HideTimer().interval(), 5000);
  // Beside the window, not over it, and on the screen.
  EXPECT_FALSE(b->frameGeometry().intersects(s.w->frameGeometry()));
  EXPECT_TRUE(b->frameGeometry().adjusted(-8, -8, 8, 8).intersects(s.w->frameGeometry()));
  EXPECT_TRUE(s.w->screen()->availableGeometry().contains(b->frameGeometry()));
  EXPECT_TRUE(s.w->ErrorBoxes().isEmpty());
}

TEST(TrayWindow, SecondAboutShowsTheSameNoticeAgain) {
  ShownWindow s;
  About(s);
  qtui::NoticeBalloon* first = s.w->Tray()->Balloon();
  first->hide();
  About(s);
  EXPECT_EQ(s.w->Tray()->Balloon(), first);
  EXPECT_TRUE(first->isVisible());
  EXPECT_EQ(first->Text(), kText);
  EXPECT_TRUE(s.w->Tray()->IconPresent());
}

TEST(TrayWindow, ClickOnTheBalloonChangesNothing) {
  ShownWindow s;
  About(s);
  qtui::NoticeBalloon* b = s.w->Tray()->Balloon();
  const QPoint where = s.w->pos();
  QTest::mouseClick(b, Qt::LeftButton);
  QTest::mouseClick(b, Qt::RightButton);
  EXPECT_TRUE(s.w->isVisible());
  EXPECT_EQ(s.w->pos(), where);
  EXPECT_FALSE(s.w->PopupMenu1()->isVisible());
  EXPECT_TRUE(s.w->ErrorBoxes().isEmpty());
}

TEST(TrayWindow, TheNoticeTakesTheFirstRouteTheDesktopOffers) {
  using Route = qtui::TrayShell::Route;
  struct Case {
    bool tray, service;
    Route route;
  };
  for (const Case& c : {Case{true, true, Route::trayIcon}, Case{false, true, Route::notifications},
                        Case{false, false, Route::ownBalloon}}) {
    ShownWindow s;
    s.w->Tray()->TrayAvailable = [&] { return c.tray; };
    // The service route is only chosen here; what it sends is not looked at.
    s.w->Tray()->NotificationsAvailable = [&] { return c.service; };
    About(s);
    EXPECT_EQ(s.w->Tray()->LastRoute(), c.route);
    EXPECT_EQ(s.w->Tray()->LastText(), kText);
    EXPECT_EQ(s.w->Tray()->LastTimeout(), 5000);
    EXPECT_EQ(s.w->Tray()->SystemIcon() != nullptr, c.tray);
    if (c.tray) {
      EXPECT_EQ(s.w->Tray()->SystemIcon()->toolTip(), "DDS");
      EXPECT_FALSE(s.w->Tray()->SystemIcon()->icon().isNull());
    }
    EXPECT_EQ(s.w->Tray()->Balloon() != nullptr, c.route == Route::ownBalloon);
  }
}

TEST(TrayWindow, TheIconGoesBeforeTheWindowDoes) {
  auto s = std::make_unique<ShownWindow>();
  testing_support::FakeShell shell;
  bool windowThereAtDelete = false;
  const WId id = s->w->winId();
  QWidget* window = s->w.get();
  shell.onCall = [&](tray::DWORD m) {
    if (m == tray::NIM_DELETE) windowThereAtDelete = QWidget::find(id) == window && window->internalWinId() == id;
  };
  tray::SetShellApi(&shell);
  About(*s);
  s->w.reset();
  ASSERT_EQ(shell.calls.size(), 3u);
  EXPECT_EQ(shell.calls[2].message, tray::NIM_DELETE);
  EXPECT_EQ(shell.calls[2].data.hWnd, reinterpret_cast<void*>(id));
  EXPECT_TRUE(windowThereAtDelete);
  tray::SetShellApi(nullptr);
}

TEST(TrayWindow, TheBalloonGoesWithTheWindow) {
  auto s = std::make_unique<ShownWindow>();
  About(*s);
  QPointer<qtui::NoticeBalloon> balloon = s->w->Tray()->Balloon();
  ASSERT_TRUE(balloon && balloon->isVisible());
  s->w.reset();
  EXPECT_TRUE(balloon.isNull());
  // No shell of a gone window is left in use.
  tray::ShowTrayIcon("DDS");
  tray::RemoveTrayIcon();
}

// Run by the about_screenshot test under Xvfb (QT_QPA_PLATFORM=xcb, no tray,
// no session bus): the real desktop probes find nothing, so our own balloon
// must show, and the picture of the screen shows it.
TEST(XvfbScreenshot, AboutBalloon) {
  if (QGuiApplication::platformName() != "xcb") GTEST_SKIP() << "runs under Xvfb only";
  ShownWindow s(true);
  About(s);
  QTest::qWait(1000);
  EXPECT_EQ(s.w->Tray()->LastRoute(), qtui::TrayShell::Route::ownBalloon);
  qtui::NoticeBalloon* b = s.w->Tray()->Balloon();
  ASSERT_TRUE(b && b->isVisible());

  const QImage shot = s.w->screen()->grabWindow(0).toImage();
  const QString dir = QStringLiteral(DDSDIAL_TEST_OUTPUT_DIR);
  QDir().mkpath(dir);
  ASSERT_TRUE(shot.save(dir + "/about.png"));
  // The root window of Xvfb is black; the balloon's tool-tip colour is not.
  const QPoint mid = b->geometry().center();
  EXPECT_NE(shot.pixelColor(mid + QPoint(0, b->height() / 4)).rgb() & 0xFFFFFF, 0u);
  EXPECT_EQ(shot.pixelColor(s.w->geometry().center()).rgb() & 0xFFFFFF, QColor(0, 128, 0).rgb() & 0xFFFFFF);
}

}  // namespace

namespace {

// Run by the tray_notifications test inside its own session bus
// (dbus-run-session), where no other notification service can be.
TEST(TrayNotifications, WithoutATrayTheNoticeGoesToTheDesktopsService) {
  if (qEnvironmentVariable("DDSDIAL_PRIVATE_BUS") != "1")
    GTEST_SKIP() << "needs the private session bus of tray_notifications";
  // The service answers from its own thread: the shell asks it with a
  // blocking call.
  QThread serviceThread;
  testing_support::FakeNotifications service;
  service.moveToThread(&serviceThread);
  serviceThread.start();
  QDBusConnection bus = QDBusConnection::connectToBus(QDBusConnection::SessionBus, "fake-notifications");
  ASSERT_TRUE(bus.registerService("org.freedesktop.Notifications"));
  ASSERT_TRUE(bus.registerObject("/org/freedesktop/Notifications", &service, QDBusConnection::ExportAllSlots));

  {
    ShownWindow s(true);
    s.w->Tray()->TrayAvailable = [] { return false; };
    About(s);
    EXPECT_EQ(s.w->Tray()->LastRoute(), qtui::TrayShell::Route::notifications);
    // The service's answer (the id a later notice replaces) comes back
    // asynchronously; each step waits for it, as a user's next click would.
    ASSERT_TRUE(QTest::qWaitFor([&] { return service.Notices().size() == 1 && s.w->Tray()->NotificationId() == 41u; }));
    About(s);
    ASSERT_TRUE(QTest::qWaitFor([&] { return service.Notices().size() == 2 && s.w->Tray()->NotificationId() == 42u; }));
    // A "<" in a notice is text, not markup, for a service that reads markup.
    tray::ShowBalloon("1 < 2 & 3", "t");
    ASSERT_TRUE(QTest::qWaitFor([&] { return service.Notices().size() == 3 && s.w->Tray()->NotificationId() == 43u; }));
    EXPECT_FALSE(s.w->Tray()->Balloon());
  }
  // The window has gone, and its notice with it.
  ASSERT_TRUE(QTest::qWaitFor([&] { return !service.Closed().empty(); }));

  const auto notices = service.Notices();
  EXPECT_EQ(notices[0].summary, qtui::FromCp1251(app::kAboutTitle));
  EXPECT_EQ(notices[0].body, kText);
  EXPECT_EQ(notices[0].icon, "dialog-information");
  EXPECT_EQ(notices[0].timeout, 5000);
  EXPECT_EQ(notices[0].replaces, 0u);
  // The second About replaces the first notice instead of stacking a copy.
  EXPECT_EQ(notices[1].replaces, 41u);
  EXPECT_EQ(notices[1].body, kText);
  EXPECT_EQ(notices[2].body, "1 &lt; 2 &amp; 3");
  EXPECT_EQ(service.Closed(), (std::vector<uint>{43u}));

  bus.unregisterObject("/org/freedesktop/Notifications");
  bus.unregisterService("org.freedesktop.Notifications");
  QDBusConnection::disconnectFromBus("fake-notifications");
  serviceThread.quit();
  serviceThread.wait();
}

}  // namespace
