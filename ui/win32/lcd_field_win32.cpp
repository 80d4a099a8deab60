#include "ui/win32/lcd_field_win32.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>

#include "app/layout.h"
#include "ui/win32/input_win32.h"
#include "ui/win32/text_win32.h"

namespace win32ui {
namespace {

using app::TEditKey;

const wchar_t* const kClassName = L"DDSDialField";

const app::TControlLayout& Layout() { return app::LayoutOf(app::TControlId::ed); }

// The original face, MS Sans Serif bold at 43 px, set "03.000.000" in about
// 198 px of the 200 px field; the face we get is fitted to that width.
constexpr int kTextLeft = 1;
constexpr int kTextWidth = 196;
constexpr wchar_t kWidestText[] = L"00.000.000";

struct TKeyMap {
  UINT vk;
  TEditKey key;
};
constexpr TKeyMap kKeys[] = {
    {VK_LEFT, TEditKey::Left},     {VK_RIGHT, TEditKey::Right},    {VK_UP, TEditKey::Up},
    {VK_DOWN, TEditKey::Down},     {VK_HOME, TEditKey::Home},      {VK_END, TEditKey::End},
    {VK_DELETE, TEditKey::Delete}, {VK_BACK, TEditKey::Backspace}, {VK_ESCAPE, TEditKey::Escape},
    {VK_RETURN, TEditKey::Enter},
};

// Checked before the plain keys: Shift+Delete is cut, Shift+Insert paste.
struct TShortcutMap {
  UINT vk;
  bool ctrl;
  bool shift;
  TEditKey key;
};
constexpr TShortcutMap kShortcuts[] = {
    {'C', true, false, TEditKey::Copy},       {'X', true, false, TEditKey::Cut},
    {'V', true, false, TEditKey::Paste},      {'A', true, false, TEditKey::SelectAll},
    {VK_INSERT, true, false, TEditKey::Copy}, {VK_INSERT, false, true, TEditKey::Paste},
    {VK_DELETE, false, true, TEditKey::Cut},
};

bool KeyHeld(int vk) { return ::GetKeyState(vk) < 0; }

std::string ReadClipboardText(HWND owner) {
  std::string text;
  if (!::OpenClipboard(owner)) return text;
  if (HANDLE data = ::GetClipboardData(CF_TEXT)) {
    if (const char* p = static_cast<const char*>(::GlobalLock(data))) {
      text.assign(p, strnlen(p, ::GlobalSize(data)));
      ::GlobalUnlock(data);
    }
  }
  ::CloseClipboard();
  return text;
}

void WriteClipboardText(HWND owner, const std::string& text) {
  if (!::OpenClipboard(owner)) return;
  ::EmptyClipboard();
  if (HGLOBAL data = ::GlobalAlloc(GMEM_MOVEABLE, text.size() + 1)) {
    char* p = static_cast<char*>(::GlobalLock(data));
    std::memcpy(p, text.c_str(), text.size() + 1);
    ::GlobalUnlock(data);
    // The clipboard owns the memory from here on; only a refusal leaves it ours.
    if (!::SetClipboardData(CF_TEXT, data)) ::GlobalFree(data);
  }
  ::CloseClipboard();
}

ATOM RegisterFieldClass(WNDPROC proc) {
  WNDCLASSW wc{};
  wc.lpfnWndProc = proc;
  wc.hInstance = ::GetModuleHandleW(nullptr);
  wc.hCursor = ::LoadCursorW(nullptr, IDC_IBEAM);
  wc.lpszClassName = kClassName;
  return ::RegisterClassW(&wc);
}

}  // namespace

const MessageRow<LcdField> LcdField::kMessages[] = {
    {WM_PAINT, &LcdField::OnPaint},
    {WM_ERASEBKGND, &LcdField::OnEraseBackground},
    {WM_KEYDOWN, &LcdField::OnKeyDown},
    {WM_CHAR, &LcdField::OnChar},
    {WM_LBUTTONDOWN, &LcdField::OnLeftDown},
    {WM_RBUTTONDOWN, &LcdField::OnButtonDown},
    {WM_MBUTTONDOWN, &LcdField::OnButtonDown},
    {WM_LBUTTONUP, &LcdField::OnLeftUp},
    {WM_MOUSEMOVE, &LcdField::OnMouseMove},
    {WM_MOUSEWHEEL, &LcdField::OnWheel},
    {WM_SETFOCUS, &LcdField::OnSetFocus},
    {WM_KILLFOCUS, &LcdField::OnKillFocus},
    {WM_CONTEXTMENU, &LcdField::OnContextMenu},
    {WM_GETDLGCODE, &LcdField::OnGetDlgCode},
    {WM_GETOBJECT, &LcdField::OnGetObject},
};

LcdField::LcdField(app::TForm1& form, HWND parent, TInputHost host)
    : form_(form), model_(form.ed), parent_(parent), host_(std::move(host)) {
  static const ATOM atom = RegisterFieldClass(TableWindowProc<LcdField>);
  (void)atom;
  model_.OnReadClipboard = [this] { return ReadClipboardText(wnd_); };
  model_.OnWriteClipboard = [this](const std::string& text) { WriteClipboardText(wnd_, text); };
  const app::TControlLayout& c = Layout();
  ::CreateWindowExW(0, kClassName, L"", WS_CHILD | WS_VISIBLE | WS_TABSTOP, c.left, c.top, c.width, c.height, parent_,
                    nullptr, ::GetModuleHandleW(nullptr), this);
  FitFont();
}

LcdField::~LcdField() {
  model_.OnReadClipboard = nullptr;
  model_.OnWriteClipboard = nullptr;
  if (wnd_) {
    ::SetWindowLongPtrW(wnd_, GWLP_USERDATA, 0);
    ::DestroyWindow(wnd_);
  }
  if (font_) ::DeleteObject(font_);
}

void LcdField::SetScale(double scale) {
  scale_ = scale;
  const app::TControlLayout& c = Layout();
  ::SetWindowPos(wnd_, nullptr, Scaled(c.left, scale), Scaled(c.top, scale), Scaled(c.width, scale),
                 Scaled(c.height, scale), SWP_NOZORDER | SWP_NOACTIVATE);
  FitFont();
  Changed();
}

void LcdField::FitFont() {
  const app::TFontSpec& design = *Layout().font;
  const int target = Scaled(kTextWidth, scale_);
  HDC dc = ::GetDC(wnd_);
  // The face at its own width first, then narrowed or widened until the ten
  // characters take the field's width; TrueType scales its glyphs to it.
  HFONT font = CreateLayoutFont(design, scale_, true);
  for (int attempt = 0; attempt < 4; ++attempt) {
    HGDIOBJ old = ::SelectObject(dc, font);
    SIZE size{};
    ::GetTextExtentPoint32W(dc, kWidestText, static_cast<int>(std::wcslen(kWidestText)), &size);
    TEXTMETRICW tm{};
    ::GetTextMetricsW(dc, &tm);
    ::SelectObject(dc, old);
    if (size.cx <= 0 || std::abs(size.cx - target) <= 1) break;
    const int width = std::max<int>(1, static_cast<int>(std::lround(static_cast<double>(tm.tmAveCharWidth) * target /
                                                                    static_cast<double>(size.cx))));
    ::DeleteObject(font);
    font = CreateLayoutFont(design, scale_, true, width);
  }
  if (font_) ::DeleteObject(font_);
  font_ = font;
  // The digits stand in the middle of the field's height, as on the LCD.
  HGDIOBJ old = ::SelectObject(dc, font_);
  OUTLINETEXTMETRICW otm{};
  otm.otmSize = sizeof(otm);
  TEXTMETRICW tm{};
  ::GetTextMetricsW(dc, &tm);
  int cap = tm.tmAscent - tm.tmInternalLeading;
  if (::GetOutlineTextMetricsW(dc, sizeof(otm), &otm) && otm.otmsCapEmHeight > 0) cap = otm.otmsCapEmHeight;
  ::SelectObject(dc, old);
  ::ReleaseDC(wnd_, dc);
  baseline_ = (Scaled(Layout().height, scale_) + cap) / 2;
  Changed();
}

void LcdField::Changed() {
  const std::wstring text = FromCp1251(model_.ShownText());
  HDC dc = ::GetDC(wnd_);
  HGDIOBJ old = ::SelectObject(dc, font_);
  int extents[app::TMaskEdit::kLength] = {};
  SIZE size{};
  const int n = std::min<int>(static_cast<int>(text.size()), app::TMaskEdit::kLength);
  ::GetTextExtentExPointW(dc, text.c_str(), n, 0, nullptr, extents, &size);
  ::SelectObject(dc, old);
  ::ReleaseDC(wnd_, dc);
  lefts_[0] = Scaled(kTextLeft, scale_);
  for (int i = 1; i <= app::TMaskEdit::kLength; ++i) lefts_[i] = lefts_[0] + (i <= n ? extents[i - 1] : size.cx);
  ::InvalidateRect(wnd_, nullptr, FALSE);
  PlaceCaret();
  accessible_.Changed();
}

int LcdField::CharLeft(int index) const { return lefts_[std::clamp(index, 0, app::TMaskEdit::kLength)]; }

int LcdField::BoundaryAt(int x) const {
  std::array<double, app::TMaskEdit::kLength + 1> lefts{};
  for (int i = 0; i <= app::TMaskEdit::kLength; ++i) lefts[static_cast<size_t>(i)] = lefts_[i];
  return app::TMaskEdit::BoundaryAt(lefts, x);
}

RECT LcdField::CaretRect() const { return CaretRectAt(model_.SelStart()); }

RECT LcdField::CaretRectAt(int index) const {
  // A face whose widths come in whole pixels may end a pixel or two past the
  // field; the caret after the last place stays inside it all the same.
  const int width = std::max(1, Scaled(app::kFieldCaretWidth, scale_));
  const int left = std::min(CharLeft(index), Scaled(Layout().width, scale_) - width), top = Scaled(2, scale_);
  return {left, top, left + width, top + Scaled(Layout().height - 4, scale_)};
}

RECT LcdField::MarkerRect(int index) const {
  if (index < 0 || index > app::TMaskEdit::kLength) return {};
  if (index == app::TMaskEdit::kLength) return CaretRectAt(index);
  const int top = baseline_ + Scaled(app::kFieldMarkerGap, scale_);
  return {CharLeft(index) + 1, top, CharLeft(index + 1) - 1, top + Scaled(app::kFieldMarkerHeight, scale_)};
}

void LcdField::PlaceCaret() {
  if (focused_) ::SetCaretPos(CaretRect().left, CaretRect().top);
}

void LcdField::Run(const std::function<void()>& input) {
  form_.Dispatch(input);
  Changed();
}

LRESULT LcdField::OnPaint(WPARAM, LPARAM) {
  PAINTSTRUCT ps;
  HDC dc = ::BeginPaint(wnd_, &ps);
  RECT client;
  ::GetClientRect(wnd_, &client);
  buffer_.Resize(dc, client.right, client.bottom);
  buffer_.Fill(client, Layout().color);
  const std::wstring text = FromCp1251(model_.ShownText());
  HDC bdc = buffer_.Dc();
  HGDIOBJ old = ::SelectObject(bdc, font_);
  ::SetBkMode(bdc, TRANSPARENT);
  ::SetTextAlign(bdc, TA_BASELINE | TA_LEFT);
  ::SetTextColor(bdc, ToColorRef(Layout().font->color));
  ::ExtTextOutW(bdc, lefts_[0], baseline_, 0, nullptr, text.c_str(), static_cast<UINT>(text.size()), nullptr);
  // Like an edit control, the selection shows only while the field has the
  // focus; in the LCD's own colours, the digit green on a yellow cell.
  // Without the focus the digit the wheel steps is underlined.
  if (!focused_) {
    const RECT marker = MarkerRect(model_.IndexAtCaret());
    if (marker.right > marker.left) buffer_.Fill(marker, app::kFieldMarkerColor);
  } else if (model_.SelLength() > 0) {
    const RECT sel{CharLeft(model_.SelStart()), 0, CharLeft(model_.SelStart() + model_.SelLength()), client.bottom};
    buffer_.Fill(sel, app::kFieldSelectionColor);
    ::SetTextColor(bdc, ToColorRef(app::kFieldSelectionTextColor));
    ::ExtTextOutW(bdc, lefts_[0], baseline_, ETO_CLIPPED, &sel, text.c_str(), static_cast<UINT>(text.size()), nullptr);
  }
  ::SelectObject(bdc, old);
  buffer_.CopyTo(dc, ps.rcPaint);
  ::EndPaint(wnd_, &ps);
  return 0;
}

LRESULT LcdField::OnEraseBackground(WPARAM, LPARAM) { return 1; }

LRESULT LcdField::OnKeyDown(WPARAM wParam, LPARAM lParam) {
  const auto vk = static_cast<UINT>(wParam);
  const bool ctrl = KeyHeld(VK_CONTROL);
  const bool shift = KeyHeld(VK_SHIFT);
  if (vk == VK_TAB) {
    if (host_.tab) host_.tab(wnd_, shift);
    return 0;
  }
  for (const TShortcutMap& m : kShortcuts) {
    if (m.vk == vk && m.ctrl == ctrl && m.shift == shift) {
      Run([this, m] { model_.KeyDown(m.key); });
      return 0;
    }
  }
  for (const TKeyMap& m : kKeys) {
    if (m.vk == vk) {
      Run([this, m, shift] { model_.KeyDown(m.key, shift); });
      return 0;
    }
  }
  return ::DefWindowProcW(wnd_, WM_KEYDOWN, wParam, lParam);
}

LRESULT LcdField::OnChar(WPARAM wParam, LPARAM) {
  const auto ch = static_cast<wchar_t>(wParam);
  // Control characters (Backspace, Tab, Enter, Escape, Ctrl+letter) came as keys.
  if (ch < 0x20 || ch == 0x7F) return 0;
  const std::string bytes = ToCp1251(std::wstring_view(&ch, 1));
  Run([this, bytes] {
    for (char c : bytes) model_.KeyPress(c);
  });
  return 0;
}

LRESULT LcdField::OnLeftDown(WPARAM wParam, LPARAM lParam) {
  const POINT p = PointOf(lParam);
  if (::GetFocus() != wnd_) ::SetFocus(wnd_);
  // The field keeps the pointer until the button is released, so one drag
  // comes from one control, as the window's handlers expect.
  ::SetCapture(wnd_);
  const int boundary = BoundaryAt(p.x);
  Run([this, boundary] { model_.MouseDown(boundary); });
  return OnButtonDown(wParam, lParam);
}

LRESULT LcdField::OnButtonDown(WPARAM, LPARAM lParam) {
  const POINT p = PointOf(lParam);
  if (Layout().dragsWindow) form_.Dispatch([this, p] { form_.FormMouseDown(p.x, p.y); });
  return 0;
}

LRESULT LcdField::OnLeftUp(WPARAM, LPARAM) {
  if (::GetCapture() == wnd_) ::ReleaseCapture();
  return 0;
}

LRESULT LcdField::OnMouseMove(WPARAM wParam, LPARAM lParam) {
  if (!Layout().dragsWindow) return 0;
  const POINT p = PointOf(lParam);
  const app::TShiftState shift = ShiftOf(wParam);
  form_.Dispatch([this, shift, p] { form_.FormMouseMove(shift, p.x, p.y); });
  return 0;
}

LRESULT LcdField::OnWheel(WPARAM wParam, LPARAM lParam) {
  if (host_.wheel) host_.wheel(wParam, lParam);
  return 0;
}

LRESULT LcdField::OnSetFocus(WPARAM wParam, LPARAM) {
  focused_ = true;
  const RECT caret = CaretRect();
  ::CreateCaret(wnd_, nullptr, caret.right - caret.left, caret.bottom - caret.top);
  // Focus that comes back with the whole window (another program was
  // active, a box or a menu was open) is no move between the window's
  // controls; the first focus always counts.
  const auto from = reinterpret_cast<HWND>(wParam);
  const bool fromOurControl = from != nullptr && ::IsChild(parent_, from);
  if (fromOurControl || !model_.HadFocus()) Run([this] { model_.FocusEnter(); });
  PlaceCaret();
  ::ShowCaret(wnd_);
  ::InvalidateRect(wnd_, nullptr, FALSE);
  return 0;
}

LRESULT LcdField::OnKillFocus(WPARAM wParam, LPARAM) {
  focused_ = false;
  ::DestroyCaret();
  ::InvalidateRect(wnd_, nullptr, FALSE);
  // Validation is for the focus moving to another control of this window;
  // an error box or another program taking it does not count.
  const auto to = reinterpret_cast<HWND>(wParam);
  if (to != nullptr && to != wnd_ && ::IsChild(parent_, to)) Run([this] { model_.FocusExit(); });
  return 0;
}

HMENU LcdField::CreateEditMenu() const {
  HMENU menu = ::CreatePopupMenu();
  const UINT selected = model_.SelLength() > 0 ? MF_ENABLED : MF_GRAYED;
  const UINT pasteable = ::IsClipboardFormatAvailable(CF_TEXT) ? MF_ENABLED : MF_GRAYED;
  ::AppendMenuW(menu, MF_STRING | selected, kCut, L"Cu&t");
  ::AppendMenuW(menu, MF_STRING | selected, kCopy, L"&Copy");
  ::AppendMenuW(menu, MF_STRING | pasteable, kPaste, L"&Paste");
  ::AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
  ::AppendMenuW(menu, MF_STRING, kSelectAll, L"Select &All");
  return menu;
}

void LcdField::RunEditCommand(UINT command) {
  switch (command) {
    case kCut:
      Run([this] { model_.CutToClipboard(); });
      break;
    case kCopy:
      Run([this] { model_.CopyToClipboard(); });
      break;
    case kPaste:
      Run([this] { model_.PasteFromClipboard(); });
      break;
    case kSelectAll:
      Run([this] { model_.SelectAll(); });
      break;
    default:
      break;
  }
}

LRESULT LcdField::OnContextMenu(WPARAM, LPARAM lParam) {
  if (::GetFocus() != wnd_) ::SetFocus(wnd_);
  POINT at = PointOf(lParam);
  // From the keyboard (Shift+F10, the menu key): at the caret.
  if (lParam == -1) {
    at = {CharLeft(model_.SelStart()), Scaled(Layout().height, scale_) / 2};
    ::ClientToScreen(wnd_, &at);
  }
  HMENU menu = CreateEditMenu();
  const UINT command = static_cast<UINT>(
      ::TrackPopupMenu(menu, TPM_RETURNCMD | TPM_RIGHTBUTTON | TPM_NONOTIFY, at.x, at.y, 0, wnd_, nullptr));
  ::DestroyMenu(menu);
  RunEditCommand(command);
  return 0;
}

LRESULT LcdField::OnGetDlgCode(WPARAM, LPARAM) { return DLGC_WANTALLKEYS | DLGC_WANTARROWS | DLGC_WANTCHARS; }

LRESULT LcdField::OnGetObject(WPARAM wParam, LPARAM lParam) {
  if (const std::optional<LRESULT> answer = accessible_.Answer(wParam, lParam)) return *answer;
  return ::DefWindowProcW(wnd_, WM_GETOBJECT, wParam, lParam);
}

}  // namespace win32ui
