#include "ui/win32/port_list_win32.h"

// After our headers: <windows.h> has already come with them.
#include <commctrl.h>

#include <algorithm>
#include <iterator>
#include <string>

#include "app/layout.h"
#include "ui/win32/gdi_win32.h"
#include "ui/win32/text_win32.h"

namespace win32ui {
namespace {

using app::TControlId;

constexpr int kLcomId = 1;
constexpr UINT_PTR kLcomSubclass = 1;

const app::TControlLayout& Layout() { return app::LayoutOf(TControlId::lcom); }

// The widest text the list's edit is to show whole in font: each of its
// ports, and a port typed with two digits (the widest digit twice).
int WidestPortText(HWND edit, HFONT font) {
  HDC dc = ::GetDC(edit);
  HGDIOBJ old = ::SelectObject(dc, font);
  auto width = [dc](const std::wstring& text) {
    SIZE size{};
    ::GetTextExtentPoint32W(dc, text.c_str(), static_cast<int>(text.size()), &size);
    return static_cast<int>(size.cx);
  };
  int widest = 0;
  for (const char* item : app::kLcomItems) widest = std::max(widest, width(FromCp1251(item)));
  for (wchar_t digit = L'0'; digit <= L'9'; ++digit)
    widest = std::max(widest, width(std::wstring(L"COM") + digit + digit));
  ::SelectObject(dc, old);
  ::ReleaseDC(edit, dc);
  return widest;
}

}  // namespace

PortList::PortList(app::TForm1& form, HWND parent, TInputHost host) : form_(form), host_(std::move(host)) {
  const app::TControlLayout& c = Layout();
  // CBS_AUTOHSCROLL: without it the edit takes no more than fits its width.
  wnd_ = ::CreateWindowExW(0, L"COMBOBOX", L"",
                           WS_CHILD | WS_VISIBLE | WS_TABSTOP | WS_VSCROLL | CBS_DROPDOWN | CBS_AUTOHSCROLL, c.left,
                           c.top, c.width, c.height, parent, reinterpret_cast<HMENU>(static_cast<INT_PTR>(kLcomId)),
                           ::GetModuleHandleW(nullptr), nullptr);
  for (const char* item : app::kLcomItems) {
    ::SendMessageW(wnd_, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(FromCp1251(item).c_str()));
  }
  ::SetWindowTextW(wnd_, FromCp1251(c.text).c_str());
  COMBOBOXINFO info{};
  info.cbSize = sizeof(info);
  if (::GetComboBoxInfo(wnd_, &info)) {
    edit_ = info.hwndItem;
    list_ = info.hwndList;
  }
  // The wheel over any part of the list steps the field's digit, and never
  // the list's item; Tab goes on to the field. The first move of the pointer
  // over it makes the hint.
  for (HWND part : {wnd_, edit_, list_}) {
    if (part) ::SetWindowSubclass(part, PartProc, kLcomSubclass, reinterpret_cast<DWORD_PTR>(this));
  }
  brush_ = ::CreateSolidBrush(ToColorRef(c.color));
}

PortList::~PortList() {
  // The window the list lies on has destroyed it with itself.
  if (wnd_ && ::IsWindow(wnd_)) ::DestroyWindow(wnd_);
  if (font_) ::DeleteObject(font_);
  if (brush_) ::DeleteObject(brush_);
}

void PortList::SetScale(double scale) {
  const app::TControlLayout& c = Layout();
  HFONT old = font_;
  font_ = CreateLayoutFont(*c.font, scale, false);
  ::SendMessageW(wnd_, WM_SETFONT, reinterpret_cast<WPARAM>(font_), TRUE);
  if (old) ::DeleteObject(old);
  const int itemHeight = Scaled(app::kLcomItemHeight, scale);
  ::SendMessageW(wnd_, CB_SETITEMHEIGHT, 0, itemHeight);
  // The height given to a drop-down combo box is its height with the list open.
  const int height = Scaled(c.height, scale);
  const int dropped = height + itemHeight * static_cast<int>(std::size(app::kLcomItems)) + 2;
  ::SetWindowPos(wnd_, nullptr, Scaled(c.left, scale), Scaled(c.top, scale), Scaled(c.width, scale), dropped,
                 SWP_NOZORDER | SWP_NOACTIVATE);
  // The height of the closed box follows its selection field; that is set
  // so the whole box is as high as the layout says. Measured, since systems
  // add their own borders to what is asked.
  int request = static_cast<int>(::SendMessageW(wnd_, CB_GETITEMHEIGHT, static_cast<WPARAM>(-1), 0));
  for (int attempt = 0; attempt < 4; ++attempt) {
    RECT r;
    ::GetWindowRect(wnd_, &r);
    const int off = height - (r.bottom - r.top);
    if (off == 0) break;
    request = std::max(1, request + off);
    ::SendMessageW(wnd_, CB_SETITEMHEIGHT, static_cast<WPARAM>(-1), request);
  }
  FitMargins();
}

void PortList::FitMargins() {
  if (!edit_) return;
  // The edit takes its margins from its font (EC_USEFONTINFO): half the
  // font's average character on either side. At 96 dpi the combo box leaves
  // its edit 40 pixels, the margins 3 + 3 of them, and "COM15" in Tahoma at
  // 11 pixels is wider than the 34 left: the edit showed it cut to "COM1",
  // or, with the caret after it, scrolled to "OM15". Measured, since the
  // edit's width, its margins and the font's widths are the system's: the
  // margins give way as far as the widest port and the caret after it need,
  // the right one first; where everything fits they stay as the edit chose
  // them.
  RECT client{};
  ::GetClientRect(edit_, &client);
  DWORD caret = 1;
  ::SystemParametersInfoW(SPI_GETCARETWIDTH, 0, &caret, 0);
  const int room = static_cast<int>(client.right) - WidestPortText(edit_, font_) - static_cast<int>(caret);
  const auto margins = static_cast<DWORD>(::SendMessageW(edit_, EM_GETMARGINS, 0, 0));
  int left = LOWORD(margins), right = HIWORD(margins);
  if (left + right <= room) return;
  const int spare = std::max(room, 0);
  right = std::min(right, spare / 2);
  left = std::min(left, spare - right);
  ::SendMessageW(edit_, EM_SETMARGINS, EC_LEFTMARGIN | EC_RIGHTMARGIN, MAKELPARAM(left, right));
}

std::string PortList::Text() const {
  if (picked_) return *picked_;
  const int length = ::GetWindowTextLengthW(wnd_);
  std::wstring text(static_cast<size_t>(length) + 1, L'\0');
  const int n = ::GetWindowTextW(wnd_, text.data(), length + 1);
  text.resize(static_cast<size_t>(std::max(n, 0)));
  return ToCp1251(text);
}

void PortList::SetText(const std::string& text) { ::SetWindowTextW(wnd_, FromCp1251(text).c_str()); }

void PortList::Pick() {
  const auto index = ::SendMessageW(wnd_, CB_GETCURSEL, 0, 0);
  if (index == CB_ERR) return;
  const auto length = ::SendMessageW(wnd_, CB_GETLBTEXTLEN, static_cast<WPARAM>(index), 0);
  if (length == CB_ERR) return;
  std::wstring item(static_cast<size_t>(length) + 1, L'\0');
  ::SendMessageW(wnd_, CB_GETLBTEXT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(item.data()));
  item.resize(static_cast<size_t>(length));
  // The combo box puts the item into its edit only after this notification:
  // until then the list's text is the picked item, as the program reads it.
  picked_ = ToCp1251(item);
  form_.lcomPick();
  picked_.reset();
}

void PortList::Notified(WORD code) {
  switch (code) {
    case CBN_SELCHANGE:
      Pick();
      break;
    case CBN_EDITCHANGE:
      // Every edit of the text, by the user only: a set by the program
      // notifies nothing.
      form_.Dispatch([this] { form_.lcomChange(); });
      break;
    default:
      break;
  }
}

LRESULT PortList::CtlColor(HDC dc) const {
  const app::TControlLayout& c = Layout();
  ::SetTextColor(dc, ToColorRef(c.font->color));
  ::SetBkColor(dc, ToColorRef(c.color));
  return reinterpret_cast<LRESULT>(brush_);
}

void PortList::ShowHintFrom(HWND part, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (!hintTried_) {
    hintTried_ = true;
    tooltip_ = MakeHint();
  }
  if (!tooltip_) return;
  // The tooltip watches the parts itself from now on; the move that made it
  // starts its wait for the pointer to rest.
  MSG relayed{part, msg, wParam, lParam, static_cast<DWORD>(::GetMessageTime()), {}};
  ::SendMessageW(tooltip_, TTM_RELAYEVENT, 0, reinterpret_cast<LPARAM>(&relayed));
}

HWND PortList::MakeHint() const {
  // Made when the pointer first comes over the list, not at start-up, where
  // its class, its window and its tools came before the first paint for a
  // hint most runs never show.
  INITCOMMONCONTROLSEX controls{sizeof(controls), ICC_WIN95_CLASSES | ICC_STANDARD_CLASSES};
  if (!::InitCommonControlsEx(&controls)) return nullptr;
  const HWND parent = ::GetParent(wnd_);
  HWND tooltip =
      ::CreateWindowExW(WS_EX_TOPMOST, TOOLTIPS_CLASSW, nullptr, WS_POPUP | TTS_ALWAYSTIP, CW_USEDEFAULT, CW_USEDEFAULT,
                        CW_USEDEFAULT, CW_USEDEFAULT, parent, nullptr, ::GetModuleHandleW(nullptr), nullptr);
  if (!tooltip) return nullptr;
  std::wstring hint = FromCp1251(app::kLcomHint);
  for (HWND part : {wnd_, edit_}) {
    if (!part) continue;
    TTTOOLINFOW tool{};
    tool.cbSize = sizeof(tool);
    tool.uFlags = TTF_IDISHWND | TTF_SUBCLASS;
    tool.hwnd = parent;
    tool.uId = reinterpret_cast<UINT_PTR>(part);
    tool.lpszText = hint.data();
    ::SendMessageW(tooltip, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&tool));
  }
  return tooltip;
}

LRESULT CALLBACK PortList::PartProc(HWND wnd, UINT msg, WPARAM wParam, LPARAM lParam, UINT_PTR, DWORD_PTR data) {
  auto* self = reinterpret_cast<PortList*>(data);
  switch (msg) {
    case WM_MOUSEMOVE:
      if (wnd != self->list_) self->ShowHintFrom(wnd, msg, wParam, lParam);
      break;
    case WM_MOUSEWHEEL:
      if (self->host_.wheel) self->host_.wheel(wParam, lParam);
      return 0;
    case WM_KEYDOWN:
      if (wParam == VK_TAB && wnd != self->list_) {
        if (self->host_.tab) self->host_.tab(wnd, ::GetKeyState(VK_SHIFT) < 0);
        return 0;
      }
      break;
    case WM_CHAR:
      if (wParam == L'\t') return 0;
      break;
    case WM_NCDESTROY:
      ::RemoveWindowSubclass(wnd, PartProc, kLcomSubclass);
      break;
    default:
      break;
  }
  return ::DefSubclassProc(wnd, msg, wParam, lParam);
}

}  // namespace win32ui
