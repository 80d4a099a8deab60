// The desktop's notification service as a test stands it up on a private
// session bus: it records what it is asked and answers with fixed ids.
#pragma once

#include <QMutex>
#include <QObject>
#include <QStringList>
#include <QVariantMap>
#include <vector>

namespace testing_support {

class FakeNotifications : public QObject {
  Q_OBJECT
  Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")
 public:
  struct Notice {
    QString app, icon, summary, body;
    QVariantMap hints;
    uint replaces;
    int timeout;
  };

  std::vector<Notice> Notices() const {
    QMutexLocker lock(&mutex_);
    return notices_;
  }
  std::vector<uint> Closed() const {
    QMutexLocker lock(&mutex_);
    return closed_;
  }

 public slots:  // NOLINT(readability-redundant-access-specifiers): the label moc reads
  QStringList GetCapabilities() { return {"body", "body-markup"}; }
  uint Notify(const QString& app, uint replaces, const QString& icon, const QString& summary, const QString& body,
              const QStringList&, const QVariantMap& hints, int timeout) {
    QMutexLocker lock(&mutex_);
    notices_.push_back({app, icon, summary, body, hints, replaces, timeout});
    return 40 + static_cast<uint>(notices_.size());
  }
  void CloseNotification(uint id) {
    QMutexLocker lock(&mutex_);
    closed_.push_back(id);
  }

 private:
  mutable QMutex mutex_;
  std::vector<Notice> notices_;
  std::vector<uint> closed_;
};

}  // namespace testing_support
