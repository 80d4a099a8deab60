#include "app/qt/main_window.h"

#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QRegion>
#include <QScreen>
#include <QWheelEvent>
#include <QWindow>

#include "app/qt/lcd_field.h"
#include "app/qt/text_codec.h"
#include "tray/qt/tray_shell.h"
#include "serial/main_thread.h"

namespace qtui {
namespace {

bool g_modalErrorBoxes = true;

// The window shows three indicator pictures; the bound only keeps a caller
// that shows ever new ones from growing the cache without end.
constexpr std::size_t kMaxConvertedPictures = 16;

bool SamePicture(const app::TBitmap& a, const app::TBitmap& b) {
  return a.width == b.width && a.height == b.height && a.transparent == b.transparent &&
         a.transparentColor == b.transparentColor && a.pixels == b.pixels;
}

std::optional<std::string> ReadQtResource(const QString& path) {
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly)) return std::nullopt;
  QByteArray b = f.readAll();
  return std::string(b.constData(), static_cast<size_t>(b.size()));
}

app::TBitmap LayoutPicture(const char* name) {
  auto data = ReadQtResource(QStringLiteral(":/pictures/") + QLatin1String(name) + QStringLiteral(".bmp"));
  if (!data) return {};
  try {
    return app::DecodeBmp(*data);
  } catch (const app::EInvalidGraphic&) {
    return {};
  }
}

QFont LcdFont(int pixelSize, bool bold, bool tahoma) {
  QFont f;
  if (tahoma) {
    f.setFamilies({"Tahoma", "DejaVu Sans", "Liberation Sans", "Verdana", "Arial"});
  } else {
    f.setFamilies({"MS Sans Serif", "Microsoft Sans Serif", "Liberation Sans", "DejaVu Sans", "Arial"});
  }
  f.setPixelSize(pixelSize);
  f.setBold(bold);
  return f;
}

app::TShiftState ShiftOf(Qt::MouseButtons buttons, Qt::KeyboardModifiers mods) {
  app::TShiftState s = 0;
  if (buttons & Qt::LeftButton) s |= app::ssLeft;
  if (buttons & Qt::RightButton) s |= app::ssRight;
  if (buttons & Qt::MiddleButton) s |= app::ssMiddle;
  if (mods & Qt::ShiftModifier) s |= app::ssShift;
  if (mods & Qt::ControlModifier) s |= app::ssCtrl;
  if (mods & Qt::AltModifier) s |= app::ssAlt;
  return s;
}

// The pointer in control coordinates, taken from its place on the screen.
// The position an event carries is relative to where the display server had
// the window; during a drag that is often a move ahead of the geometry Qt
// knows, and ClientToScreen would add the window's movement twice. Mapping
// back from the screen with the geometry ClientToScreen uses cancels exactly.
QPoint ControlPoint(QObject* control, const QMouseEvent* event) {
  return static_cast<QWidget*>(control)->mapFromGlobal(event->globalPosition()).toPoint();
}

}  // namespace

ResourceLoader EmbeddedResources() {
  return [](int id) { return ReadQtResource(QStringLiteral(":/rcdata/%1.bmp").arg(id)); };
}

void MainWindow::SetErrorBoxesModal(bool modal) { g_modalErrorBoxes = modal; }

QPixmap ToPixmap(const app::TBitmap& bmp) {
  QImage img(bmp.width, bmp.height, QImage::Format_ARGB32);
  for (int y = 0; y < bmp.height; ++y) {
    auto* line = reinterpret_cast<QRgb*>(img.scanLine(y));
    for (int x = 0; x < bmp.width; ++x) {
      app::TColor c = bmp.Pixel(x, y);
      const bool clear = bmp.transparent && c == bmp.transparentColor;
      line[x] = clear ? qRgba(0, 0, 0, 0) : qRgb(static_cast<int>(c & 0xFF), static_cast<int>((c >> 8) & 0xFF), static_cast<int>((c >> 16) & 0xFF));
    }
  }
  return QPixmap::fromImage(img);
}

MainWindow::MainWindow(std::string programDir, ResourceLoader resources)
    : QWidget(nullptr, Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint), resources_(std::move(resources)) {
  trayShell_ = std::make_unique<TrayShell>(this);
  tray::SetShellApi(trayShell_.get());
  // The port's event thread hands its batches to this thread through the
  // serial layer's queue; Qt's loop serves it, and its errors get our box.
  comm::SetMainThread();
  comm::SetWakeMainThreadHook([] {
    QMetaObject::invokeMethod(
        qApp, [] { comm::ServeMainThread(); }, Qt::QueuedConnection);
  });
  form_ = std::make_unique<app::TForm1>(*this, std::move(programDir));
  comm::SetApplicationErrorHandler([this](const std::exception& e) { form_->ShowException(e.what()); });
  BuildLayout();
  BuildPopupMenu();
  form_->FormCreate();
}

