// A small balloon beside the window, for desktops that offer neither a tray
// nor a notification service: the notice must show all the same.
#pragma once

#include <QIcon>
#include <QPointer>
#include <QTimer>
#include <QWidget>

class QLabel;

namespace qtui {

class NoticeBalloon : public QWidget {
  Q_OBJECT
 public:
  NoticeBalloon();

  // Shows the notice beside anchor (or at the screen's corner without one)
  // and hides it after timeoutMs. A second call replaces the first notice.
  void ShowNotice(QWidget* anchor, const QIcon& icon, const QString& title, const QString& text, int timeoutMs);

  QString Title() const;
  QString Text() const;
  const QTimer& HideTimer() const { return hideTimer_; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  void PlaceBeside(QWidget* anchor);

  QLabel* icon_;
  QLabel* title_;
  QLabel* text_;
  QTimer hideTimer_;
};

}  // namespace qtui
