// The Win32 window: builds the layout, draws, and forwards every input to
// TForm1. No program logic lives here.
//
// fon, the labels, the lamps and the close picture are painted by the
// window itself, in the layout's order; the field is a control of our own
// (lcd_field_win32.h) and the port list a real combo box (port_list_win32.h);
// the pictures and their drawings come from pictures_win32.h. Everything is
// laid out in the design's pixels times the monitor's scale.
#pragma once

#include <array>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/Unit1.h"
#include "app/layout.h"
#include "app/wheel_notches.h"
#include "ui/win32/drawings_win32.h"
#include "ui/win32/gdi_win32.h"
#include "ui/win32/pictures_win32.h"
#include "ui/win32/remote_pipe_win32.h"
#include "ui/win32/window_table_win32.h"

// After our headers: it turns names they declare into macros.
#include <windows.h>

namespace win32ui {

class LcdField;
class PortList;
class RemoteServer;
class WindowAccessibility;
class WindowKeys;

class MainWindow final : public app::IFormView {
 public:
  // settingsFolder: empty for the program's own. The window serves the
  // scripts' channel of that folder (remote_server_win32.h): channel, as the
  // program claimed it before the window (ClaimChannel); without it the
  // window claims the channel itself.
  explicit MainWindow(std::string settingsFolder = {}, app::ErrorBoxMode errorBoxes = app::ErrorBoxMode::modal,
                      app::ResourceLoader resources = EmbeddedResources(),
                      std::optional<TChannelClaim> channel = std::nullopt);
  ~MainWindow() override;
  MainWindow(const MainWindow&) = delete;
  MainWindow& operator=(const MainWindow&) = delete;

  // Shows the window, centred on the work area, above other windows.
  void Show();
  // Runs once, at the end of the window's first paint.
  std::function<void()> OnFirstPaint;
  // True once CloseWindow has ended the program's loop.
  bool Closed() const { return closed_; }

  app::TForm1& Form() { return *form_; }
  HWND Handle() const { return wnd_; }
  HWND Lcom() const;
  HWND LcomEdit() const;
  // The tooltip of the port list's hint, made when the pointer first comes over it.
  HWND LcomHint() const;
  HWND Ed() const;
  LcdField& Field() { return *ed_; }
  HMENU PopupMenu1() const { return popupMenu1_; }
  double Scale() const { return scale_; }
  // Where a control of the layout is now, in client pixels (Image1 moves).
  RECT ControlRect(app::TControlId id) const;
  // What the last paint drew, before it went to the screen.
  const TBackBuffer& BackBuffer() const { return buffer_; }
  const std::vector<std::string>& ErrorBoxes() const { return errorBoxes_; }
  // A label's text as it is painted, in Windows-1251.
  const std::string& Caption(app::TControlId id) const { return captions_[static_cast<size_t>(id)]; }
  // The scripts' channel; not listening when another window has it.
  const RemoteServer& Remote() const { return *remote_; }
  // The menu's commands as WM_COMMAND carries them.
  enum TMenuCommand : UINT { kAbout1 = 101, kClose1 = 102 };
  // A script's request line, come whole through the channel's thread
  // (WPARAM: its ticket for RemoteServer::Answer).
  static constexpr UINT kRemoteRequestMessage = WM_APP + 12;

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

 private:
  template <typename T>
  friend LRESULT CALLBACK TableWindowProc(HWND wnd, UINT msg, WPARAM wParam, LPARAM lParam);
  void Attach(HWND wnd) { wnd_ = wnd; }
  // Not before TForm1 is there, nor once the window has ended (End).
  bool Serving() const { return form_ != nullptr && !ended_; }
  static const MessageRow<MainWindow> kMessages[];