MainWindow::~MainWindow() {
  // The port list's editor reports its text once more when it loses the
  // focus while its widgets go; by then the settings are gone.
  disconnect(lcom_, nullptr, this, nullptr);
  // FormDestroy takes the tray icon away; the window is still whole here.
  form_->FormDestroy();
  if (&tray::ShellApi() == trayShell_.get()) tray::SetShellApi(nullptr);
  comm::SetApplicationErrorHandler(nullptr);
  comm::SetWakeMainThreadHook(nullptr);
}

void MainWindow::BuildPopupMenu() {
  popupMenu1_ = new QMenu(this);
  QAction* about1 = popupMenu1_->addAction(FromCp1251("About"));
  QAction* close1 = popupMenu1_->addAction(FromCp1251("Close"));
  about1->setObjectName("About1");
  close1->setObjectName("Close1");
  connect(about1, &QAction::triggered, this, [this] { form_->Dispatch([this] { form_->About1Click(); }); });
  connect(close1, &QAction::triggered, this, [this] { form_->Dispatch([this] { form_->Close1Click(); }); });
}

bool MainWindow::DragsWindow(QObject* control) const {
  return control == fon_ || control == label1_ || control == label2_ || control == label3_ || control == label4_ || control == arrow_ ||
         control == arrow2_ || control == ed_;
}

bool MainWindow::OpensPopupMenu(QObject* control) const { return DragsWindow(control) && control != ed_; }

QLabel* MainWindow::AddLabel(const char* caption, int left, int top, int width, int height, bool bold) {
  auto* l = new QLabel(FromCp1251(caption), this);
  l->setFont(LcdFont(13, bold, false));
  l->setStyleSheet("color: rgb(255,255,0); background: transparent;");
  l->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
  l->move(left, top);
  // Labels size to their caption and keep their left edge.
  l->adjustSize();
  l->resize(std::max(width, l->width()), height);
  l->installEventFilter(this);
  return l;
}

QLabel* MainWindow::AddPicture(const QPixmap& pixmap, int left, int top) {
  auto* l = new QLabel(this);
  l->setPixmap(pixmap);
  l->setGeometry(left, top, pixmap.width(), pixmap.height());
  l->setAttribute(Qt::WA_TranslucentBackground);
  l->installEventFilter(this);
  return l;
}

void MainWindow::BuildLayout() {
  setFixedSize(346, 178);
  setAutoFillBackground(true);
  QPalette pal = palette();
  pal.setColor(QPalette::Window, QColor(128, 0, 0));
  setPalette(pal);

  background_ = LayoutPicture("background");
  fon_ = AddPicture(ToPixmap(background_), -1, -1);
  label2_ = AddLabel("Status COM port...", 37, 96, 105, 16, false);
  label1_ = AddLabel("Hz", 275, 50, 19, 16, true);

  app::TBitmap close = LayoutPicture("close");
  if (close.width > 0) {
    // Drawn transparent: only the colour of the bottom-left pixel is left out.
    close.transparent = true;
    close.transparentColor = close.Pixel(0, close.height - 1);
  }
  image1_ = AddPicture(ToPixmap(close), 322, 5);
  app::TBitmap lamp = LayoutPicture("lamp");
  lamp.transparent = true;
  lamp.transparentColor = 0xFFFFFF;
  arrow_ = AddPicture(ToPixmap(lamp), 277, 100);
  arrow2_ = AddPicture(ToPixmap(lamp), 294, 100);
  label3_ = AddLabel("------", 275, 64, 31, 16, true);
  label4_ = AddLabel("ping", 275, 78, 31, 16, true);

  lcom_ = new QComboBox(this);
  lcom_->setEditable(true);
  for (int i = 1; i <= 15; ++i) lcom_->addItem(QStringLiteral("COM%1").arg(i));
  lcom_->setEditText(QStringLiteral("COM5"));
  lcom_->setGeometry(256, 150, 63, 21);
  lcom_->setFont(LcdFont(11, false, true));
  lcom_->setToolTip(QStringLiteral("Select port"));
  lcom_->setStyleSheet("QComboBox, QComboBox QLineEdit, QComboBox QAbstractItemView { background: black; color: rgb(255,255,0); }");
  lcom_->installEventFilter(this);

  ed_ = new LcdField(form_->ed, [this](const std::function<void()>& input) { form_->Dispatch(input); }, this);
  ed_->setGeometry(35, 49, 200, 47);

  setTabOrder(lcom_, ed_);

  // Every wheel message over the window, whichever child is under the
  // pointer, goes to FormMouseWheel; the port list's own edit included, so
  // the list never changes its item under the wheel.
  for (QWidget* child : findChildren<QWidget*>()) child->installEventFilter(this);

  timer1_ = new QTimer(this);
  timer1_->setInterval(3000);
  connect(timer1_, &QTimer::timeout, this, [this] { form_->Dispatch([this] { form_->Timer1Timer(); }); });
  // The port list raises its events as the Windows combo box does: a pick
  // from the list (mouse or arrow keys) is a click and then a change, each a
  // run of lcomChange, even when the same entry is picked again; every edit
  // of the typed text is a change. Programmatic text changes raise nothing.
  lcom_->setInsertPolicy(QComboBox::NoInsert);
  connect(lcom_, QOverload<int>::of(&QComboBox::activated), this, [this](int) {
    form_->Dispatch([this] { form_->lcomChange(); });
    form_->Dispatch([this] { form_->lcomChange(); });
  });
  connect(lcom_->lineEdit(), &QLineEdit::textEdited, this, [this](const QString&) {
    form_->Dispatch([this] { form_->lcomChange(); });
  });

  // Centred on the screen when first shown.
  if (QScreen* screen = QGuiApplication::primaryScreen()) {
    QRect r = screen->availableGeometry();
    move(r.center() - QPoint(width() / 2, height() / 2));
  }
}

