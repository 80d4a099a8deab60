#include "ui/qt/main_window.h"

#include <sys/mman.h>
#include <unistd.h>

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QMouseEvent>
#include <QRegion>
#include <QResource>
#include <QScreen>
#include <QShowEvent>
#include <QWheelEvent>
#include <QWindow>
#include <algorithm>
#include <cstdint>
#include <map>
#include <string_view>
#include <utility>
#include <vector>

#include "app/remote_command.h"
#include "serial/main_thread.h"
#include "ui/qt/layout_qt.h"
#include "ui/qt/lcd_field.h"
#include "ui/qt/picture_label.h"
#include "ui/qt/remote_server.h"
#include "ui/qt/text_codec.h"
#include "ui/qt/tray_shell.h"

namespace qtui {
namespace {

// The window shows three indicator pictures; the bound only keeps a caller
// that shows ever new ones from growing the cache without end.
constexpr std::size_t kMaxConvertedPictures = 16;

bool SamePicture(const app::TBitmap& a, const app::TBitmap& b) {
  return a.width == b.width && a.height == b.height && a.transparent == b.transparent &&
         a.transparentColor == b.transparentColor && a.pixels == b.pixels;
}

// The bytes of a built-in file where they lie in the executable: the
// resources are built uncompressed, so the background is decoded from them
// without a copy, and no decompressor is loaded. One that is compressed all
// the same is unpacked once and kept.
std::optional<std::string_view> ReadQtResource(const QString& path) {
  const QResource resource(path);
  if (!resource.isValid()) return std::nullopt;
  if (resource.compressionAlgorithm() == QResource::NoCompression) {
    return std::string_view(reinterpret_cast<const char*>(resource.data()), static_cast<size_t>(resource.size()));
  }
  static std::map<QString, QByteArray> unpacked;
  auto it = unpacked.find(path);
  if (it == unpacked.end()) it = unpacked.emplace(path, resource.uncompressedData()).first;
  return std::string_view(it->second.constData(), static_cast<size_t>(it->second.size()));
}

// A picture's bytes are read once, to decode it: the whole pages they fill in
// the executable's mapping go back to the system (MADV_PAGEOUT keeps what
// they hold, should they be read again), so the background's 188 kB do not
// stay resident beside its decoded pixels.
void LetGo(std::string_view bytes) {
  const auto page = static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE));
  const auto at = reinterpret_cast<std::uintptr_t>(bytes.data());
  const std::uintptr_t first = (at + page - 1) & ~(page - 1);
  const std::uintptr_t end = (at + bytes.size()) & ~(page - 1);
  if (end > first) ::madvise(reinterpret_cast<void*>(first), end - first, MADV_PAGEOUT);
}

// name: "pictures/close", "rcdata/2".
app::TBitmap EmbeddedPicture(const QString& name) {
  auto data = ReadQtResource(QStringLiteral(":/") + name + QStringLiteral(".bmp"));
  if (!data) return {};
  try {
    app::TBitmap picture = app::DecodeBmp(*data);
    LetGo(*data);
    return picture;
  } catch (const app::EInvalidGraphic&) {
    return {};
  }
}

QString LayoutPictureName(const app::TControlLayout& control) {
  return QStringLiteral("pictures/") + QLatin1String(control.picture);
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

// The drop-down opens on the port the list's text names, as the Windows
// combo box marks the item that matches its text. An editable QComboBox
// would mark the item last picked from it instead: COM1 after start-up,
// which sets only the text.
class PortList : public QComboBox {
 public:
  using QComboBox::QComboBox;

  // The drop-down is the black list with yellow text; its marked item and its
  // scroll bar take the same two colours, the bar narrow beside names this
  // short. Given to the drop-down when it first opens, not at start-up.
  void SetDropDownColours(const QString& background, const QString& text) {
    dropDownSheet_ = QStringLiteral(
                         "QAbstractItemView { background: %1; color: %2; }"
                         "QAbstractItemView { selection-background-color: %2; selection-color: %1; }"
                         "QScrollBar:vertical { background: %1; width: 7px; margin: 0; }"
                         "QScrollBar::handle:vertical { background: %2; min-height: 12px; }"
                         "QScrollBar::add-line:vertical, QScrollBar::sub-line:vertical { height: 0; border: none; }"
                         "QScrollBar::add-page:vertical, QScrollBar::sub-page:vertical { background: none; }")
                         .arg(background, text);
  }

  void showPopup() override {
    if (!dropDownSheet_.isEmpty()) {
      view()->setStyleSheet(dropDownSheet_);
      dropDownSheet_.clear();
    }
    QComboBox::showPopup();
    QItemSelectionModel* marks = view()->selectionModel();
    // Whole and in any case, as the Windows list finds an item by its text.
    const int named = findText(currentText(), Qt::MatchFixedString);
    if (named < 0) {
      marks->clear();
      return;
    }
    const QModelIndex item = model()->index(named, modelColumn(), rootModelIndex());
    marks->setCurrentIndex(item, QItemSelectionModel::ClearAndSelect);
    view()->scrollTo(item, QAbstractItemView::EnsureVisible);
  }

 private:
  QString dropDownSheet_;
};

}  // namespace

