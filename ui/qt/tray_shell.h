// The shell layer of to_tray on Qt.
//
// The icon goes to the system tray when the desktop has one. Where it has
// none, the balloon still has to reach the user: through the desktop's
// notification service if one answers on the session bus, otherwise as a
// balloon of our own beside the window. Mouse actions on the icon or the
// notice are not connected to anything: the program has no handler for them.
#pragma once

#include <QIcon>
#include <QObject>
#include <QPointer>
#include <QSystemTrayIcon>
#include <functional>
#include <memory>

#include "tray/to_tray.h"
#include "ui/qt/notice_balloon.h"

namespace qtui {

class TrayShell final : public QObject, public tray::IShellApi {
  Q_OBJECT
 public:
  enum class Route { none, trayIcon, notifications, ownBalloon };

  // window: the main window, beside which our own balloon shows.
  explicit TrayShell(QWidget* window);
  ~TrayShell() override;

  tray::BOOL Shell_NotifyIconA(tray::DWORD dwMessage, tray::NOTIFYICONDATAA* lpData) override;
  tray::HICON LoadIconA(tray::HINSTANCE hInstance, tray::LPCSTR lpIconName) override;

  // What the desktop offers, asked at each notice (a tray or a notification
  // service can come up while the program runs). Tests replace them.
  std::function<bool()> TrayAvailable;
  std::function<bool()> NotificationsAvailable;

  // Observers for tests and the screenshot.
  bool IconPresent() const { return present_; }
  QString Tip() const { return tip_; }
  QSystemTrayIcon* SystemIcon() const { return systemIcon_.get(); }
  NoticeBalloon* Balloon() const { return balloon_.get(); }
  // The notification service's id of our notice; 0 until it has answered.
  quint32 NotificationId() const { return notificationId_; }
  Route LastRoute() const { return lastRoute_; }
  QString LastTitle() const { return lastTitle_; }
  QString LastText() const { return lastText_; }
  int LastTimeout() const { return lastTimeout_; }

  static bool SystemTrayAvailable();
  static bool NotificationServiceAvailable();

 private:
  void Apply(const tray::NOTIFYICONDATAA& data);
  void ShowNotice(const QString& title, const QString& text, tray::DWORD infoFlags, int timeoutMs);
  void HideNotice();
  void EnsureSystemIcon();
  const QIcon& Information();
  void Notify(const QString& title, const QString& text, tray::DWORD infoFlags, int timeoutMs);

  QPointer<QWidget> window_;
  QIcon information_;
  bool present_ = false;
  tray::HWND hWnd_ = nullptr;
  tray::UINT uID_ = 0;
  QIcon icon_;
  QString tip_;
  std::unique_ptr<QSystemTrayIcon> systemIcon_;
  std::unique_ptr<NoticeBalloon> balloon_;
  quint32 notificationId_ = 0;
  bool markupKnown_ = false;
  bool bodyMarkup_ = false;
  Route lastRoute_ = Route::none;
  QString lastTitle_, lastText_;
  int lastTimeout_ = 0;
};

}  // namespace qtui
