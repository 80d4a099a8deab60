#include "ui/qt/main_window.h"

#include <QApplication>
#include <QGuiApplication>
#include <QMenu>
#include <QMessageBox>
#include <QMouseEvent>
#include <QRegion>
#include <QScreen>
#include <QShowEvent>
#include <QWheelEvent>
#include <QWindow>
#include <algorithm>
#include <utility>
#include <vector>

#include "app/pictures.h"
#include "app/remote_command.h"
#include "serial/main_thread.h"
#include "ui/qt/accessible_window.h"
#include "ui/qt/layout_qt.h"
#include "ui/qt/lcd_field.h"
#include "ui/qt/picture_label.h"
#include "ui/qt/pictures.h"
#include "ui/qt/port_list.h"
#include "ui/qt/remote_server.h"
#include "ui/qt/text_codec.h"
#include "ui/qt/tray_shell.h"
#include "ui/qt/window_keys.h"

namespace qtui {
namespace {

// The window shows three indicator pictures; the bound only keeps a caller
// that shows ever new ones from growing the cache without end.
constexpr std::size_t kMaxConvertedPictures = 16;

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

MainWindow::MainWindow(std::string settingsFolder, app::ErrorBoxMode errorBoxes, app::ResourceLoader resources,
                       std::optional<TChannelClaim> channel)
    : QWidget(nullptr, Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint),
      errorBoxMode_(errorBoxes),
      resources_(std::move(resources)) {
  // Without a title of its own Qt leaves the X window's WM_NAME empty.
  setWindowTitle(FromCp1251(app::kWindowTitle));
  trayShell_ = std::make_unique<TrayShell>(this);
  tray::SetShellApi(trayShell_.get());
  // The port's event thread hands its batches to this thread through the
  // serial layer's queue; Qt's loop serves it, and its errors get our box.
  comm::SetMainThread();
  comm::SetWakeMainThreadHook([] {
    QMetaObject::invokeMethod(
        qApp, [] { comm::ServeMainThread(); }, Qt::QueuedConnection);
  });
  const std::string channelFolder = settingsFolder.empty() ? app::RemoteChannelFolder() : settingsFolder;
  form_ = std::make_unique<app::TForm1>(*this, std::move(settingsFolder));
  comm::SetApplicationErrorHandler([this](const std::exception& e) { form_->ShowException(e.what()); });
  InstallAccessibility();
  BuildLayout();
  BuildPopupMenu();
  new WindowKeys(*this);
  form_->FormCreate();
  // The window's outline is cut; from here on the background is its pixmap,
  // and the quarter megabyte of decoded pixels need not stay.
  background_ = app::TBitmap{};
  if (!channel) channel = ClaimChannel(channelFolder);
  remote_ = std::make_unique<RemoteServer>(app::RemoteRequestHandler(*form_), std::move(*channel));
}

MainWindow::~MainWindow() {
  remote_.reset();
  lcom_->Detach();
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

std::optional<app::TControlId> MainWindow::ControlOf(QObject* object) const {
  const auto found = std::find(controls_.begin(), controls_.end(), object);
  if (object == nullptr || found == controls_.end()) return std::nullopt;
  return static_cast<app::TControlId>(found - controls_.begin());
}

bool MainWindow::DragsWindow(QObject* control) const {
  const auto id = ControlOf(control);
  return id && app::LayoutOf(*id).dragsWindow;
}

bool MainWindow::OpensPopupMenu(QObject* control) const {
  const auto id = ControlOf(control);
  return id && app::LayoutOf(*id).opensPopupMenu;
}

QLabel* MainWindow::AddLabel(const app::TControlLayout& control) {
  auto* l = new QLabel(FromCp1251(control.text), this);
  l->setFont(ToQFont(*control.font));
  // A palette rather than a style sheet: each sheet sets up Qt's style sheet
  // machinery for its widget at start-up, for two colours.
  QPalette colours = l->palette();
  colours.setColor(QPalette::WindowText, ToQColor(control.font->color));
  if (!control.transparent) {
    colours.setColor(QPalette::Window, ToQColor(control.color));
    l->setAutoFillBackground(true);
  }
  l->setPalette(colours);
  l->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
  l->move(control.left, control.top);
  // Labels size to their caption and keep their left edge.
  l->adjustSize();
  l->resize(std::max(control.width, l->width()), control.height);
  l->installEventFilter(this);
  return l;
}

PictureLabel* MainWindow::AddPicture(const app::TControlLayout& control, const app::TBitmap& picture) {
  const QPixmap pixmap = ToPixmap(app::LayoutPictureShown(control, picture));
  auto* l = new PictureLabel(this);
  // Sized to its picture, as the layout's images are, and where it lies in
  // the layout; what of it lies outside the window is not the window's.
  l->Place(QPoint(control.left, control.top), rect());
  l->Show(pixmap, Drawings(LayoutPictureName(control)));
  l->setAttribute(Qt::WA_TranslucentBackground);
  l->installEventFilter(this);
  return l;
}

void MainWindow::BuildLayout() {
  setFixedSize(app::kClientWidth, app::kClientHeight);
  setAutoFillBackground(true);
  QPalette pal = palette();
  pal.setColor(QPalette::Window, ToQColor(app::clMaroon));
  setPalette(pal);

  // Created in the layout's order, so each is drawn over the ones before it.
  background_ = EmbeddedPicture(LayoutPictureName(app::LayoutOf(app::TControlId::fon)));
  for (const app::TControlLayout& c : app::kLayout) {
    QWidget* w = nullptr;
    switch (c.kind) {
      case app::TControlKind::image:
        w = AddPicture(c, c.id == app::TControlId::fon ? background_ : EmbeddedPicture(LayoutPictureName(c)));
        break;
      case app::TControlKind::label:
        w = AddLabel(c);
        break;
      case app::TControlKind::comboBox:
        w = lcom_ = new PortList(c, *form_, this);
        lcom_->installEventFilter(this);
        break;
      case app::TControlKind::maskEdit:
        w = ed_ = new LcdField(
            form_->ed, [this](const std::function<void()>& input) { form_->Dispatch(input); }, this);
        ed_->setGeometry(c.left, c.top, c.width, c.height);
        break;
    }
    controls_[static_cast<size_t>(c.id)] = w;
  }

  // The lamps change while the window stands, one at every tick: each is
  // drawn with the part of the background under it, as one opaque picture.
  for (app::TControlId lamp : {app::TControlId::arrow, app::TControlId::arrow2})
    Picture(lamp)->SetBackdrop(Background());

  indicatorDrawings_.AddIndicators();

  // The Tab key goes round the input controls in the layout's tab order.
  for (size_t i = 1; i < app::kTabOrder.size(); ++i)
    setTabOrder(Control(app::kTabOrder[i - 1]), Control(app::kTabOrder[i]));

  // Every wheel message over the window, whichever child is under the
  // pointer, goes to FormMouseWheel; the port list's own edit included, so
  // the list never changes its item under the wheel.
  for (QWidget* child : findChildren<QWidget*>()) child->installEventFilter(this);

  timer1_ = new QTimer(this);
  timer1_->setInterval(app::kTimer1Interval);
  // A coarse timer may fire up to 5 % of its interval early, and the core
  // holds back a send that comes sooner than 50 ms before a whole period.
  timer1_->setTimerType(Qt::PreciseTimer);
  connect(timer1_, &QTimer::timeout, this, [this] { form_->Dispatch([this] { form_->Timer1Timer(); }); });

  // Centred on the screen's work area when first shown. Not from
  // QRect::center(), which lies half a pixel up and left of the middle of an
  // area of even size: the window would open one pixel up and left of centre.
  if (QScreen* screen = QGuiApplication::primaryScreen()) {
    const QRect r = screen->availableGeometry();
    move(app::CentredStart(r.x(), r.width(), width()), app::CentredStart(r.y(), r.height(), height()));
  }
}

PictureLabel* MainWindow::Image(app::TImageId id) const {
  switch (id) {
    case app::TImageId::arrow:
      return Picture(app::TControlId::arrow);
    case app::TImageId::arrow2:
      return Picture(app::TControlId::arrow2);
    case app::TImageId::Image1:
      return Picture(app::TControlId::Image1);
  }
  return nullptr;
}

void MainWindow::SetDoubleBuffered() {}  // Qt widgets always paint double buffered

std::optional<std::string> MainWindow::LoadResource(int id) { return resources_ ? resources_(id) : std::nullopt; }

const app::TBitmap& MainWindow::BackgroundPicture() {
  // Start-up let it go once the outline was cut; asked again, it is decoded again.
  if (background_.pixels.empty()) background_ = EmbeddedPicture(LayoutPictureName(app::LayoutOf(app::TControlId::fon)));
  return background_;
}

void MainWindow::SetWindowRegion(std::optional<app::TRegion> region) {
  if (!region) {
    clearMask();
    return;
  }
  QRegion r;
  for (const auto& rc : region->rects) r += QRect(rc.left, rc.top, rc.right - rc.left, rc.bottom - rc.top);
  setMask(r);
}

std::string MainWindow::LcomText() { return lcom_->Text(); }

void MainWindow::SetLcomText(const std::string& text) { lcom_->SetText(text); }

void MainWindow::SetStatusText(const std::string& text) {
  StatusLabel()->setText(FromCp1251(text));
  StatusLabel()->adjustSize();
}

QPixmap MainWindow::PixmapOf(const app::TBitmap& picture) {
  // Known by their pixels, not by where the caller keeps them: a table
  // loaded again holds other pictures at the same addresses.
  for (const ConvertedPicture& c : converted_) {
    if (app::SamePicture(c.bitmap, picture)) return c.pixmap;
  }
  if (converted_.size() >= kMaxConvertedPictures) converted_.erase(converted_.begin());
  converted_.push_back({picture, ToPixmap(picture)});
  return converted_.back().pixmap;
}

void MainWindow::ShowPicture(app::TImageId image, const app::TBitmap& picture) {
  PictureLabel* l = Image(image);
  // Before the picture, which may be the one shown already: the layout's
  // lamp looks like the green one, and the state it tells differs.
  AnnounceLamp(l);
  const QPixmap p = PixmapOf(picture);
  // The picture it already shows: nothing to repaint or send to the display.
  if (l->pixmap().cacheKey() == p.cacheKey()) return;
  l->Show(p, indicatorDrawings_.Of(picture));
}

int MainWindow::ImageTop(app::TImageId image) { return Image(image)->y(); }

void MainWindow::SetImageTop(app::TImageId image, int top) {
  PictureLabel* l = Image(image);
  l->move(l->x(), top);
}

void MainWindow::SetTimerEnabled(bool enabled) {
  if (enabled) {
    timer1_->start();
  } else {
    timer1_->stop();
  }
}

void MainWindow::RestartTimer() {
  if (timer1_->isActive()) timer1_->start();
}

int MainWindow::TimerInterval() { return timer1_->interval(); }

void MainWindow::PostFieldClick() {
  const QPointF at(0, 0);
  QCoreApplication::postEvent(ed_, new QMouseEvent(QEvent::MouseButtonPress, at, ed_->mapToGlobal(at), Qt::LeftButton,
                                                   Qt::LeftButton, Qt::NoModifier));
  QCoreApplication::postEvent(ed_, new QMouseEvent(QEvent::MouseButtonRelease, at, ed_->mapToGlobal(at), Qt::LeftButton,
                                                   Qt::NoButton, Qt::NoModifier));
}

void MainWindow::FieldChanged() {
  if (ed_) ed_->Changed();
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

void MainWindow::BringToFront() {
  // Minimised by the window manager: back as it was.
  if (isMinimized()) {
    showNormal();
  } else {
    show();
  }
  raise();
  activateWindow();
}

void MainWindow::Beep() { QApplication::beep(); }

void MainWindow::ShowErrorBox(const std::string& caption, const std::string& text) {
  errorBoxes_ << QString::fromStdString(text);
  if (errorBoxMode_ == app::ErrorBoxMode::recorded) return;
  QMessageBox box(QMessageBox::Critical, QString::fromStdString(caption), QString::fromStdString(text), QMessageBox::Ok,
                  this);
  box.exec();
  // On Windows the owner is active again when its box closes, and the field
  // has its focus back; without a window manager nobody would do that here.
  if (isVisible() && !isActiveWindow()) activateWindow();
}

void MainWindow::Post(std::function<void()> work) {
  // Bound to the window: work still queued when the window goes is dropped
  // with it.
  QMetaObject::invokeMethod(this, std::move(work), Qt::QueuedConnection);
}

void* MainWindow::WindowHandle() { return reinterpret_cast<void*>(winId()); }

void MainWindow::Wheel(QWheelEvent* event) {
  const int delta = wheelNotches_.Feed(event->angleDelta().y());
  if (delta == 0) return;
  form_->Dispatch([this, delta] { form_->FormMouseWheel(delta); });
  ed_->Changed();
}

void MainWindow::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  if (shown_) return;
  shown_ = true;
  // A new window is not always made active (focus-stealing prevention, an
  // autostart, no window manager); ask for it, so the field holds the focus
  // when the window first shows, as it does on Windows.
  activateWindow();
}

void MainWindow::wheelEvent(QWheelEvent* event) {
  Wheel(event);
  event->accept();
}

bool MainWindow::eventFilter(QObject* watched, QEvent* event) {
  switch (event->type()) {
    case QEvent::Wheel:
      Wheel(static_cast<QWheelEvent*>(event));
      return true;
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick: {
      // A double click is a press of its own, as the platform reports it.
      auto* me = static_cast<QMouseEvent*>(event);
      if (watched == Control(app::TControlId::Image1)) {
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
      if (watched == Control(app::TControlId::Image1)) {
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
      if (watched == Control(app::TControlId::Image1)) return true;
      break;
    default:
      break;
  }
  return QWidget::eventFilter(watched, event);
}

}  // namespace qtui
