#include "ui/qt/tray_shell.h"

#include <QApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QStyle>
#include <cstring>
#include <string_view>

#include "ui/qt/program_icon.h"
#include "ui/qt/text_codec.h"

namespace qtui {
namespace {

const QString kNotifyService = QStringLiteral("org.freedesktop.Notifications");
const QString kNotifyPath = QStringLiteral("/org/freedesktop/Notifications");
constexpr int kBusTimeoutMs = 1000;

// A fixed text field up to its first zero, never past its end.
template <size_t N>
QString FieldText(const char (&field)[N]) {
  return FromCp1251(std::string_view(field, strnlen(field, N)));
}

struct InfoIcon {
  tray::DWORD flag;
  QSystemTrayIcon::MessageIcon trayIcon;
  QStyle::StandardPixmap pixmap;
  const char* freedesktopName;
};
constexpr InfoIcon kInfoIcons[] = {
    {tray::NIIF_NONE, QSystemTrayIcon::NoIcon, QStyle::SP_CustomBase, ""},
    {tray::NIIF_INFO, QSystemTrayIcon::Information, QStyle::SP_MessageBoxInformation, "dialog-information"},
    {tray::NIIF_WARNING, QSystemTrayIcon::Warning, QStyle::SP_MessageBoxWarning, "dialog-warning"},
    {tray::NIIF_ERROR, QSystemTrayIcon::Critical, QStyle::SP_MessageBoxCritical, "dialog-error"},
};

const InfoIcon& InfoIconOf(tray::DWORD infoFlags) {
  for (const auto& i : kInfoIcons)
    if (i.flag == (infoFlags & 0x0F)) return i;
  return kInfoIcons[0];
}

QIcon StandardIcon(QStyle::StandardPixmap p) {
  return p == QStyle::SP_CustomBase ? QIcon() : QApplication::style()->standardIcon(p);
}

}  // namespace

bool TrayShell::SystemTrayAvailable() { return QSystemTrayIcon::isSystemTrayAvailable(); }

bool TrayShell::NotificationServiceAvailable() {
  QDBusConnection bus = QDBusConnection::sessionBus();
  if (!bus.isConnected() || !bus.interface()) return false;
  if (bus.interface()->isServiceRegistered(kNotifyService)) return true;
  // A service the bus starts on demand counts as there.
  QDBusMessage ask = QDBusMessage::createMethodCall("org.freedesktop.DBus", "/org/freedesktop/DBus",
                                                    "org.freedesktop.DBus", "ListActivatableNames");
  QDBusMessage reply = bus.call(ask, QDBus::Block, kBusTimeoutMs);
  return reply.type() == QDBusMessage::ReplyMessage &&
         reply.arguments().value(0).toStringList().contains(kNotifyService);
}

TrayShell::TrayShell(QWidget* window)
    : TrayAvailable(&TrayShell::SystemTrayAvailable),
      NotificationsAvailable(&TrayShell::NotificationServiceAvailable),
      window_(window) {}

TrayShell::~TrayShell() { HideNotice(); }

tray::HICON TrayShell::LoadIconA(tray::HINSTANCE hInstance, tray::LPCSTR lpIconName) {
  // Only the system's shared information icon exists here; the handle is
  // ours and means something to this shell alone.
  if (hInstance == nullptr && lpIconName == tray::MakeIntResourceA(tray::IDI_INFORMATION)) {
    Information();
    return &information_;
  }
  return nullptr;
}

const QIcon& TrayShell::Information() {
  // Looked up in the icon theme when first asked for, not at start-up: on a
  // desktop the search through the theme's folders costs more than the
  // whole window does.
  if (information_.isNull()) information_ = StandardIcon(QStyle::SP_MessageBoxInformation);
  return information_;
}

tray::BOOL TrayShell::Shell_NotifyIconA(tray::DWORD dwMessage, tray::NOTIFYICONDATAA* lpData) {
  if (!lpData) return 0;
  const bool same = present_ && lpData->hWnd == hWnd_ && lpData->uID == uID_;
  switch (dwMessage) {
    case tray::NIM_ADD:
      // As the Windows shell does, an icon that is there already is not
      // added again; the caller ignores the answer.
      if (present_) return 0;
      present_ = true;
      hWnd_ = lpData->hWnd;
      uID_ = lpData->uID;
      icon_ = QIcon();
      tip_.clear();
      Apply(*lpData);
      return 1;
    case tray::NIM_MODIFY:
      if (!same) return 0;
      Apply(*lpData);
      return 1;
    case tray::NIM_DELETE:
      if (!same) return 0;
      present_ = false;
      systemIcon_.reset();
      HideNotice();
      return 1;
    default:
      return 0;
  }
}

void TrayShell::Apply(const tray::NOTIFYICONDATAA& data) {
  if (data.uFlags & tray::NIF_ICON) icon_ = data.hIcon == &information_ ? Information() : QIcon();
  if (data.uFlags & tray::NIF_TIP) tip_ = FieldText(data.szTip);
  if (systemIcon_ || TrayAvailable()) EnsureSystemIcon();
  if (data.uFlags & tray::NIF_INFO) {
    const QString text = FieldText(data.szInfo);
    // An empty text takes the balloon away, as on Windows.
    if (text.isEmpty()) {
      HideNotice();
    } else {
      ShowNotice(FieldText(data.szInfoTitle), text, data.dwInfoFlags, static_cast<int>(data.uTimeout));
    }
  }
}

void TrayShell::EnsureSystemIcon() {
  if (!systemIcon_) systemIcon_ = std::make_unique<QSystemTrayIcon>();
  // A Linux tray tells programs apart by their icons, so the program's own
  // stands where Windows shows the system's information icon.
  const QIcon own = QApplication::windowIcon();
  systemIcon_->setIcon(!own.isNull() ? own : icon_.isNull() ? Information() : icon_);
  systemIcon_->setToolTip(tip_);
  systemIcon_->show();
}

void TrayShell::ShowNotice(const QString& title, const QString& text, tray::DWORD infoFlags, int timeoutMs) {
  lastText_ = text;
  lastTimeout_ = timeoutMs;
  const InfoIcon& icon = InfoIconOf(infoFlags);
  if (TrayAvailable()) {
    EnsureSystemIcon();
    systemIcon_->showMessage(title, text, icon.trayIcon, timeoutMs);
    lastRoute_ = Route::trayIcon;
  } else if (NotificationsAvailable()) {
    Notify(title, text, infoFlags, timeoutMs);
    lastRoute_ = Route::notifications;
  } else {
    if (!balloon_) balloon_ = std::make_unique<NoticeBalloon>();
    balloon_->ShowNotice(window_, StandardIcon(icon.pixmap), title, text, timeoutMs);
    lastRoute_ = Route::ownBalloon;
  }
}

void TrayShell::Notify(const QString& title, const QString& text, tray::DWORD infoFlags, int timeoutMs) {
  QDBusConnection bus = QDBusConnection::sessionBus();
  if (!markupKnown_) {
    QDBusMessage ask = QDBusMessage::createMethodCall(kNotifyService, kNotifyPath, kNotifyService, "GetCapabilities");
    QDBusMessage reply = bus.call(ask, QDBus::Block, kBusTimeoutMs);
    bodyMarkup_ =
        reply.type() == QDBusMessage::ReplyMessage && reply.arguments().value(0).toStringList().contains("body-markup");
    markupKnown_ = true;
  }
  // A server that reads markup would take "&" or "<" in our plain text for it.
  const QString body = bodyMarkup_ ? text.toHtmlEscaped() : text;
  // The desktop entry ties the notice to the program: its name and icon in
  // the notification list, and the user's settings for its notices.
  const QVariantMap hints{{QStringLiteral("desktop-entry"), QString::fromLatin1(kDesktopId)}};
  QDBusMessage m = QDBusMessage::createMethodCall(kNotifyService, kNotifyPath, kNotifyService, "Notify");
  m << QCoreApplication::applicationName() << notificationId_
    << QString::fromLatin1(InfoIconOf(infoFlags).freedesktopName) << title << body << QStringList() << hints
    << static_cast<qint32>(timeoutMs);
  // Not waited for: the answer only tells which notice a later one replaces.
  auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(m), this);
  connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* w) {
    QDBusPendingReply<quint32> reply = *w;
    if (reply.isValid()) notificationId_ = reply.value();
    w->deleteLater();
  });
}

void TrayShell::HideNotice() {
  if (balloon_) balloon_->hide();
  if (notificationId_ != 0) {
    QDBusMessage m = QDBusMessage::createMethodCall(kNotifyService, kNotifyPath, kNotifyService, "CloseNotification");
    m << notificationId_;
    // Sent without waiting: this runs while the program ends.
    QDBusConnection::sessionBus().send(m);
    notificationId_ = 0;
  }
}

}  // namespace qtui