  LRESULT OnPaint(WPARAM, LPARAM);
  LRESULT OnEraseBackground(WPARAM, LPARAM);
  LRESULT OnLeftDown(WPARAM, LPARAM);
  LRESULT OnButtonDown(WPARAM, LPARAM);
  LRESULT OnLeftUp(WPARAM, LPARAM);
  LRESULT OnButtonUp(WPARAM, LPARAM);
  LRESULT OnRightUp(WPARAM, LPARAM);
  LRESULT OnMouseMove(WPARAM, LPARAM);
  LRESULT OnCaptureChanged(WPARAM, LPARAM);
  LRESULT OnWheel(WPARAM, LPARAM);
  LRESULT OnContextMenu(WPARAM, LPARAM);
  LRESULT OnTimer(WPARAM, LPARAM);
  LRESULT OnCommand(WPARAM, LPARAM);
  LRESULT OnCtlColorEdit(WPARAM, LPARAM);
  LRESULT OnCtlColorListBox(WPARAM, LPARAM);
  // The port list's parts in yellow on black.
  LRESULT CtlColor(UINT msg, WPARAM wParam, LPARAM lParam);
  LRESULT OnActivate(WPARAM, LPARAM);
  LRESULT OnSetFocus(WPARAM, LPARAM);
  LRESULT OnClose(WPARAM, LPARAM);
  LRESULT OnEndSession(WPARAM, LPARAM);
  LRESULT OnDpiChanged(WPARAM, LPARAM);
  LRESULT OnFocusField(WPARAM, LPARAM);
  LRESULT OnPostedWork(WPARAM, LPARAM);
  LRESULT OnRemoteRequest(WPARAM, LPARAM);

  // What the window's end does while the window still exists, once: no
  // request reaches TForm1 from then on, FormDestroy runs.
  void End();
  void BuildLayout();
  void CreateFonts();
  void ApplyRegion();
  void BuildPopupMenu();
  // Places, fonts, pictures and outline for the monitor's scale.
  void ApplyScale(double scale);
  // What each picture of the layout shows at this scale.
  void ScalePictures();
  // The label's width follows its text; the left edge stays.
  void FitLabel(app::TControlId id);
  void Invalidate(app::TControlId id);
  // The painted control at a client point, the topmost in the layout's
  // order; fon covers the whole window.
  app::TControlId ControlAt(POINT p) const;
  // A point of the client area in the coordinates of a painted control.
  POINT InControl(app::TControlId id, POINT p) const;
  void Wheel(WPARAM wParam);
  void TabFrom(HWND from, bool back);
  void Dispatch(const std::function<void()>& handler) { form_->Dispatch(handler); }

  const app::ErrorBoxMode errorBoxMode_;
  app::ResourceLoader resources_;
  std::vector<std::string> errorBoxes_;
  HWND wnd_ = nullptr;
  HMENU popupMenu1_ = nullptr;
  std::unique_ptr<app::TForm1> form_;
  std::unique_ptr<LcdField> ed_;
  std::unique_ptr<PortList> lcom_;
  std::unique_ptr<RemoteServer> remote_;
  // What assistive technology reads of the window, and its keys.
  std::unique_ptr<WindowAccessibility> accessible_;
  std::unique_ptr<WindowKeys> keys_;
  double scale_ = 1.0;

  // The layout's pictures as designed, and as shown at the monitor's scale.
  app::TBitmap background_;
  std::array<app::TBitmap, app::kControlCount> pictures_{};
  std::array<TDrawing, app::kControlCount> shown_{};
  // The drawings of the layout's pictures and of the indicators.
  TPictureDrawings drawings_;
  std::array<std::string, app::kControlCount> captions_{};
  std::array<int, app::kControlCount> labelWidths_{};
  int image1Top_ = app::LayoutOf(app::TControlId::Image1).top;
  std::optional<app::TRegion> region_;
  // The fonts of the labels, by control.
  std::array<HFONT, app::kControlCount> fonts_{};
  TBackBuffer buffer_;

  // The control a press went to keeps the pointer's messages until release.
  std::optional<app::TControlId> pressed_;
  // Work Post queued, one message of the window's own each.
  std::deque<std::function<void()>> posted_;
  HWND lastFocus_ = nullptr;
  bool inTimer_ = false;
  bool timer1On_ = false;
  bool painted_ = false;
  bool closed_ = false;
  bool ended_ = false;
  app::TWheelNotches wheelNotches_;
};

}  // namespace win32ui
