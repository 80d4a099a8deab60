// What ddsdial.exe leaves out of its start: shell32's command-line split
// (our own split, held here to shell32's on a table of lines), comctl32's
// tooltip (made when the pointer first comes over the port list), and the
// enumeration of font families (each layout font made by name, held here to
// the face an enumeration of the installed faces picks).
#include "tests/win32/shown_window_win32.h"

// After the serial headers: <windows.h> turns names they declare into macros.
#include "app/layout.h"
#include "ui/win32/gdi_win32.h"
#include "ui/win32/remote_client_win32.h"

#include <commctrl.h>
#include <gtest/gtest.h>
#include <shellapi.h>

#include <cwchar>
#include <string>
#include <vector>

namespace {

using win32ui_test::PumpQueued;
using win32ui_test::Shown;

TEST(Win32LateLoad, CommandLinesSplitAsShell32SplitsThem) {
  const wchar_t* const lines[] = {
      L"ddsdial.exe",
      L"ddsdial.exe --set 7000000",
      L"\"C:\\Program Files\\ddsdial\\ddsdial.exe\" --get",
      L"\"C:\\a b\\ddsdial.exe\"x --get",
      L"C:\\dir\\ddsdial.exe\t--set\t\t42 ",
      L"x \"a b\" c",
      L"x a\\\\b \\c",
      L"x \\\"a\\\" \"\\\\\" \"\\\\\\\"\"",
      L"x \"a\"\"b\" \"a\"\" b\" \"\"\"\" \"\" end",
      L"x \"\"\"a\" \"unclosed arg",
      L"x trailing\\",
      L"x \"--set\" \"1 000\"",
      L"x   ",
      L"\"unclosed name",
      L"x \u0414/\u0434 \u0424",
  };
  for (const wchar_t* line : lines) {
    int n = 0;
    LPWSTR* theirs = ::CommandLineToArgvW(line, &n);
    ASSERT_NE(theirs, nullptr);
    std::vector<std::wstring> expected(theirs, theirs + n);
    ::LocalFree(theirs);
    EXPECT_EQ(win32ui::SplitCommandLine(line), expected) << testing::PrintToString(std::wstring(line));
  }
}

std::wstring TooltipText(HWND tooltip, HWND parent, HWND tool) {
  wchar_t text[80] = {};
  TTTOOLINFOW info{};
  info.cbSize = sizeof(info);
  info.hwnd = parent;
  info.uId = reinterpret_cast<UINT_PTR>(tool);
  info.lpszText = text;
  ::SendMessageW(tooltip, TTM_GETTEXTW, sizeof text / sizeof text[0], reinterpret_cast<LPARAM>(&info));
  return text;
}

TEST(Win32LateLoad, TheHintIsMadeWhenThePointerFirstComesOverTheList) {
  Shown s;
  EXPECT_EQ(s.window->LcomHint(), nullptr);
  ::SendMessageW(s.window->LcomEdit(), WM_MOUSEMOVE, 0, MAKELPARAM(5, 5));
  const HWND hint = s.window->LcomHint();
  ASSERT_NE(hint, nullptr);
  wchar_t cls[32] = {};
  ::GetClassNameW(hint, cls, 32);
  EXPECT_STREQ(cls, TOOLTIPS_CLASSW);
  EXPECT_EQ(::SendMessageW(hint, TTM_GETTOOLCOUNT, 0, 0), 2);
  EXPECT_EQ(TooltipText(hint, s.wnd(), s.window->Lcom()), L"Select port");
  EXPECT_EQ(TooltipText(hint, s.wnd(), s.window->LcomEdit()), L"Select port");
  // Made once: the next moves find it there.
  ::SendMessageW(s.window->Lcom(), WM_MOUSEMOVE, 0, MAKELPARAM(40, 5));
  EXPECT_EQ(s.window->LcomHint(), hint);

  // With the tooltip watching the parts, the wheel over the list still steps
  // the field's digit, and Tab from its edit still goes on to the field.
  const std::string before = s.form().ed.Text();
  ::SendMessageW(s.window->LcomEdit(), WM_MOUSEWHEEL, MAKEWPARAM(0, WHEEL_DELTA), 0);
  PumpQueued();
  EXPECT_NE(s.form().ed.Text(), before);
  EXPECT_EQ(s.window->LcomText(), "COM7");
  ::SetFocus(s.window->LcomEdit());
  ::SendMessageW(s.window->LcomEdit(), WM_KEYDOWN, VK_TAB, 0);
  EXPECT_EQ(::GetFocus(), s.window->Ed());
}

// The face the layout's rule picks when GDI is asked which faces it has:
// the designed one when installed and drawable at that size, else the first
// installed stand-in that is no bitmap face; and whether it has Cyrillic.
struct TFaceFound {
  bool installed = false;
  bool raster = false;
  bool cyrillic = false;
};

int CALLBACK OnFace(const LOGFONTW* font, const TEXTMETRICW*, DWORD type, LPARAM param) {
  auto* found = reinterpret_cast<TFaceFound*>(param);
  found->installed = true;
  found->raster = found->raster || (type & RASTER_FONTTYPE) != 0;
  found->cyrillic = found->cyrillic || font->lfCharSet == RUSSIAN_CHARSET;
  return 1;
}

TFaceFound Enumerated(const char* face) {
  TFaceFound found;
  LOGFONTW want{};
  want.lfCharSet = DEFAULT_CHARSET;
  for (size_t i = 0; face[i] != '\0' && i + 1 < LF_FACESIZE; ++i) want.lfFaceName[i] = static_cast<WCHAR>(face[i]);
  HDC dc = ::GetDC(nullptr);
  ::EnumFontFamiliesExW(dc, &want, OnFace, reinterpret_cast<LPARAM>(&found), 0);
  ::ReleaseDC(nullptr, dc);
  return found;
}

std::wstring Wide(const char* s) { return std::wstring(s, s + std::char_traits<char>::length(s)); }

TEST(Win32LateLoad, LayoutFontsAreTheFacesAnEnumerationPicks) {
  const app::TFontSpec* layoutFonts[] = {&app::kLabelFont, &app::kBoldLabelFont, &app::kFieldFont, &app::kListFont};
  for (const app::TFontSpec* layoutFont : layoutFonts) {
    for (double scale : {1.0, 1.5, 2.0}) {
      for (bool stretched : {false, true}) {
        std::wstring expected;
        bool cyrillic = false;
        const TFaceFound designed = Enumerated(layoutFont->face);
        if (!stretched && designed.installed && (scale == 1.0 || !designed.raster)) {
          expected = Wide(layoutFont->face);
          cyrillic = layoutFont->cyrillic && designed.cyrillic;
        }
        for (const char* face : layoutFont->standIns) {
          if (!expected.empty()) break;
          const TFaceFound standIn = Enumerated(face);
          if (standIn.installed && !standIn.raster) {
            expected = Wide(face);
            cyrillic = layoutFont->cyrillic && standIn.cyrillic;
          }
        }
        HFONT font = win32ui::CreateLayoutFont(*layoutFont, scale, stretched);
        ASSERT_NE(font, nullptr);
        HDC dc = ::GetDC(nullptr);
        HGDIOBJ old = ::SelectObject(dc, font);
        const int charset = ::GetTextCharset(dc);
        ::SelectObject(dc, old);
        ::ReleaseDC(nullptr, dc);
        const std::wstring face = win32ui::FaceOf(font);
        ::DeleteObject(font);
        const std::string where =
            std::string(layoutFont->face) + " at " + std::to_string(scale) + (stretched ? " stretched" : "");
        if (expected.empty()) continue;  // GDI's own choice: nothing to hold it to
        EXPECT_EQ(_wcsicmp(face.c_str(), expected.c_str()), 0) << where << ": " << testing::PrintToString(face);
        if (cyrillic) {
          EXPECT_EQ(charset, RUSSIAN_CHARSET) << where;
        }
      }
    }
  }
}

}  // namespace