ResourceLoader EmbeddedResources() {
  return [](int id) -> std::optional<std::string> {
    auto data = ReadQtResource(QStringLiteral(":/rcdata/%1.bmp").arg(id));
    if (!data) return std::nullopt;
    return std::string(*data);
  };
}

QPixmap ToPixmap(const app::TBitmap& bmp) {
  // In the pixmap's own formats, so that it takes the pixels as they are: an
  // opaque picture without an alpha channel to check, a transparent one
  // premultiplied, which for pixels either opaque or empty is the same bits.
  QImage img(bmp.width, bmp.height, bmp.transparent ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32);
  if (img.isNull()) return {};
  // Red in the lowest byte there, in the third here. A 32-bit image's rows
  // follow each other without padding, so the pixels go in one run.
  auto* to = reinterpret_cast<QRgb*>(img.bits());
  const app::TColor* from = bmp.pixels.data();
  const std::size_t count = bmp.pixels.size();
  for (std::size_t i = 0; i < count; ++i) {
    const app::TColor c = from[i];
    to[i] = 0xFF000000u | (c & 0xFFu) << 16 | (c & 0xFF00u) | ((c >> 16) & 0xFFu);
  }
  if (bmp.transparent) {
    for (std::size_t i = 0; i < count; ++i) {
      if (from[i] == bmp.transparentColor) to[i] = qRgba(0, 0, 0, 0);
    }
  }
  return QPixmap::fromImage(std::move(img));
}

MainWindow::MainWindow(std::string programDir, ErrorBoxMode errorBoxes, ResourceLoader resources)
    : QWidget(nullptr, Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint),
      errorBoxMode_(errorBoxes),
      resources_(std::move(resources)) {
  trayShell_ = std::make_unique<TrayShell>(this);
  tray::SetShellApi(trayShell_.get());
  // The port's event thread hands its batches to this thread through the
  // serial layer's queue; Qt's loop serves it, and its errors get our box.
  comm::SetMainThread();
  comm::SetWakeMainThreadHook([] {
    QMetaObject::invokeMethod(
        qApp, [] { comm::ServeMainThread(); }, Qt::QueuedConnection);
  });
  const std::string channelFolder = programDir.empty() ? app::RemoteChannelFolder() : programDir;
  form_ = std::make_unique<app::TForm1>(*this, std::move(programDir));
  comm::SetApplicationErrorHandler([this](const std::exception& e) { form_->ShowException(e.what()); });
  BuildLayout();
  BuildPopupMenu();
  form_->FormCreate();
  // The window's outline is cut; from here on the background is its pixmap,
  // and the quarter megabyte of decoded pixels need not stay.
  background_ = app::TBitmap{};
  remote_ = std::make_unique<RemoteServer>(*form_, channelFolder);
}

