// The Qt window: builds the layout, draws, and forwards every input to
// TForm1. No program logic lives here.
#pragma once

#include <QLabel>
#include <QPixmap>
#include <QTimer>
#include <QWidget>
#include <memory>
#include <vector>

#include "app/Unit1.h"

class QComboBox;
class QMenu;

namespace qtui {

class LcdField;
class TrayShell;

// Where the program's raw-data resources come from (the embedded ones by
// default; tests can leave one out).
using ResourceLoader = std::function<std::optional<std::string>(int id)>;
ResourceLoader EmbeddedResources();

class MainWindow : public QWidget, public app::IFormView {
  Q_OBJECT
 public:
  // programDir: empty for the executable's folder.
  explicit MainWindow(std::string programDir = {}, ResourceLoader resources = EmbeddedResources());
  ~MainWindow() override;

  app::TForm1& Form() { return *form_; }
  QComboBox* Lcom() const { return lcom_; }
  LcdField* Ed() const { return ed_; }
  QLabel* StatusLabel() const { return label2_; }
  QLabel* Image(app::TImageId id) const;
  QLabel* Background() const { return fon_; }
  QTimer* Timer() const { return timer1_; }
  QMenu* PopupMenu1() const { return popupMenu1_; }
  TrayShell* Tray() const { return trayShell_.get(); }
  // Texts of the error boxes shown so far; with SetErrorBoxesModal(false) a
  // box is recorded instead of shown (tests, screenshots).
  const QStringList& ErrorBoxes() const { return errorBoxes_; }
  static void SetErrorBoxesModal(bool modal);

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
  void PostFieldClick() override;
  void FieldChanged() override;
  void FocusField() override;
  int Left() override;
  int Top() override;
  void SetBounds(int left, int top) override;
  void ClientToScreen(int& x, int& y) override;
  void CloseWindow() override;
  void Beep() override;
  void ShowErrorBox(const std::string& caption, const std::string& text) override;
  void* WindowHandle() override;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;

 private:
  void BuildLayout();
  QLabel* AddLabel(const char* caption, int left, int top, int width, int height, bool bold);
  QLabel* AddPicture(const QPixmap& pixmap, int left, int top);
  // Feeds one wheel event into the notch counter; true when it was used.
  void Wheel(QWheelEvent* event);
  void BuildPopupMenu();
  // The controls that carry FormMouseDown and FormMouseMove.
  bool DragsWindow(QObject* control) const;
  // The controls whose right click opens PopupMenu1.
  bool OpensPopupMenu(QObject* control) const;
  // The picture as a pixmap, converted at its first showing only.
  QPixmap PixmapOf(const app::TBitmap& picture);
  void PaintBackground(const QPaintEvent* event);

  ResourceLoader resources_;
  app::TBitmap background_;
  std::unique_ptr<TrayShell> trayShell_;
  std::unique_ptr<app::TForm1> form_;
  QLabel* fon_ = nullptr;
  QLabel* label1_ = nullptr;
  QLabel* label2_ = nullptr;
  QLabel* label3_ = nullptr;
  QLabel* label4_ = nullptr;
  QLabel* image1_ = nullptr;
  QLabel* arrow_ = nullptr;
  QLabel* arrow2_ = nullptr;
  QComboBox* lcom_ = nullptr;
  LcdField* ed_ = nullptr;
  QTimer* timer1_ = nullptr;
  QMenu* popupMenu1_ = nullptr;
  QStringList errorBoxes_;
  struct ConvertedPicture {
    app::TBitmap bitmap;
    QPixmap pixmap;
  };
  std::vector<ConvertedPicture> converted_;
  int wheelRemainder_ = 0;
};

// A picture as Qt draws it, its transparent colour left out.
QPixmap ToPixmap(const app::TBitmap& bmp);

}  // namespace qtui