QLabel* MainWindow::Image(app::TImageId id) const {
  switch (id) {
    case app::TImageId::arrow: return arrow_;
    case app::TImageId::arrow2: return arrow2_;
    case app::TImageId::Image1: return image1_;
  }
  return nullptr;
}

void MainWindow::SetDoubleBuffered() {}  // Qt widgets always paint double buffered

std::optional<std::string> MainWindow::LoadResource(int id) { return resources_ ? resources_(id) : std::nullopt; }

const app::TBitmap& MainWindow::BackgroundPicture() { return background_; }

void MainWindow::SetWindowRegion(std::optional<app::TRegion> region) {
  if (!region) {
    clearMask();
    return;
  }
  QRegion r;
  for (const auto& rc : region->rects) r += QRect(rc.left, rc.top, rc.right - rc.left, rc.bottom - rc.top);
  setMask(r);
}

std::string MainWindow::LcomText() { return ToCp1251(lcom_->currentText()); }

void MainWindow::SetLcomText(const std::string& text) {
  QSignalBlocker block(lcom_);
  lcom_->setEditText(FromCp1251(text));
}

void MainWindow::SetStatusText(const std::string& text) {
  label2_->setText(FromCp1251(text));
  label2_->adjustSize();
}

QPixmap MainWindow::PixmapOf(const app::TBitmap& picture) {
  // Known by their pixels, not by where the caller keeps them: a table
  // loaded again holds other pictures at the same addresses.
  for (const ConvertedPicture& c : converted_) {
    if (SamePicture(c.bitmap, picture)) return c.pixmap;
  }
  if (converted_.size() >= kMaxConvertedPictures) converted_.erase(converted_.begin());
  converted_.push_back({picture, ToPixmap(picture)});
  return converted_.back().pixmap;
}

void MainWindow::ShowPicture(app::TImageId image, const app::TBitmap& picture) {
  QLabel* l = Image(image);
  const QPixmap p = PixmapOf(picture);
  // The picture it already shows: nothing to repaint or send to the display.
  if (l->pixmap().cacheKey() == p.cacheKey()) return;
  l->setPixmap(p);
  l->resize(p.size());
}

// What QLabel draws, one rectangle of the exposed region at a time. The
// window's outline and the opaque field cut that region into many
// rectangles; drawn through such a clip in one go, a picture as tall as the
// background is split by Qt's raster engine over a pool of four threads that
// then stay for 30 s. Clipped to one rectangle it takes the single-threaded
// path, and the pixels are the same.
void MainWindow::PaintBackground(const QPaintEvent* event) {
  QPainter painter(fon_);
  const QPixmap picture = fon_->pixmap();
  for (const QRect& r : event->region()) {
    painter.setClipRect(r);
    painter.drawPixmap(0, 0, picture);
  }
}

int MainWindow::ImageTop(app::TImageId image) { return Image(image)->y(); }

void MainWindow::SetImageTop(app::TImageId image, int top) {
  QLabel* l = Image(image);
  l->move(l->x(), top);
}

void MainWindow::SetTimerEnabled(bool enabled) {
  if (enabled) {
    timer1_->start();
  } else {
    timer1_->stop();
  }
}