MainWindow::~MainWindow() {
  remote_.reset();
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

PictureLabel* MainWindow::AddPicture(const app::TControlLayout& control, app::TBitmap picture) {
  if (control.transparent && picture.width > 0 && picture.height > 0) {
    picture.transparent = true;
    picture.transparentColor = picture.Pixel(0, picture.height - 1);
  }
  const QPixmap pixmap = ToPixmap(picture);
  auto* l = new PictureLabel(this);
  // Sized to its picture, as the layout's images are.
  l->move(control.left, control.top);
  l->Show(pixmap, Drawings(LayoutPictureName(control)));
  l->setAttribute(Qt::WA_TranslucentBackground);
  l->installEventFilter(this);
  return l;
}

QComboBox* MainWindow::AddPortList(const app::TControlLayout& control) {
  auto* list = new PortList(this);
  // The font first: the editor made by setEditable lays out its text in the
  // font it finds, and a font loaded only to be replaced costs as much as one kept.
  list->setFont(ToQFont(*control.font));
  list->setEditable(true);
  for (const char* item : app::kLcomItems) list->addItem(FromCp1251(item));
  list->setEditText(FromCp1251(control.text));
  list->setGeometry(control.left, control.top, control.width, control.height);
  list->setToolTip(FromCp1251(app::kLcomHint));
  // Black with yellow text, by palette: a style sheet here would cost the
  // first frame a style of its own for the list and its editor.
  QPalette colours = list->palette();
  for (QPalette::ColorRole role : {QPalette::Base, QPalette::Window, QPalette::Button})
    colours.setColor(role, ToQColor(control.color));
  for (QPalette::ColorRole role : {QPalette::Text, QPalette::WindowText, QPalette::ButtonText})
    colours.setColor(role, ToQColor(control.font->color));
  list->setPalette(colours);
  list->SetDropDownColours(ToCssColor(control.color), ToCssColor(control.font->color));
  list->installEventFilter(this);
  return list;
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
        w = lcom_ = AddPortList(c);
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

  // TForm1 shows a lamp by its picture alone: the indicators drawn for other
  // scales are found by their pictures at their own size, white left out as
  // the indicators are shown.
  for (int id = 1; id <= app::kIndicatorCount; ++id) {
    const QString name = QStringLiteral("rcdata/%1").arg(id);
    Drawings drawings(name);
    if (drawings.Empty()) continue;
    app::TBitmap picture = EmbeddedPicture(name);
    picture.transparent = true;
    picture.transparentColor = 0xFFFFFF;
    indicatorDrawings_.push_back({std::move(picture), std::move(drawings)});
  }

  // The Tab key goes round the input controls in the layout's tab order.
  std::vector<const app::TControlLayout*> tabbed;
  for (const app::TControlLayout& c : app::kLayout)
    if (c.tabOrder >= 0) tabbed.push_back(&c);
  std::sort(tabbed.begin(), tabbed.end(), [](const auto* a, const auto* b) { return a->tabOrder < b->tabOrder; });
  for (size_t i = 1; i < tabbed.size(); ++i) setTabOrder(Control(tabbed[i - 1]->id), Control(tabbed[i]->id));

  // Every wheel message over the window, whichever child is under the
  // pointer, goes to FormMouseWheel; the port list's own edit included, so
  // the list never changes its item under the wheel.
  for (QWidget* child : findChildren<QWidget*>()) child->installEventFilter(this);

  timer1_ = new QTimer(this);
  timer1_->setInterval(app::kTimer1Interval);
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
  connect(lcom_->lineEdit(), &QLineEdit::textEdited, this,
          [this](const QString&) { form_->Dispatch([this] { form_->lcomChange(); }); });

  // Centred on the screen when first shown.
  if (QScreen* screen = QGuiApplication::primaryScreen()) {
    QRect r = screen->availableGeometry();
    move(r.center() - QPoint(width() / 2, height() / 2));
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

Drawings MainWindow::IndicatorDrawings(const app::TBitmap& picture) const {
  for (const TIndicatorDrawings& d : indicatorDrawings_) {
    if (SamePicture(d.picture, picture)) return d.drawings;
  }
  return {};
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

std::string MainWindow::LcomText() { return ToCp1251(lcom_->currentText()); }

void MainWindow::SetLcomText(const std::string& text) {
  QSignalBlocker block(lcom_);
  lcom_->setEditText(FromCp1251(text));
}

void MainWindow::SetStatusText(const std::string& text) {
  StatusLabel()->setText(FromCp1251(text));
  StatusLabel()->adjustSize();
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
  PictureLabel* l = Image(image);
  const QPixmap p = PixmapOf(picture);
  // The picture it already shows: nothing to repaint or send to the display.
  if (l->pixmap().cacheKey() == p.cacheKey()) return;
  l->Show(p, IndicatorDrawings(picture));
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

void MainWindow::PostFieldClick() {
  const QPointF at(0, 0);
  QCoreApplication::postEvent(ed_, new QMouseEvent(QEvent::MouseButtonPress, at, ed_->mapToGlobal(at), Qt::LeftButton,
                                                   Qt::LeftButton, Qt::NoModifier));
  QCoreApplication::postEvent(ed_, new QMouseEvent(QEvent::MouseButtonRelease, at, ed_->mapToGlobal(at), Qt::LeftButton,
                                                   Qt::NoButton, Qt::NoModifier));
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
  if (errorBoxMode_ == ErrorBoxMode::Recorded) return;
  QMessageBox box(QMessageBox::Critical, FromCp1251(caption), FromCp1251(text), QMessageBox::Ok, this);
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
  if (delta != 0) form_->Dispatch([this, delta] { form_->FormMouseWheel(delta); });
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
