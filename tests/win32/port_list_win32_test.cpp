// The port list's edit, as it shows a port: whole, from its first letter to
// its last digit, whether the program set it, it was picked, or typed.
// Measured with the font the list has: in the test prefix a
// stand-in, under scripts/wine-gui.sh Tahoma (win32_port_list_wine_fonts_*).
#include "tests/win32/shown_window_win32.h"

// After the serial headers: <windows.h> turns names they declare into macros.
#include "app/layout.h"
#include "ui/win32/text_win32.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cwchar>
#include <string>

namespace {

using win32ui::FromCp1251;
using win32ui::ToCp1251;
using win32ui_test::PumpQueued;
using win32ui_test::Shown;

int TextWidth(HWND edit, const std::wstring& text) {
  HDC dc = ::GetDC(edit);
  HGDIOBJ old = ::SelectObject(dc, reinterpret_cast<HFONT>(::SendMessageW(edit, WM_GETFONT, 0, 0)));
  SIZE size{};
  ::GetTextExtentPoint32W(dc, text.c_str(), static_cast<int>(text.size()), &size);
  ::SelectObject(dc, old);
  ::ReleaseDC(edit, dc);
  return static_cast<int>(size.cx);
}

std::wstring FaceOf(HWND edit) {
  HDC dc = ::GetDC(edit);
  HGDIOBJ old = ::SelectObject(dc, reinterpret_cast<HFONT>(::SendMessageW(edit, WM_GETFONT, 0, 0)));
  wchar_t face[LF_FACESIZE] = {};
  ::GetTextFaceW(dc, LF_FACESIZE, face);
  ::SelectObject(dc, old);
  ::ReleaseDC(edit, dc);
  return face;
}

// What the edit shows of its text, with the caret where it is: the index of
// its first visible character, and whether its last one and the caret after
// it end inside the rectangle the edit draws text in.
struct TShown {
  long first = -1;
  bool endInside = false;
};

TShown ShownOf(HWND edit) {
  TShown shown;
  shown.first = static_cast<long>(::SendMessageW(edit, EM_GETFIRSTVISIBLELINE, 0, 0));
  const int length = ::GetWindowTextLengthW(edit);
  std::wstring text(static_cast<size_t>(length) + 1, L'\0');
  ::GetWindowTextW(edit, text.data(), length + 1);
  text.resize(static_cast<size_t>(length));
  RECT format{};
  ::SendMessageW(edit, EM_GETRECT, 0, reinterpret_cast<LPARAM>(&format));
  if (length == 0) return shown;
  // Where the last character starts; the edit gives no place after it.
  const auto at = static_cast<DWORD>(::SendMessageW(edit, EM_POSFROMCHAR, static_cast<WPARAM>(length - 1), 0));
  const int end = static_cast<short>(LOWORD(at)) + TextWidth(edit, text.substr(text.size() - 1));
  DWORD caret = 1;
  ::SystemParametersInfoW(SPI_GETCARETWIDTH, 0, &caret, 0);
  shown.endInside = end + static_cast<int>(caret) <= format.right;
  return shown;
}

// Every port the list holds, set by the program and picked from it, and a
// port typed by hand, shows whole in the list's 63 pixels (at 96 dpi), with
// the caret after it. Where the font is so wide that a port and the caret
// cannot fit the edit at all, the edit keeps no margins, and shows the port
// from its first letter.
TEST(Win32PortList, EveryPortShowsWholeInTheList) {
  Shown s;
  const HWND edit = s.window->LcomEdit();
  ASSERT_NE(edit, nullptr);
  const std::wstring face = FaceOf(edit);
  // Under scripts/wine-gui.sh the prefix has Windows' own faces: this run is
  // the one with the font Windows shows, and must have it.
  if (std::getenv("DDSDIAL_WINDOWS_FONTS") != nullptr) {
    EXPECT_EQ(face, FromCp1251(app::LayoutOf(app::TControlId::lcom).font->face));
  }
  // At the session's resolution (at_dpi.sh sets it), as the window opened:
  // the parts of the combo box have the system's sizes for it.
  HDC screen = ::GetDC(nullptr);
  const int dpi = ::GetDeviceCaps(screen, LOGPIXELSX);
  ::ReleaseDC(nullptr, screen);
  RECT client{};
  ::GetClientRect(edit, &client);
  DWORD caret = 1;
  ::SystemParametersInfoW(SPI_GETCARETWIDTH, 0, &caret, 0);
  std::wstring widest = L"COM23";
  for (const char* item : app::kLcomItems) {
    if (TextWidth(edit, FromCp1251(item)) > TextWidth(edit, widest)) widest = FromCp1251(item);
  }
  const bool fits = TextWidth(edit, widest) + static_cast<int>(caret) <= client.right;
  const std::string where = std::to_string(dpi) + " dpi, " + ToCp1251(face) + ", " +
                            std::to_string(TextWidth(edit, widest)) + " of " + std::to_string(client.right) + " pixels";
  auto expectWhole = [&](const std::string& what) {
    const TShown shown = ShownOf(edit);
    EXPECT_EQ(shown.first, 0) << what << " at " << where << ": scrolled";
    if (fits) {
      EXPECT_TRUE(shown.endInside) << what << " at " << where << ": its end is cut";
    } else {
      EXPECT_EQ(::SendMessageW(edit, EM_GETMARGINS, 0, 0), 0) << where;
    }
  };

  // As the program sets it at start-up, the list not focused.
  ::SetFocus(s.window->Ed());
  for (const char* item : app::kLcomItems) {
    s.window->SetLcomText(item);
    expectWhole(std::string("set ") + item);
  }
  // Picked with the arrow keys, the caret after the port.
  ::SetFocus(edit);
  ::SendMessageW(s.window->Lcom(), CB_SETCURSEL, 0, 0);
  for (const char* item : app::kLcomItems) {
    ASSERT_EQ(s.window->LcomText(), item);
    ::SendMessageW(edit, EM_SETSEL, 64, 64);
    expectWhole(std::string("picked ") + item);
    ::SendMessageW(edit, WM_KEYDOWN, VK_DOWN, 0);
  }
  // Typed: a port of two digits the list does not hold.
  ::SendMessageW(edit, EM_SETSEL, 0, -1);
  for (wchar_t c : std::wstring(L"COM23")) ::SendMessageW(edit, WM_CHAR, c, 0);
  ASSERT_EQ(s.window->LcomText(), "COM23");
  expectWhole("typed COM23");
}

}  // namespace