void MainWindow::PostFieldClick() {
  const QPointF at(0, 0);
  QCoreApplication::postEvent(ed_, new QMouseEvent(QEvent::MouseButtonPress, at, ed_->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier));
  QCoreApplication::postEvent(ed_, new QMouseEvent(QEvent::MouseButtonRelease, at, ed_->mapToGlobal(at), Qt::LeftButton, Qt::NoButton, Qt::NoModifier));
}

void MainWindow::FieldChanged() {
  if (ed_) ed_->update();
}

void MainWindow::FocusField() { ed_->setFocus(Qt::OtherFocusReason); }

int MainWindow::Left() { return x(); }
int MainWindow::Top() { return y(); }
void MainWindow::SetBounds(int left, int top) { move(left, top); }

void MainWindow::ClientToScreen(int& x, int& y) {
  QPoint p = mapToGlobal(QPoint(x, y));
  x = p.x();
  y = p.y();
}

void MainWindow::CloseWindow() { close(); }

void MainWindow::Beep() { QApplication::beep(); }

void MainWindow::ShowErrorBox(const std::string& caption, const std::string& text) {
  errorBoxes_ << FromCp1251(text);
  if (!g_modalErrorBoxes) return;
  QMessageBox box(QMessageBox::Critical, FromCp1251(caption), FromCp1251(text), QMessageBox::Ok, this);
  box.exec();
}

void* MainWindow::WindowHandle() { return reinterpret_cast<void*>(winId()); }

void MainWindow::Wheel(QWheelEvent* event) {
  // One message per notch: a high-resolution wheel's small steps are summed
  // until they make a notch, a coarse one is one message however large.
  // What is left over after a notch counts towards the next one, so a swipe
  // gives as many steps as the notches it adds up to.
  const int delta = event->angleDelta().y();
  if (delta == 0) return;
  if (std::abs(delta) >= 120) {
    wheelRemainder_ = 0;
    form_->Dispatch([this, delta] { form_->FormMouseWheel(delta); });
    return;
  }
  wheelRemainder_ += delta;
  if (std::abs(wheelRemainder_) >= 120) {
    const int notch = wheelRemainder_ > 0 ? 120 : -120;
    wheelRemainder_ -= notch;
    form_->Dispatch([this, notch] { form_->FormMouseWheel(notch); });
  }
}

void MainWindow::wheelEvent(QWheelEvent* event) {
  Wheel(event);
  event->accept();
}

bool MainWindow::eventFilter(QObject* watched, QEvent* event) {
  switch (event->type()) {
    case QEvent::Paint:
      if (watched != fon_) break;
      PaintBackground(static_cast<QPaintEvent*>(event));
      return true;
    case QEvent::Wheel:
      Wheel(static_cast<QWheelEvent*>(event));
      return true;
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick: {
      // A double click is a press of its own, as the platform reports it.
      auto* me = static_cast<QMouseEvent*>(event);
      if (watched == image1_) {
        form_->Dispatch([this] { form_->Image1MouseDown(); });
        return true;
      }
      if (!DragsWindow(watched)) break;
      const QPoint p = ControlPoint(watched, me);
      form_->Dispatch([this, p] { form_->FormMouseDown(p.x(), p.y()); });
      // A Wayland client may not place its own window: the compositor moves
      // it, from this press on.
      if (me->button() == Qt::LeftButton && me->buttons() == Qt::LeftButton && me->modifiers() == Qt::NoModifier &&
          QGuiApplication::platformName().startsWith(QLatin1String("wayland")) && windowHandle()) {
        windowHandle()->startSystemMove();
      }
      // The field also takes the press: it places its caret.
      return watched != ed_;
    }
    case QEvent::MouseButtonRelease:
      if (watched == image1_) {
        form_->Dispatch([this] { form_->Image1MouseUp(); });
        return true;
      }
      break;
    case QEvent::MouseMove:
      if (DragsWindow(watched)) {
        auto* me = static_cast<QMouseEvent*>(event);
        const QPoint p = ControlPoint(watched, me);
        const app::TShiftState s = ShiftOf(me->buttons(), me->modifiers());
        form_->Dispatch([this, s, p] { form_->FormMouseMove(s, p.x(), p.y()); });
        return true;
      }
      break;
    case QEvent::ContextMenu:
      if (OpensPopupMenu(watched)) {
        popupMenu1_->popup(static_cast<QContextMenuEvent*>(event)->globalPos());
        return true;
      }
      // A right click on the close picture closes the window at its release.
      if (watched == image1_) return true;
      break;
    default:
      break;
  }
  return QWidget::eventFilter(watched, event);
}

}  // namespace qtui
