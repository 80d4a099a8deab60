// The Qt window: builds the layout, draws, and forwards every input to
// TForm1. No program logic lives here.
#pragma once

#include <QLabel>
#include <QPixmap>
#include <QTimer>
#include <QWidget>
#include <array>
#include <memory>
#include <optional>
#include <vector>

#include "app/Unit1.h"
#include "app/layout.h"
#include "app/wheel_notches.h"
#include "ui/qt/picture_label.h"
#include "ui/qt/pictures.h"
#include "ui/qt/port_list.h"
#include "ui/qt/remote_socket.h"

class QMenu;

namespace qtui {

class LcdField;
class RemoteServer;
class TrayShell;

class MainWindow : public QWidget, public app::IFormView {
  Q_OBJECT
 public:
  // settingsFolder: empty for the program's own. channel: the scripts'
  // channel of that folder as the program claimed it before the window
  // (ClaimChannel); without it the window claims the channel itself.
  explicit MainWindow(std::string settingsFolder = {}, app::ErrorBoxMode errorBoxes = app::ErrorBoxMode::modal,
                      app::ResourceLoader resources = EmbeddedResources(),
                      std::optional<TChannelClaim> channel = std::nullopt);
  ~MainWindow() override;

  app::TForm1& Form() { return *form_; }
  QComboBox* Lcom() const { return lcom_; }
  LcdField* Ed() const { return ed_; }
  QLabel* StatusLabel() const { return Label(app::TControlId::Label2); }
  PictureLabel* Image(app::TImageId id) const;
  PictureLabel* Background() const { return Picture(app::TControlId::fon); }
  QTimer* Timer() const { return timer1_; }
  QMenu* PopupMenu1() const { return popupMenu1_; }
  TrayShell* Tray() const { return trayShell_.get(); }
  // Texts of the error boxes shown (or, with ErrorBoxMode::recorded, recorded)
  // so far.
  const QStringList& ErrorBoxes() const { return errorBoxes_; }
  // Which control of the layout an object is; none for the window itself and
  // for the parts a control is made of.
  std::optional<app::TControlId> ControlOf(QObject* object) const;

  // IFormView
  void SetDoubleBuffered() override;
  std::optional<std::string> LoadResource(int id) override;
  const app::TBitmap& BackgroundPicture() override;
  void SetWindowRegion(std::optional<app::TRegion> region) override;
  std::string LcomText() override;
  void SetLcomText(const std::string& text) override;
  void SetStatusText(const std::string& text) override;
  void ShowPicture(app::TImageId image, const app::TBitmap& picture) override;
  int ImageTop(app::TImageId image) override;
  void SetImageTop(app::TImageId image, int top) override;
  void SetTimerEnabled(bool enabled) override;
  void RestartTimer() override;
  int TimerInterval() override;
  void PostFieldClick() override;
  void FieldChanged() override;
  void FocusField() override;
  int Left() override;
  int Top() override;
  void SetBounds(int left, int top) override;
  void ClientToScreen(int& x, int& y) override;
  void CloseWindow() override;
  void BringToFront() override;
  void Beep() override;
  void ShowErrorBox(const std::string& caption, const std::string& text) override;
  void Post(std::function<void()> work) override;
  void* WindowHandle() override;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;

 private:
  void BuildLayout();
  QLabel* AddLabel(const app::TControlLayout& control);
  PictureLabel* AddPicture(const app::TControlLayout& control, const app::TBitmap& picture);
  // Hands one wheel event to the notch counter, and FormMouseWheel the
  // message it makes.
  void Wheel(QWheelEvent* event);
  void BuildPopupMenu();
  QWidget* Control(app::TControlId id) const { return controls_[static_cast<size_t>(id)]; }
  QLabel* Label(app::TControlId id) const { return static_cast<QLabel*>(Control(id)); }
  PictureLabel* Picture(app::TControlId id) const { return static_cast<PictureLabel*>(Control(id)); }
  // The controls that carry FormMouseDown and FormMouseMove.
  bool DragsWindow(QObject* control) const;
  // The controls whose right click opens PopupMenu1.
  bool OpensPopupMenu(QObject* control) const;
  // The picture as a pixmap, converted at its first showing only.
  QPixmap PixmapOf(const app::TBitmap& picture);

  const app::ErrorBoxMode errorBoxMode_;
  app::ResourceLoader resources_;
  app::TBitmap background_;
  // The drawings for other scales of the indicators TForm1 shows.
  PictureDrawings indicatorDrawings_;
  std::unique_ptr<TrayShell> trayShell_;
  std::unique_ptr<app::TForm1> form_;
  // A script's --set and --get; made after start-up, gone before FormDestroy.
  std::unique_ptr<RemoteServer> remote_;
  // Every control of the layout, by its id; lcom_ and ed_ are two of them.
  std::array<QWidget*, app::kControlCount> controls_{};
  PortList* lcom_ = nullptr;
  LcdField* ed_ = nullptr;
  QTimer* timer1_ = nullptr;
  QMenu* popupMenu1_ = nullptr;
  QStringList errorBoxes_;
  app::TWheelNotches wheelNotches_;
  bool shown_ = false;
  struct ConvertedPicture {
    app::TBitmap bitmap;
    QPixmap pixmap;
  };
  std::vector<ConvertedPicture> converted_;
};

}  // namespace qtui
