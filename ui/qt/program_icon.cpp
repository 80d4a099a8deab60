#include "ui/qt/program_icon.h"

#include <QApplication>
#include <QEvent>
#include <QImageReader>
#include <QPixmap>
#include <QPointer>
#include <QTimer>
#include <QWidget>

namespace qtui {

QIcon ProgramIcon() {
  QIcon icon;
  for (int size : {16, 22, 24, 32, 48, 64, 128, 256}) {
    const QString file = QStringLiteral(":/icons/ddsdial-%1.png").arg(size);
    // Read as the PNG it is, asking no image plugin: QIcon::addFile asks
    // every one whether it knows the file, which loads all of them.
    QImageReader reader(file, "png");
    reader.setAutoDetectImageFormat(false);
    const QImage image = reader.read();
    if (image.size() == QSize(size, size)) icon.addPixmap(QPixmap::fromImage(image));
  }
  return icon.isNull() ? QIcon::fromTheme(QLatin1String(kDesktopId)) : icon;
}

namespace {

class IconAfterFirstFrame final : public QObject {
 public:
  explicit IconAfterFirstFrame(QWidget& window) : QObject(&window), window_(&window) {
    window.installEventFilter(this);
    QTimer::singleShot(1000, this, [this] { Set(); });
  }

 protected:
  bool eventFilter(QObject*, QEvent* event) override {
    // Queued behind the paint, so the frame reaches the screen first.
    if (event->type() == QEvent::Paint)
      QMetaObject::invokeMethod(
          this, [this] { Set(); }, Qt::QueuedConnection);
    return false;
  }

 private:
  void Set() {
    if (done_) return;
    done_ = true;
    if (window_) window_->removeEventFilter(this);
    QApplication::setWindowIcon(ProgramIcon());
    deleteLater();
  }

  QPointer<QWidget> window_;
  bool done_ = false;
};

}  // namespace

void SetProgramIconAfterFirstFrame(QWidget& window) { new IconAfterFirstFrame(window); }

}  // namespace qtui
