// The program's own icon: built in at every size a window or a tray asks
// for, drawn as the LCD module, and what the tray shows.
#include "ui/qt/program_icon.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>

#include "tray/to_tray.h"
#include "ui/qt/tray_shell.h"

namespace {

TEST(ProgramIcon, EverySizeIsBuiltInAndShowsTheLcdGreen) {
  const QIcon icon = qtui::ProgramIcon();
  const QList<QSize> sizes = icon.availableSizes();
  for (int size : {16, 22, 24, 32, 48, 64, 128, 256}) {
    ASSERT_TRUE(sizes.contains(QSize(size, size))) << size;
    const QImage img = icon.pixmap(QSize(size, size)).toImage().convertToFormat(QImage::Format_ARGB32);
    ASSERT_EQ(img.size(), QSize(size, size));
    // The glass between the two digits is the window's LCD green; the
    // corners of the square outside the board are clear.
    EXPECT_EQ(img.pixelColor(size / 2, size / 2), QColor(0, 128, 0)) << size;
    EXPECT_EQ(img.pixelColor(0, 0).alpha(), 0) << size;
  }
}

TEST(ProgramIcon, TheTrayShowsTheProgramsIconWhereWindowsShowsTheInformationIcon) {
  const QIcon before = QApplication::windowIcon();
  QApplication::setWindowIcon(qtui::ProgramIcon());
  {
    qtui::TrayShell shell(nullptr);
    shell.TrayAvailable = [] { return true; };
    tray::NOTIFYICONDATAA data{};
    data.cbSize = sizeof data;
    data.uFlags = tray::NIF_ICON | tray::NIF_TIP;
    data.hIcon = shell.LoadIconA(nullptr, tray::MakeIntResourceA(tray::IDI_INFORMATION));
    ASSERT_NE(data.hIcon, nullptr);
    ASSERT_EQ(shell.Shell_NotifyIconA(tray::NIM_ADD, &data), 1);
    ASSERT_TRUE(shell.SystemIcon());
    EXPECT_EQ(shell.SystemIcon()->icon().cacheKey(), QApplication::windowIcon().cacheKey());
    shell.Shell_NotifyIconA(tray::NIM_DELETE, &data);
  }
  QApplication::setWindowIcon(before);
}

}  // namespace
