#include "ui/win32/main_window_win32.h"

#include <cstring>

#include "app/file_io.h"
#include "app/pictures.h"
#include "app/remote_command.h"
#include "serial/main_thread.h"
#include "serial/win32/main_thread_win32.h"
#include "ui/win32/accessible_win32.h"
#include "ui/win32/input_win32.h"
#include "ui/win32/lcd_field_win32.h"
#include "ui/win32/pictures_win32.h"
#include "ui/win32/port_list_win32.h"
#include "ui/win32/remote_server_win32.h"
#include "ui/win32/text_win32.h"
#include "ui/win32/window_keys_win32.h"

namespace win32ui {
namespace {

using app::TControlId;
using app::TControlKind;

// The class name the window has always had, so tools that look for it find it.
const wchar_t* const kClassName = L"TForm1";
constexpr UINT_PTR kTimer1Id = 1;
// FocusField's focus change, made once the message that asked for it is done.
constexpr UINT kFocusFieldMessage = WM_APP + 10;
// Post's work, taken from the window's queue in order.
constexpr UINT kPostedWorkMessage = WM_APP + 11;
#ifndef WM_DPICHANGED
constexpr UINT WM_DPICHANGED = 0x02E0;
#endif
constexpr int kDesignDpi = 96;

// The monitor's dots per inch for the window. GetDpiForWindow came with
// Windows 10; an older system has one resolution for all its screens.
UINT DpiOf(HWND wnd) {
  using GetDpiForWindowFn = UINT(WINAPI*)(HWND);
  static const auto getDpi = reinterpret_cast<GetDpiForWindowFn>(
      reinterpret_cast<void*>(::GetProcAddress(::GetModuleHandleW(L"user32.dll"), "GetDpiForWindow")));
  if (getDpi) {
    if (UINT dpi = getDpi(wnd)) return dpi;
  }
  HDC dc = ::GetDC(nullptr);
  const int dpi = ::GetDeviceCaps(dc, LOGPIXELSX);
  ::ReleaseDC(nullptr, dc);
  return dpi > 0 ? static_cast<UINT>(dpi) : kDesignDpi;
}

TControlId ControlOf(app::TImageId image) {
  switch (image) {
    case app::TImageId::arrow:
      return TControlId::arrow;
    case app::TImageId::arrow2:
      return TControlId::arrow2;
    case app::TImageId::Image1:
      break;
  }
  return TControlId::Image1;
}

bool Painted(const app::TControlLayout& c) { return c.kind == TControlKind::image || c.kind == TControlKind::label; }

ATOM RegisterFormClass(WNDPROC proc) {
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof(wc);
  wc.lpfnWndProc = proc;
  wc.hInstance = ::GetModuleHandleW(nullptr);
  wc.hIcon = ::LoadIconW(wc.hInstance, L"MAINICON");
  wc.hIconSm = static_cast<HICON>(::LoadImageW(wc.hInstance, L"MAINICON", IMAGE_ICON, ::GetSystemMetrics(SM_CXSMICON),
                                               ::GetSystemMetrics(SM_CYSMICON), 0));
  wc.hCursor = ::LoadCursorW(nullptr, IDC_ARROW);
  wc.lpszClassName = kClassName;
  return ::RegisterClassExW(&wc);
}

}  // namespace

const MessageRow<MainWindow> MainWindow::kMessages[] = {
    {WM_PAINT, &MainWindow::OnPaint},
    {WM_ERASEBKGND, &MainWindow::OnEraseBackground},
    {WM_LBUTTONDOWN, &MainWindow::OnLeftDown},
    {WM_RBUTTONDOWN, &MainWindow::OnButtonDown},
    {WM_MBUTTONDOWN, &MainWindow::OnButtonDown},
    {WM_LBUTTONUP, &MainWindow::OnLeftUp},
    {WM_RBUTTONUP, &MainWindow::OnRightUp},
    {WM_MBUTTONUP, &MainWindow::OnButtonUp},
    {WM_MOUSEMOVE, &MainWindow::OnMouseMove},
    {WM_CAPTURECHANGED, &MainWindow::OnCaptureChanged},
    {WM_MOUSEWHEEL, &MainWindow::OnWheel},
    {WM_CONTEXTMENU, &MainWindow::OnContextMenu},
    {WM_TIMER, &MainWindow::OnTimer},
    {WM_COMMAND, &MainWindow::OnCommand},
    {WM_CTLCOLOREDIT, &MainWindow::OnCtlColorEdit},
    {WM_CTLCOLORLISTBOX, &MainWindow::OnCtlColorListBox},
    {WM_ACTIVATE, &MainWindow::OnActivate},
    {WM_SETFOCUS, &MainWindow::OnSetFocus},
    {WM_CLOSE, &MainWindow::OnClose},
    {WM_ENDSESSION, &MainWindow::OnEndSession},
    {WM_DPICHANGED, &MainWindow::OnDpiChanged},
    {kFocusFieldMessage, &MainWindow::OnFocusField},
    {kPostedWorkMessage, &MainWindow::OnPostedWork},
    {MainWindow::kRemoteRequestMessage, &MainWindow::OnRemoteRequest},
};

MainWindow::MainWindow(std::string settingsFolder, app::ErrorBoxMode errorBoxes, app::ResourceLoader resources,
                       std::optional<TChannelClaim> channel)
    : errorBoxMode_(errorBoxes), resources_(std::move(resources)) {
  static const ATOM atom = RegisterFormClass(TableWindowProc<MainWindow>);
  (void)atom;
  // The port's event thread hands its batches to this thread; our loop and
  // the modal loops of the menu and the error box serve them.
  comm::win32::InstallMessageLoopWake();
  const std::string channelFolder = settingsFolder.empty() ? app::RemoteChannelFolder() : settingsFolder;
  form_ = std::make_unique<app::TForm1>(*this, std::move(settingsFolder));
  comm::SetApplicationErrorHandler([this](const std::exception& e) { form_->ShowException(e.what()); });

  const std::wstring title = FromCp1251(app::kWindowTitle);
  ::CreateWindowExW(WS_EX_TOPMOST | WS_EX_APPWINDOW, kClassName, title.c_str(), WS_POPUP | WS_CLIPCHILDREN, 0, 0,
                    app::kClientWidth, app::kClientHeight, nullptr, nullptr, ::GetModuleHandleW(nullptr), this);
  scale_ = static_cast<double>(DpiOf(wnd_)) / kDesignDpi;
  BuildLayout();
  BuildPopupMenu();
  ApplyScale(scale_);
  accessible_ = std::make_unique<WindowAccessibility>(*this);
  keys_ = std::make_unique<WindowKeys>(*this);

  // Centred on the work area of its monitor, as the window is first shown.
  MONITORINFO monitor{};
  monitor.cbSize = sizeof(monitor);
  ::GetMonitorInfoW(::MonitorFromWindow(wnd_, MONITOR_DEFAULTTOPRIMARY), &monitor);
  const RECT& work = monitor.rcWork;
  const int w = Scaled(app::kClientWidth, scale_), h = Scaled(app::kClientHeight, scale_);
  ::SetWindowPos(wnd_, HWND_TOPMOST, app::CentredStart(work.left, work.right - work.left, w),
                 app::CentredStart(work.top, work.bottom - work.top, h), w, h, SWP_NOACTIVATE);

  form_->FormCreate();
  if (!channel) channel = ClaimChannel(channelFolder);
  remote_ = std::make_unique<RemoteServer>(app::RemoteRequestHandler(*form_), std::move(*channel), wnd_,
                                           kRemoteRequestMessage);
}

MainWindow::~MainWindow() {
  End();
  comm::SetApplicationErrorHandler(nullptr);
  keys_.reset();
  accessible_.reset();
  ed_.reset();
  if (wnd_) {
    ::SetWindowLongPtrW(wnd_, GWLP_USERDATA, 0);
    ::DestroyWindow(wnd_);
  }
  // Its combo box went with the window; its font and brush go now.
  lcom_.reset();
  if (popupMenu1_) ::DestroyMenu(popupMenu1_);
  for (HFONT f : fonts_) {
    if (f) ::DeleteObject(f);
  }
  comm::win32::RemoveMessageLoopWake();
}

HWND MainWindow::Ed() const { return ed_ ? ed_->Handle() : nullptr; }
HWND MainWindow::Lcom() const { return lcom_ ? lcom_->Handle() : nullptr; }
HWND MainWindow::LcomEdit() const { return lcom_ ? lcom_->Edit() : nullptr; }
HWND MainWindow::LcomHint() const { return lcom_ ? lcom_->Hint() : nullptr; }

void MainWindow::BuildLayout() {
  const TInputHost host{[this](HWND from, bool back) { TabFrom(from, back); },
                        [this](WPARAM wParam, LPARAM) { Wheel(wParam); }};
  background_ = LayoutPicture(app::LayoutOf(TControlId::fon));
  for (const app::TControlLayout& c : app::kLayout) {
    const auto i = static_cast<size_t>(c.id);
    switch (c.kind) {
      case TControlKind::image:
        pictures_[i] = c.id == TControlId::fon ? background_ : LayoutPicture(c);
        break;
      case TControlKind::label:
        captions_[i] = c.text;
        break;
      case TControlKind::comboBox:
        lcom_ = std::make_unique<PortList>(*form_, wnd_, host);
        break;
      case TControlKind::maskEdit:
        ed_ = std::make_unique<LcdField>(*form_, wnd_, host);
        break;
    }
  }
  // The combo box was made first; the field lies over everything else too.
  ::SetWindowPos(Ed(), HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);

  // The pictures' drawings for larger scales, each known by its picture at
  // its own size: the layout's as they are shown, the indicators as TForm1
  // shows them.
  drawings_.AddLayout(pictures_);
  drawings_.AddIndicators();
}

void MainWindow::BuildPopupMenu() {
  popupMenu1_ = ::CreatePopupMenu();
  ::AppendMenuW(popupMenu1_, MF_STRING, kAbout1, FromCp1251("About").c_str());
  ::AppendMenuW(popupMenu1_, MF_STRING, kClose1, FromCp1251("Close").c_str());
}

void MainWindow::CreateFonts() {
  for (const app::TControlLayout& c : app::kLayout) {
    if (c.kind != TControlKind::label) continue;
    HFONT& f = fonts_[static_cast<size_t>(c.id)];
    if (f) ::DeleteObject(f);
    f = CreateLayoutFont(*c.font, scale_, false);
  }
}

void MainWindow::ApplyScale(double scale) {
  scale_ = scale;
  CreateFonts();
  drawings_.Decode(scale_);
  ScalePictures();
  for (const app::TControlLayout& c : app::kLayout) {
    if (c.kind == TControlKind::label) FitLabel(c.id);
  }
  ::SetWindowPos(wnd_, nullptr, 0, 0, Scaled(app::kClientWidth, scale_), Scaled(app::kClientHeight, scale_),
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  ed_->SetScale(scale_);
  lcom_->SetScale(scale_);
  ApplyRegion();
  ::InvalidateRect(wnd_, nullptr, FALSE);
}

void MainWindow::ScalePictures() {
  for (size_t i = 0; i < app::kControlCount; ++i) {
    if (app::kLayout[i].kind == TControlKind::image) shown_[i] = drawings_.Shown(pictures_[i], scale_);
  }
}

void MainWindow::FitLabel(TControlId id) {
  Invalidate(id);
  HDC dc = ::GetDC(wnd_);
  HGDIOBJ old = ::SelectObject(dc, fonts_[static_cast<size_t>(id)]);
  const std::wstring text = FromCp1251(Caption(id));
  SIZE size{};
  ::GetTextExtentPoint32W(dc, text.c_str(), static_cast<int>(text.size()), &size);
  ::SelectObject(dc, old);
  ::ReleaseDC(wnd_, dc);
  labelWidths_[static_cast<size_t>(id)] = size.cx;
  Invalidate(id);
}

RECT MainWindow::ControlRect(TControlId id) const {
  const app::TControlLayout& c = app::LayoutOf(id);
  const auto i = static_cast<size_t>(id);
  const int left = Scaled(c.left, scale_);
  const int top = Scaled(id == TControlId::Image1 ? image1Top_ : c.top, scale_);
  int width = Scaled(c.width, scale_), height = Scaled(c.height, scale_);
  if (c.kind == TControlKind::image && shown_[i].width > 0) {
    // Sized to its picture, as the layout's images are.
    width = shown_[i].width;
    height = shown_[i].height;
  } else if (c.kind == TControlKind::label) {
    width = labelWidths_[i];
  }
  return {left, top, left + width, top + height};
}

void MainWindow::Invalidate(TControlId id) {
  const RECT r = ControlRect(id);
  ::InvalidateRect(wnd_, &r, FALSE);
}

TControlId MainWindow::ControlAt(POINT p) const {
  for (size_t i = app::kControlCount; i-- > 0;) {
    const app::TControlLayout& c = app::kLayout[i];
    if (!Painted(c)) continue;
    const RECT r = ControlRect(c.id);
    if (::PtInRect(&r, p)) return c.id;
  }
  return TControlId::fon;
}

POINT MainWindow::InControl(TControlId id, POINT p) const {
  const RECT r = ControlRect(id);
  return {p.x - r.left, p.y - r.top};
}

LRESULT MainWindow::OnPaint(WPARAM, LPARAM) {
  PAINTSTRUCT ps;
  HDC dc = ::BeginPaint(wnd_, &ps);
  RECT client;
  ::GetClientRect(wnd_, &client);
  buffer_.Resize(dc, client.right, client.bottom);
  buffer_.Fill(client, app::clMaroon);
  HDC bdc = buffer_.Dc();
  ::SetBkMode(bdc, TRANSPARENT);
  // In the layout's order, each over the ones before it.
  for (const app::TControlLayout& c : app::kLayout) {
    const auto i = static_cast<size_t>(c.id);
    const RECT r = ControlRect(c.id);
    if (c.kind == TControlKind::image) {
      buffer_.Draw(shown_[i], r.left, r.top);
    } else if (c.kind == TControlKind::label) {
      if (!c.transparent) buffer_.Fill(r, c.color);
      HGDIOBJ old = ::SelectObject(bdc, fonts_[i]);
      ::SetTextColor(bdc, ToColorRef(c.font->color));
      const std::wstring text = FromCp1251(Caption(c.id));
      ::TextOutW(bdc, r.left, r.top, text.c_str(), static_cast<int>(text.size()));
      ::SelectObject(bdc, old);
    }
  }
  ::GdiFlush();
  buffer_.CopyTo(dc, ps.rcPaint);
  ::EndPaint(wnd_, &ps);
  if (!painted_) {
    painted_ = true;
    if (OnFirstPaint) OnFirstPaint();
  }
  return 0;
}

LRESULT MainWindow::OnEraseBackground(WPARAM, LPARAM) { return 1; }

LRESULT MainWindow::OnLeftDown(WPARAM wParam, LPARAM lParam) {
  pressed_ = ControlAt(PointOf(lParam));
  // The pressed control keeps the pointer until the button is released:
  // the drag follows the pointer off the window, the close picture closes
  // wherever the release happens.
  ::SetCapture(wnd_);
  return OnButtonDown(wParam, lParam);
}

LRESULT MainWindow::OnButtonDown(WPARAM, LPARAM lParam) {
  const POINT p = PointOf(lParam);
  const TControlId id = pressed_ ? *pressed_ : ControlAt(p);
  if (id == TControlId::Image1) {
    Dispatch([this] { form_->Image1MouseDown(); });
  } else if (app::LayoutOf(id).dragsWindow) {
    const POINT q = InControl(id, p);
    Dispatch([this, q] { form_->FormMouseDown(q.x, q.y); });
  }
  return 0;
}

LRESULT MainWindow::OnButtonUp(WPARAM, LPARAM lParam) {
  const TControlId id = pressed_ ? *pressed_ : ControlAt(PointOf(lParam));
  if (id == TControlId::Image1) Dispatch([this] { form_->Image1MouseUp(); });
  return 0;
}

LRESULT MainWindow::OnLeftUp(WPARAM wParam, LPARAM lParam) {
  const LRESULT r = OnButtonUp(wParam, lParam);
  pressed_.reset();
  if (::GetCapture() == wnd_) ::ReleaseCapture();
  return r;
}

LRESULT MainWindow::OnRightUp(WPARAM wParam, LPARAM lParam) {
  // A right click on the close picture closes the window at its release,
  // and opens no menu.
  if (!pressed_ && ControlAt(PointOf(lParam)) == TControlId::Image1) return OnButtonUp(wParam, lParam);
  return ::DefWindowProcW(wnd_, WM_RBUTTONUP, wParam, lParam);
}

LRESULT MainWindow::OnMouseMove(WPARAM wParam, LPARAM lParam) {
  const POINT p = PointOf(lParam);
  const TControlId id = pressed_ ? *pressed_ : ControlAt(p);
  if (!app::LayoutOf(id).dragsWindow) return 0;
  const POINT q = InControl(id, p);
  const app::TShiftState shift = ShiftOf(wParam);
  Dispatch([this, shift, q] { form_->FormMouseMove(shift, q.x, q.y); });
  return 0;
}

LRESULT MainWindow::OnCaptureChanged(WPARAM, LPARAM) {
  pressed_.reset();
  return 0;
}

void MainWindow::Wheel(WPARAM wParam) {
  const int delta = wheelNotches_.Feed(GET_WHEEL_DELTA_WPARAM(wParam));
  if (delta == 0) return;
  Dispatch([this, delta] { form_->FormMouseWheel(delta); });
  ed_->Changed();
}

LRESULT MainWindow::OnWheel(WPARAM wParam, LPARAM) {
  Wheel(wParam);
  return 0;
}

LRESULT MainWindow::OnContextMenu(WPARAM wParam, LPARAM lParam) {
  // The field and the port list have their own edit menus.
  if (reinterpret_cast<HWND>(wParam) != wnd_) return 0;
  POINT at = PointOf(lParam);
  if (lParam == -1) ::GetCursorPos(&at);  // from the keyboard
  POINT client = at;
  ::ScreenToClient(wnd_, &client);
  if (!app::LayoutOf(ControlAt(client)).opensPopupMenu) return 0;
  // Its command comes back as WM_COMMAND once the menu has closed.
  ::TrackPopupMenu(popupMenu1_, TPM_LEFTALIGN | TPM_TOPALIGN | TPM_RIGHTBUTTON, at.x, at.y, 0, wnd_, nullptr);
  return 0;
}

LRESULT MainWindow::OnTimer(WPARAM wParam, LPARAM) {
  if (wParam != kTimer1Id) return 0;
  // A tick never runs inside another one: an error box opened by a tick
  // runs a message loop of its own, which would deliver the next tick.
  if (inTimer_) return 0;
  inTimer_ = true;
  Dispatch([this] { form_->Timer1Timer(); });
  inTimer_ = false;
  return 0;
}

LRESULT MainWindow::OnCommand(WPARAM wParam, LPARAM lParam) {
  if (lcom_ && reinterpret_cast<HWND>(lParam) == lcom_->Handle()) {
    lcom_->Notified(HIWORD(wParam));
    return 0;
  }
  if (lParam != 0) return 0;
  switch (LOWORD(wParam)) {
    case kAbout1:
      Dispatch([this] { form_->About1Click(); });
      break;
    case kClose1:
      Dispatch([this] { form_->Close1Click(); });
      break;
    default:
      break;
  }
  return 0;
}

LRESULT MainWindow::OnCtlColorEdit(WPARAM wParam, LPARAM lParam) { return CtlColor(WM_CTLCOLOREDIT, wParam, lParam); }

LRESULT MainWindow::OnCtlColorListBox(WPARAM wParam, LPARAM lParam) {
  return CtlColor(WM_CTLCOLORLISTBOX, wParam, lParam);
}

LRESULT MainWindow::CtlColor(UINT msg, WPARAM wParam, LPARAM lParam) {
  if (!lcom_ || !lcom_->Owns(reinterpret_cast<HWND>(lParam))) return ::DefWindowProcW(wnd_, msg, wParam, lParam);
  return lcom_->CtlColor(reinterpret_cast<HDC>(wParam));
}

LRESULT MainWindow::OnActivate(WPARAM wParam, LPARAM) {
  if (LOWORD(wParam) == WA_INACTIVE) {
    HWND focus = ::GetFocus();
    if (focus && ::IsChild(wnd_, focus)) lastFocus_ = focus;
    return 0;
  }
  // The control that had the focus when the window was left gets it back.
  ::SetFocus(lastFocus_ && ::IsWindow(lastFocus_) ? lastFocus_ : Ed());
  return 0;
}

LRESULT MainWindow::OnSetFocus(WPARAM, LPARAM) {
  ::SetFocus(lastFocus_ && ::IsWindow(lastFocus_) ? lastFocus_ : Ed());
  return 0;
}

LRESULT MainWindow::OnClose(WPARAM, LPARAM) {
  CloseWindow();
  return 0;
}

LRESULT MainWindow::OnEndSession(WPARAM wParam, LPARAM) {
  // The session ends (log off, shut down): once this returns, Windows may
  // end the process at any moment, and nothing after the loop would run. So
  // the window ends here as Close ends it: the channel gone, the port
  // closed in order, the tray icon taken away.
  if (wParam) {
    End();
    CloseWindow();
  }
  return 0;
}

void MainWindow::End() {
  if (ended_) return;
  ended_ = true;
  // No request reaches TForm1 once FormDestroy has begun.
  remote_.reset();
  // FormDestroy takes the tray icon away; the window is still whole here.
  form_->FormDestroy();
}

LRESULT MainWindow::OnDpiChanged(WPARAM wParam, LPARAM lParam) {
  // Dragged to a monitor of another resolution: the whole window anew at
  // its scale, in the place Windows suggests.
  ApplyScale(static_cast<double>(LOWORD(wParam)) / kDesignDpi);
  const auto* r = reinterpret_cast<const RECT*>(lParam);
  ::SetWindowPos(wnd_, nullptr, r->left, r->top, r->right - r->left, r->bottom - r->top, SWP_NOZORDER | SWP_NOACTIVATE);
  return 0;
}

LRESULT MainWindow::OnFocusField(WPARAM, LPARAM) {
  ::SetFocus(Ed());
  return 0;
}

void MainWindow::TabFrom(HWND from, bool back) {
  // The Tab key goes round the input controls in the layout's tab order.
  // The list's edit is the list.
  const HWND control = from == LcomEdit() ? Lcom() : from;
  if (control != Ed() && control != Lcom()) return;
  const auto next = app::NextInTabOrder(control == Ed() ? TControlId::ed : TControlId::lcom, back);
  if (next) ::SetFocus(*next == TControlId::ed ? Ed() : Lcom());
}

void MainWindow::Show() {
  ::ShowWindow(wnd_, SW_SHOW);
  ::SetForegroundWindow(wnd_);
  ::UpdateWindow(wnd_);
}

// ---- IFormView ----

void MainWindow::SetDoubleBuffered() {}  // every paint goes through a back buffer

std::optional<std::string> MainWindow::LoadResource(int id) { return resources_ ? resources_(id) : std::nullopt; }

const app::TBitmap& MainWindow::BackgroundPicture() { return background_; }

void MainWindow::SetWindowRegion(std::optional<app::TRegion> region) {
  region_ = std::move(region);
  ApplyRegion();
}

void MainWindow::ApplyRegion() {
  if (!region_) {
    ::SetWindowRgn(wnd_, nullptr, TRUE);
    return;
  }
  // One region of all the runs, at the monitor's scale, handed over in one call.
  std::vector<RECT> rects;
  rects.reserve(region_->rects.size());
  RECT bound{0, 0, 0, 0};
  for (const app::TRect& r : region_->rects) {
    const RECT s{Scaled(r.left, scale_), Scaled(r.top, scale_), Scaled(r.right, scale_), Scaled(r.bottom, scale_)};
    if (s.right <= s.left || s.bottom <= s.top) continue;
    ::UnionRect(&bound, &bound, &s);
    rects.push_back(s);
  }
  std::vector<char> data(sizeof(RGNDATAHEADER) + rects.size() * sizeof(RECT));
  auto* header = reinterpret_cast<RGNDATAHEADER*>(data.data());
  header->dwSize = sizeof(RGNDATAHEADER);
  header->iType = RDH_RECTANGLES;
  header->nCount = static_cast<DWORD>(rects.size());
  header->nRgnSize = static_cast<DWORD>(rects.size() * sizeof(RECT));
  header->rcBound = bound;
  if (!rects.empty()) std::memcpy(data.data() + sizeof(RGNDATAHEADER), rects.data(), rects.size() * sizeof(RECT));
  HRGN rgn = ::ExtCreateRegion(nullptr, static_cast<DWORD>(data.size()), reinterpret_cast<const RGNDATA*>(data.data()));
  // The window owns the region from here on.
  if (rgn && !::SetWindowRgn(wnd_, rgn, TRUE)) ::DeleteObject(rgn);
}

std::string MainWindow::LcomText() { return lcom_->Text(); }

void MainWindow::SetLcomText(const std::string& text) { lcom_->SetText(text); }

void MainWindow::SetStatusText(const std::string& text) {
  captions_[static_cast<size_t>(TControlId::Label2)] = text;
  FitLabel(TControlId::Label2);
  if (accessible_) accessible_->StatusChanged();
}

void MainWindow::ShowPicture(app::TImageId image, const app::TBitmap& picture) {
  const TControlId id = ControlOf(image);
  Invalidate(id);
  pictures_[static_cast<size_t>(id)] = picture;
  shown_[static_cast<size_t>(id)] = drawings_.Shown(picture, scale_);
  Invalidate(id);
  if (accessible_) accessible_->LampShown(image);
}

int MainWindow::ImageTop(app::TImageId image) {
  const TControlId id = ControlOf(image);
  return id == TControlId::Image1 ? image1Top_ : app::LayoutOf(id).top;
}

void MainWindow::SetImageTop(app::TImageId image, int top) {
  // Only the close picture ever moves.
  if (ControlOf(image) != TControlId::Image1) return;
  Invalidate(TControlId::Image1);
  image1Top_ = top;
  Invalidate(TControlId::Image1);
}

void MainWindow::SetTimerEnabled(bool enabled) {
  timer1On_ = enabled;
  if (enabled) {
    ::SetTimer(wnd_, kTimer1Id, app::kTimer1Interval, nullptr);
  } else {
    ::KillTimer(wnd_, kTimer1Id);
  }
}

// SetTimer with the id of a timer that runs starts its period again.
void MainWindow::RestartTimer() {
  if (timer1On_) ::SetTimer(wnd_, kTimer1Id, app::kTimer1Interval, nullptr);
}

int MainWindow::TimerInterval() { return app::kTimer1Interval; }

void MainWindow::PostFieldClick() {
  ::PostMessageW(Ed(), WM_LBUTTONDOWN, 0, 0);
  ::PostMessageW(Ed(), WM_LBUTTONUP, 0, 0);
}

void MainWindow::FieldChanged() {
  if (ed_) ed_->Changed();
}

void MainWindow::FocusField() {
  // Asked while the focus is on its way elsewhere (a failed validation as
  // the field loses it): the field takes it back once that move is done.
  ::PostMessageW(wnd_, kFocusFieldMessage, 0, 0);
}

int MainWindow::Left() {
  RECT r;
  ::GetWindowRect(wnd_, &r);
  return r.left;
}

int MainWindow::Top() {
  RECT r;
  ::GetWindowRect(wnd_, &r);
  return r.top;
}

void MainWindow::SetBounds(int left, int top) {
  ::SetWindowPos(wnd_, nullptr, left, top, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void MainWindow::ClientToScreen(int& x, int& y) {
  POINT p{x, y};
  ::ClientToScreen(wnd_, &p);
  x = p.x;
  y = p.y;
}

void MainWindow::CloseWindow() {
  // As the platform closes its main window: the loop ends, and the window
  // is destroyed after it, when FormDestroy runs with the window still there.
  closed_ = true;
  ::PostQuitMessage(0);
}

void MainWindow::BringToFront() {
  // Minimised by the user or the shell: back as it was.
  if (::IsIconic(wnd_)) ::ShowWindow(wnd_, SW_RESTORE);
  ::SetWindowPos(wnd_, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_SHOWWINDOW);
  // The second start that asks for this has let us take the foreground.
  ::SetForegroundWindow(wnd_);
}

void MainWindow::Beep() { ::MessageBeep(MB_OK); }

void MainWindow::ShowErrorBox(const std::string& caption, const std::string& text) {
  errorBoxes_.push_back(text);
  if (errorBoxMode_ == app::ErrorBoxMode::recorded) return;
  ::MessageBoxW(wnd_, FromUtf8(text).c_str(), FromUtf8(caption).c_str(), MB_OK | MB_ICONERROR);
}

void MainWindow::Post(std::function<void()> work) {
  // Bound to the window: work still queued when the window goes is dropped
  // with it.
  posted_.push_back(std::move(work));
  ::PostMessageW(wnd_, kPostedWorkMessage, 0, 0);
}

LRESULT MainWindow::OnPostedWork(WPARAM, LPARAM) {
  if (posted_.empty()) return 0;
  std::function<void()> work = std::move(posted_.front());
  posted_.pop_front();
  Dispatch(work);
  return 0;
}

LRESULT MainWindow::OnRemoteRequest(WPARAM wParam, LPARAM) {
  if (remote_) remote_->Answer(wParam);
  return 0;
}

void* MainWindow::WindowHandle() { return wnd_; }

}  // namespace win32ui
