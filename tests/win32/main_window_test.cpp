// The Win32 window: created for real and driven by the messages Windows
// would send it, with TForm1, settings.ini and the window's region checked
// behind it. The serial layer is the recording fake, so every open the
// window's events cause is counted; the shell is a fake that records the
// notification-area calls.
#include "serial/comm_api.h"
#include "tests/serial/fake_comm.h"
#include "tests/tray/fake_shell.h"

// Before <windows.h> makes macros of their names.
namespace {
constexpr tray::DWORD kNimAdd = tray::NIM_ADD;
constexpr tray::DWORD kNimModify = tray::NIM_MODIFY;
constexpr tray::DWORD kNimDelete = tray::NIM_DELETE;
}  // namespace

// After the serial headers: <windows.h> turns names they declare into macros.
#include "app/settings.h"
#include "tests/app/test_dir.h"
#include "tests/win32/shown_window_win32.h"
#include "ui/win32/lcd_field_win32.h"
#include "ui/win32/main_window_win32.h"
#include "ui/win32/text_win32.h"

#include <commctrl.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <cstring>

namespace {

using app::TControlId;
using testing_support::TestDir;
using win32ui::FromUtf8;
using win32ui::MainWindow;
using win32ui_test::FindBox;
using win32ui_test::PumpQueued;
using win32ui_test::Shown;

LPARAM At(int x, int y) { return MAKELPARAM(x, y); }

RECT ChildRect(HWND parent, HWND child) {
  RECT r;
  ::GetWindowRect(child, &r);
  ::MapWindowPoints(HWND_DESKTOP, parent, reinterpret_cast<POINT*>(&r), 2);
  return r;
}

TEST(Win32Window, IsLaidOutAsDesigned) {
  Shown s;
  RECT client;
  ::GetClientRect(s.wnd(), &client);
  EXPECT_EQ(client.right, app::kClientWidth);
  EXPECT_EQ(client.bottom, app::kClientHeight);
  const auto style = static_cast<DWORD>(::GetWindowLongW(s.wnd(), GWL_STYLE));
  EXPECT_TRUE(style & WS_POPUP);
  EXPECT_FALSE(style & (WS_CAPTION | WS_THICKFRAME));
  EXPECT_TRUE(::GetWindowLongW(s.wnd(), GWL_EXSTYLE) & WS_EX_TOPMOST);
  // Centred on the work area: as much room on either side, the odd pixel of
  // it right of and below the window.
  RECT work, r;
  ::SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
  ::GetWindowRect(s.wnd(), &r);
  EXPECT_EQ((work.right - r.right) - (r.left - work.left), (work.right - work.left - (r.right - r.left)) % 2);
  EXPECT_EQ((work.bottom - r.bottom) - (r.top - work.top), (work.bottom - work.top - (r.bottom - r.top)) % 2);

  const RECT ed = ChildRect(s.wnd(), s.window->Ed());
  EXPECT_EQ(ed.left, 35);
  EXPECT_EQ(ed.top, 49);
  EXPECT_EQ(ed.right - ed.left, 200);
  EXPECT_EQ(ed.bottom - ed.top, 47);
  const RECT lcom = ChildRect(s.wnd(), s.window->Lcom());
  EXPECT_EQ(lcom.left, 256);
  EXPECT_EQ(lcom.top, 150);
  EXPECT_EQ(lcom.right - lcom.left, 63);
  EXPECT_EQ(lcom.bottom - lcom.top, 21);

  // The port list: a real drop-down combo box whose text scrolls.
  wchar_t cls[32] = {};
  ::GetClassNameW(s.window->Lcom(), cls, 32);
  EXPECT_STREQ(cls, L"ComboBox");
  const auto lcomStyle = static_cast<DWORD>(::GetWindowLongW(s.window->Lcom(), GWL_STYLE));
  EXPECT_EQ(lcomStyle & 3u, static_cast<DWORD>(CBS_DROPDOWN));
  EXPECT_TRUE(lcomStyle & CBS_AUTOHSCROLL);
  ASSERT_EQ(::SendMessageW(s.window->Lcom(), CB_GETCOUNT, 0, 0), 15);
  for (int i = 0; i < 15; ++i) {
    wchar_t item[16] = {};
    ::SendMessageW(s.window->Lcom(), CB_GETLBTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(item));
    EXPECT_EQ(std::wstring(item), L"COM" + std::to_wstring(i + 1));
  }

  // The layout's picture has no pixel of the key colour: one rectangle of
  // the picture's size, larger than the window.
  HRGN rgn = ::CreateRectRgn(0, 0, 0, 0);
  ASSERT_NE(::GetWindowRgn(s.wnd(), rgn), ERROR);
  RECT box;
  EXPECT_EQ(::GetRgnBox(rgn, &box), SIMPLEREGION);
  EXPECT_EQ(box.right, 347);
  EXPECT_EQ(box.bottom, 180);
  ::DeleteObject(rgn);

  // The close picture at its place, the labels' widths following their texts.
  const RECT close = s.window->ControlRect(TControlId::Image1);
  EXPECT_EQ(close.left, 322);
  EXPECT_EQ(close.top, 5);
  EXPECT_EQ(close.right - close.left, 19);
  EXPECT_GT(s.window->ControlRect(TControlId::Label2).right, 37);
}

TEST(Win32Window, StartsWithTheFieldFocusedAndTheStoredValues) {
  Shown s;
  EXPECT_EQ(s.Settings(), app::DefaultSettingsContent());
  EXPECT_EQ(s.window->LcomText(), "COM7");
  EXPECT_EQ(s.form().ed.ShownText(), "03.000.000");
  EXPECT_EQ(::GetFocus(), s.window->Ed());
  // The queued click at the field's 0,0 made index 0 current.
  EXPECT_EQ(s.form().ed.CurrentIndex(), 0);
  EXPECT_EQ(s.form().ed.SelLength(), 1);
  // Start-up connected once, as the pick handler does, to COM7.
  EXPECT_EQ(s.Opens("COM7"), 1);
  // The system caret is where the model's index is.
  POINT caret;
  ASSERT_TRUE(::GetCaretPos(&caret));
  EXPECT_EQ(caret.x, s.window->Field().CharLeft(0));
}

TEST(Win32Window, WheelFromTheWindowAndEveryChildStepsTheDigit) {
  Shown s;
  const WPARAM up = MAKEWPARAM(0, WHEEL_DELTA);
  ::SendMessageW(s.wnd(), WM_MOUSEWHEEL, up, 0);
  EXPECT_EQ(s.form().ed.ShownText(), "13.000.000");
  EXPECT_EQ(s.Stored("F"), "13.   .   ");
  EXPECT_EQ(s.form().Frequency(), 13000000u);
  // Over the field, the list, its edit: each steps the field, and the list
  // keeps its item.
  for (HWND target : {s.window->Ed(), s.window->Lcom(), s.window->LcomEdit()}) {
    ::SendMessageW(target, WM_MOUSEWHEEL, up, 0);
  }
  EXPECT_EQ(s.form().ed.ShownText(), "43.000.000");
  EXPECT_EQ(s.window->LcomText(), "COM7");
  EXPECT_EQ(s.Opens("COM7"), 1);
  // A touchpad's small deltas make one step a notch.
  for (int i = 0; i < 3; ++i) ::SendMessageW(s.wnd(), WM_MOUSEWHEEL, MAKEWPARAM(0, static_cast<WORD>(-40)), 0);
  EXPECT_EQ(s.form().ed.ShownText(), "33.000.000");
}

TEST(Win32Window, CharactersTypeIntoTheFieldAndEscapeTakesThemBack) {
  Shown s;
  const HWND ed = s.window->Ed();
  ::SendMessageW(ed, WM_CHAR, L'9', 0);
  EXPECT_EQ(s.form().ed.ShownText(), "93.000.000");
  EXPECT_EQ(s.Stored("F"), "93.   .   ");
  EXPECT_EQ(s.form().Frequency(), 93000000u);
  ::SendMessageW(ed, WM_CHAR, L'x', 0);  // refused with a beep
  EXPECT_EQ(s.form().ed.ShownText(), "93.000.000");
  ::SendMessageW(ed, WM_KEYDOWN, VK_ESCAPE, 0);
  EXPECT_EQ(s.form().ed.ShownText(), "03.000.000");
  EXPECT_EQ(s.Stored("F"), " 3.   .   ");
  // The caret follows the model: after End it stands alone at the end, and
  // inside the field even where the face ends a pixel past it.
  ::SendMessageW(ed, WM_KEYDOWN, VK_END, 0);
  POINT caret;
  ASSERT_TRUE(::GetCaretPos(&caret));
  const RECT end = s.window->Field().CaretRect();
  EXPECT_EQ(caret.x, end.left);
  EXPECT_GE(end.left, s.window->Field().CharLeft(9));
  RECT client;
  ::GetClientRect(ed, &client);
  EXPECT_LE(end.right, client.right);
}

TEST(Win32Window, ClickPlacesTheCaretAtTheNearestBoundary) {
  Shown s;
  const HWND ed = s.window->Ed();
  win32ui::LcdField& field = s.window->Field();
  const int x = (field.CharLeft(4) + field.CharLeft(5)) / 2 + 1;  // nearer 5
  ::SendMessageW(ed, WM_LBUTTONDOWN, MK_LBUTTON, At(x, 20));
  ::SendMessageW(ed, WM_LBUTTONUP, 0, At(x, 20));
  EXPECT_EQ(s.form().ed.CurrentIndex(), 5);
}

// The digit the wheel steps is drawn as the Qt field draws it, in the LCD's
// own colours: green on a yellow cell, never in the system's highlight.
TEST(Win32Window, TheSelectedDigitIsGreenOnAYellowCell) {
  Shown s;
  ASSERT_EQ(::GetFocus(), s.window->Ed());
  ASSERT_EQ(s.form().ed.SelStart(), 0);
  ASSERT_EQ(s.form().ed.SelLength(), 1);
  ::RedrawWindow(s.window->Ed(), nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
  const win32ui::LcdField& field = s.window->Field();
  const win32ui::TBackBuffer& b = field.BackBuffer();
  const app::TColor yellow = app::RGBColor(255, 255, 0), green = app::RGBColor(0, 128, 0);
  const auto highlight = static_cast<app::TColor>(::GetSysColor(COLOR_HIGHLIGHT));
  struct Count {
    int yellow = 0, green = 0, highlight = 0, all = 0;
  };
  auto count = [&](int index) {
    Count c;
    for (int y = 0; y < b.Height(); ++y) {
      for (int x = field.CharLeft(index); x < field.CharLeft(index + 1); ++x) {
        const app::TColor p = b.Pixel(x, y);
        c.yellow += p == yellow;
        c.green += p == green;
        c.highlight += p == highlight;
        ++c.all;
      }
    }
    return c;
  };
  const Count selected = count(0), other = count(1);
  ASSERT_GT(selected.all, 0);
  EXPECT_GT(selected.yellow, selected.all / 2) << "the cell";
  EXPECT_GT(selected.green, 0) << "the digit";
  EXPECT_EQ(selected.highlight, 0);
  // The digit beside it as ever, yellow on the LCD green.
  EXPECT_GT(other.green, other.all / 2);
  EXPECT_GT(other.yellow, 0);
}

// Without the focus the wheel still steps the digit at the caret; the field
// underlines it, as the Qt field does, and shows no selection.
TEST(Win32Window, WithoutTheFocusTheDigitTheWheelStepsIsUnderlined) {
  Shown s;
  const win32ui::LcdField& field = s.window->Field();
  const win32ui::TBackBuffer& b = field.BackBuffer();
  auto markerPixels = [&](const RECT& within) {
    int n = 0, outside = 0;
    for (int y = 0; y < b.Height(); ++y) {
      for (int x = 0; x < b.Width(); ++x) {
        if (b.Pixel(x, y) != app::kFieldMarkerColor) continue;
        const bool in = x >= within.left && x < within.right && y >= within.top && y < within.bottom;
        (in ? n : outside) += 1;
      }
    }
    return std::pair{n, outside};
  };
  ::RedrawWindow(s.window->Ed(), nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
  EXPECT_EQ(markerPixels(RECT{}).second, 0) << "no marker while the field has the focus";

  for (int index : {0, 4, app::TMaskEdit::kLength}) {
    SCOPED_TRACE("index " + std::to_string(index));
    ::SetFocus(s.window->Ed());
    s.form().ed.SetCaret(index);
    ::SetFocus(s.window->Lcom());
    ASSERT_EQ(s.form().ed.IndexAtCaret(), index);
    ::RedrawWindow(s.window->Ed(), nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
    const RECT marker = field.MarkerRect(index);
    ASSERT_GT(marker.right, marker.left);
    ASSERT_LE(marker.right, b.Width()) << "the marker lies inside the field";
    const auto [in, outside] = markerPixels(marker);
    EXPECT_EQ(in, (marker.right - marker.left) * (marker.bottom - marker.top));
    EXPECT_EQ(outside, 0);
    EXPECT_EQ(b.Pixel(field.CharLeft(std::min(index, 9)) + 2, 2), app::RGBColor(0, 128, 0)) << "no selection cell";
  }
}

TEST(Win32Window, APickIsAClickAndAChangeAndTypingIsAChangeEach) {
  Shown s;
  const HWND lcom = s.window->Lcom();
  const auto before = ::SendMessageW(lcom, CB_GETCURSEL, 0, 0);
  // A pick with the arrow key: the combo box notifies its own way.
  ::SendMessageW(s.window->LcomEdit(), WM_KEYDOWN, VK_DOWN, 0);
  const auto after = ::SendMessageW(lcom, CB_GETCURSEL, 0, 0);
  ASSERT_EQ(after, before + 1);
  const std::string picked = "COM" + std::to_string(after + 1);
  EXPECT_EQ(s.Opens(picked), 2);
  EXPECT_EQ(s.Stored("COM"), picked);
  EXPECT_EQ(s.window->LcomText(), picked);

  // Every edit of the text is a change: a run of lcomChange each.
  ::SetFocus(s.window->LcomEdit());
  ::SendMessageW(s.window->LcomEdit(), EM_SETSEL, 0, -1);
  for (wchar_t c : std::wstring(L"COM3")) ::SendMessageW(s.window->LcomEdit(), WM_CHAR, c, 0);
  EXPECT_EQ(s.window->LcomText(), "COM3");
  EXPECT_EQ(s.Opens("COM3"), 1);
  EXPECT_EQ(s.Stored("COM"), "COM3");
  EXPECT_EQ(s.Opens("C"), 1);
  EXPECT_EQ(s.Opens("CO"), 1);

  // A set by the program notifies nothing.
  s.window->SetLcomText("COM9");
  PumpQueued();
  EXPECT_EQ(s.Opens("COM9"), 0);
  EXPECT_EQ(s.Stored("COM"), "COM3");
}

TEST(Win32Window, TheListIsYellowOnBlack) {
  Shown s;
  HDC dc = ::GetDC(s.window->LcomEdit());
  const LRESULT brush = ::SendMessageW(s.wnd(), WM_CTLCOLOREDIT, reinterpret_cast<WPARAM>(dc),
                                       reinterpret_cast<LPARAM>(s.window->LcomEdit()));
  EXPECT_NE(brush, 0);
  EXPECT_EQ(::GetTextColor(dc), RGB(255, 255, 0));
  EXPECT_EQ(::GetBkColor(dc), RGB(0, 0, 0));
  ::ReleaseDC(s.window->LcomEdit(), dc);
}

TEST(Win32Window, MenuCommandsShowTheNoticeAndClose) {
  Shown s;
  const std::string settings = s.Settings();
  ::SendMessageW(s.wnd(), WM_COMMAND, MAKEWPARAM(MainWindow::kAbout1, 0), 0);
  ASSERT_EQ(s.shell.calls.size(), 2u);
  EXPECT_EQ(s.shell.calls[0].message, kNimAdd);
  EXPECT_EQ(s.shell.calls[0].data.hWnd, s.wnd());
  EXPECT_EQ(s.shell.calls[1].message, kNimModify);
  EXPECT_STREQ(s.shell.calls[1].data.szInfo, app::kAboutText);
  EXPECT_FALSE(s.window->Closed());

  ::SendMessageW(s.wnd(), WM_COMMAND, MAKEWPARAM(MainWindow::kClose1, 0), 0);
  EXPECT_TRUE(s.window->Closed());
  MSG quit;
  EXPECT_TRUE(::PeekMessageW(&quit, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE));
  // The icon goes while the window is still there; nothing is saved at exit.
  const HWND wnd = s.wnd();
  s.shell.onCall = [wnd](tray::DWORD message) {
    if (message == kNimDelete) {
      EXPECT_TRUE(::IsWindow(wnd));
    }
  };
  s.window.reset();
  EXPECT_FALSE(::IsWindow(wnd));
  EXPECT_EQ(s.shell.calls.back().message, kNimDelete);
  EXPECT_EQ(s.Settings(), settings);
}

TEST(Win32Window, TheClosePictureClosesAtItsRelease) {
  for (UINT down : {WM_LBUTTONDOWN, WM_RBUTTONDOWN}) {
    SCOPED_TRACE(down == WM_LBUTTONDOWN ? "left" : "right");
    Shown s;
    const UINT up = down == WM_LBUTTONDOWN ? WM_LBUTTONUP : WM_RBUTTONUP;
    ::SendMessageW(s.wnd(), down, down == WM_LBUTTONDOWN ? MK_LBUTTON : MK_RBUTTON, At(330, 12));
    EXPECT_EQ(s.window->ImageTop(app::TImageId::Image1), 6);
    EXPECT_FALSE(s.window->Closed());
    // The left button keeps the pointer: released off the picture, it closes.
    const LPARAM at = down == WM_LBUTTONDOWN ? At(-20, 200) : At(330, 12);
    ::SendMessageW(s.wnd(), up, 0, at);
    EXPECT_EQ(s.window->ImageTop(app::TImageId::Image1), 5);
    EXPECT_TRUE(s.window->Closed());
  }
}

TEST(Win32Window, ADragMovesTheWindowByThePointersMovement) {
  struct Case {
    const char* what;
    bool onField;
    WPARAM keys;
    bool moves;
  };
  const Case cases[] = {
      {"background, left button", false, MK_LBUTTON, true}, {"field, left button", true, MK_LBUTTON, true},
      {"with Shift", false, MK_LBUTTON | MK_SHIFT, false},  {"with Ctrl", false, MK_LBUTTON | MK_CONTROL, false},
      {"right button", false, MK_RBUTTON, false},           {"two buttons", false, MK_LBUTTON | MK_RBUTTON, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Shown s;
    const HWND target = c.onField ? s.window->Ed() : s.wnd();
    RECT before;
    ::GetWindowRect(s.wnd(), &before);
    const UINT down = (c.keys & MK_LBUTTON) ? WM_LBUTTONDOWN : WM_RBUTTONDOWN;
    ::SendMessageW(target, down, c.keys, At(100, 20));
    // The pointer 30 right and 25 down, in the control's coordinates of
    // the moment: the window has not moved yet.
    ::SendMessageW(target, WM_MOUSEMOVE, c.keys, At(130, 45));
    // And on by 5, 5, with the window where the first move put it.
    RECT mid;
    ::GetWindowRect(s.wnd(), &mid);
    ::SendMessageW(target, WM_MOUSEMOVE, c.keys,
                   At(130 + 5 - (mid.left - before.left), 45 + 5 - (mid.top - before.top)));
    RECT after;
    ::GetWindowRect(s.wnd(), &after);
    EXPECT_EQ(after.left - before.left, c.moves ? 35 : 0);
    EXPECT_EQ(after.top - before.top, c.moves ? 30 : 0);
    ::SendMessageW(target, WM_LBUTTONUP, 0, At(0, 0));
  }
}

TEST(Win32Window, ThePortListDoesNotDragTheWindow) {
  Shown s;
  RECT before, after;
  ::GetWindowRect(s.wnd(), &before);
  ::SendMessageW(s.window->LcomEdit(), WM_LBUTTONDOWN, MK_LBUTTON, At(5, 5));
  ::SendMessageW(s.window->LcomEdit(), WM_MOUSEMOVE, MK_LBUTTON, At(40, 40));
  ::SendMessageW(s.window->LcomEdit(), WM_LBUTTONUP, 0, At(40, 40));
  ::GetWindowRect(s.wnd(), &after);
  EXPECT_EQ(after.left, before.left);
  EXPECT_EQ(after.top, before.top);
}

TEST(Win32Window, TheRegionGoesToTheWindowWholeAndWithItsHoles) {
  Shown s;
  // One key-colour pixel in the middle of row 10: that row in two runs.
  app::TRegion region;
  for (int y = 0; y < 180; ++y) {
    if (y == 10) {
      region.rects.push_back({0, 10, 50, 11});
      region.rects.push_back({51, 10, 347, 11});
    } else {
      region.rects.push_back({0, y, 347, y + 1});
    }
  }
  s.window->SetWindowRegion(region);
  HRGN rgn = ::CreateRectRgn(0, 0, 0, 0);
  ASSERT_EQ(::GetWindowRgn(s.wnd(), rgn), COMPLEXREGION);
  EXPECT_FALSE(::PtInRegion(rgn, 50, 10));
  EXPECT_TRUE(::PtInRegion(rgn, 49, 10));
  EXPECT_TRUE(::PtInRegion(rgn, 51, 10));
  EXPECT_TRUE(::PtInRegion(rgn, 50, 11));
  // No region: all of the window shows.
  s.window->SetWindowRegion(std::nullopt);
  EXPECT_EQ(::GetWindowRgn(s.wnd(), rgn), ERROR);
  ::DeleteObject(rgn);
}

TEST(Win32Window, TheTimerTicksAndNeverRunsInsideItself) {
  Shown s;
  int ticks = 0;
  s.form().PresenceTest = [&](int port) {
    EXPECT_EQ(port, 7);
    ++ticks;
    // A box's own loop delivering the next tick while this one runs.
    ::SendMessageW(s.wnd(), WM_TIMER, 1, 0);
    return false;
  };
  ::SendMessageW(s.wnd(), WM_TIMER, 1, 0);
  EXPECT_EQ(ticks, 1);
  // The port object of start-up has gone with the port.
  EXPECT_FALSE(s.form().PortObjectFlag());
  ::SendMessageW(s.wnd(), WM_TIMER, 1, 0);
  EXPECT_EQ(ticks, 2);
}

TEST(Win32Window, ClipboardIsPlainText) {
  Shown s;
  win32ui::LcdField& field = s.window->Field();
  field.RunEditCommand(win32ui::LcdField::kSelectAll);
  field.RunEditCommand(win32ui::LcdField::kCopy);
  ASSERT_TRUE(::OpenClipboard(s.wnd()));
  HANDLE data = ::GetClipboardData(CF_TEXT);
  ASSERT_NE(data, nullptr);
  EXPECT_STREQ(static_cast<const char*>(::GlobalLock(data)), "03.000.000");
  ::GlobalUnlock(data);
  // And back in, over the places from the current one on.
  ::EmptyClipboard();
  HGLOBAL text = ::GlobalAlloc(GMEM_MOVEABLE, 9);
  std::memcpy(::GlobalLock(text), "12345678", 9);
  ::GlobalUnlock(text);
  ::SetClipboardData(CF_TEXT, text);
  ::CloseClipboard();
  ::SendMessageW(s.window->Ed(), WM_KEYDOWN, VK_HOME, 0);
  field.RunEditCommand(win32ui::LcdField::kPaste);
  EXPECT_EQ(s.form().ed.ShownText(), "12.345.678");
  EXPECT_EQ(s.Stored("F"), "12.345.678");
}

TEST(Win32Window, TabGoesBetweenTheFieldAndTheList) {
  Shown s;
  ::SendMessageW(s.window->Ed(), WM_KEYDOWN, VK_TAB, 0);
  PumpQueued();
  EXPECT_EQ(::GetFocus(), s.window->LcomEdit());
  ::SendMessageW(s.window->LcomEdit(), WM_KEYDOWN, VK_TAB, 0);
  PumpQueued();
  EXPECT_EQ(::GetFocus(), s.window->Ed());
}

TEST(Win32Window, AtAnotherResolutionEverythingScales) {
  Shown s;
  // What Windows sends when the window reaches a monitor of 144 dpi.
  RECT suggested{100, 100, 100 + 519, 100 + 267};
  ::SendMessageW(s.wnd(), WM_DPICHANGED, MAKEWPARAM(144, 144), reinterpret_cast<LPARAM>(&suggested));
  RECT client;
  ::GetClientRect(s.wnd(), &client);
  EXPECT_EQ(client.right, 519);
  EXPECT_EQ(client.bottom, 267);
  const RECT ed = ChildRect(s.wnd(), s.window->Ed());
  EXPECT_EQ(ed.left, 53);
  EXPECT_EQ(ed.right - ed.left, 300);
  const RECT lcom = ChildRect(s.wnd(), s.window->Lcom());
  EXPECT_EQ(lcom.top, 225);
  EXPECT_EQ(lcom.bottom - lcom.top, 32);
  HRGN rgn = ::CreateRectRgn(0, 0, 0, 0);
  ASSERT_NE(::GetWindowRgn(s.wnd(), rgn), ERROR);
  RECT box;
  ::GetRgnBox(rgn, &box);
  EXPECT_EQ(box.right, 521);
  EXPECT_EQ(box.bottom, 270);
  ::DeleteObject(rgn);
  // The field's digits still fill its width; its font grew with it.
  EXPECT_NEAR(s.window->Field().CharLeft(10) - s.window->Field().CharLeft(0), 294, 3);
  EXPECT_EQ(s.window->ControlRect(TControlId::Image1).right - s.window->ControlRect(TControlId::Image1).left, 29);
}

// The message is the box's one static control with a text.
BOOL CALLBACK FindMessage(HWND child, LPARAM p) {
  wchar_t cls[16] = {}, buf[1024] = {};
  ::GetClassNameW(child, cls, 16);
  ::GetWindowTextW(child, buf, 1024);
  if (_wcsicmp(cls, L"Static") == 0 && buf[0] != L'\0') *reinterpret_cast<std::wstring*>(p) = buf;
  return TRUE;
}

// Runs open, which makes the window's thread show a real modal box, and
// gives the box's message: another thread reads it and clicks the box away
// as a user would.
std::wstring TextOfTheBox(const std::function<void()>& open) {
  std::atomic<bool> done{false};
  std::wstring text;
  const DWORD gui = ::GetCurrentThreadId();
  std::thread user([&] {
    while (!done) {
      HWND box = nullptr;
      ::EnumThreadWindows(gui, FindBox, reinterpret_cast<LPARAM>(&box));
      // Filled in and shown: its texts are there.
      if (box && ::IsWindowVisible(box)) {
        ::EnumChildWindows(box, FindMessage, reinterpret_cast<LPARAM>(&text));
        ::PostMessageW(box, WM_COMMAND, IDOK, 0);
        return;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  });
  open();
  done = true;
  user.join();
  return text;
}

TEST(Win32Window, TheErrorBoxIsTheSystemsAndReadsCyrillicRight) {
  Shown s(app::ErrorBoxMode::modal);
  const std::wstring text = TextOfTheBox([&] {
    // "Ошибка" in Windows-1251: shown as such whatever the system's code page.
    s.form().ShowException("\xCE\xF8\xE8\xE1\xEA\xE0");
    // Queued, it opens from the loop once the handler has returned.
    PumpQueued();
  });
  EXPECT_EQ(text, L"\x041E\x0448\x0438\x0431\x043A\x0430.");
}

// A settings folder named in Greek and in Cyrillic, which no ANSI code page
// holds together: start-up's failed save names the file as it is called.
TEST(Win32Window, TheErrorBoxNamesAFileOfAnyNameAsItIsCalled) {
  TestDir dir;
  const std::string folder = dir.path() + "Συχνότητα Частота\\";
  const std::wstring file = FromUtf8(folder + "settings.ini");
  ASSERT_TRUE(::CreateDirectoryW(FromUtf8(folder).c_str(), nullptr));
  // Line ends that start-up's save turns into CR LF: it has to write.
  const HANDLE h = ::CreateFileW(file.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  DWORD written = 0;
  ::WriteFile(h, "COM=COM7\nF=1\n", 13, &written, nullptr);
  ::CloseHandle(h);
  ASSERT_TRUE(::SetFileAttributesW(file.c_str(), FILE_ATTRIBUTE_READONLY));
  std::optional<Shown> s;
  const std::wstring text = TextOfTheBox([&] { s.emplace(app::ErrorBoxMode::modal, folder); });
  EXPECT_EQ(text, L"Cannot create file \"" + file + L"\". Access is denied (the file is read-only)");
  s.reset();
  ::SetFileAttributesW(file.c_str(), FILE_ATTRIBUTE_NORMAL);
}

BOOL CALLBACK CountBoxes(HWND w, LPARAM p) {
  wchar_t cls[16] = {};
  ::GetClassNameW(w, cls, 16);
  if (std::wstring(cls) == L"#32770" && ::IsWindowVisible(w)) ++*reinterpret_cast<int*>(p);
  return TRUE;
}

// A tick's error opens its box from the loop, after the tick: the box's own
// loop goes on running the ticks, and their errors open no second box.
TEST(Win32Window, TicksGoOnWhileTheBoxIsOpenAndBoxesDoNotStack) {
  Shown s(app::ErrorBoxMode::modal);
  std::atomic<int> ticks{0};
  s.form().PresenceTest = [&](int) -> bool {
    ++ticks;
    throw std::runtime_error("presence failed");
  };
  const DWORD gui = ::GetCurrentThreadId();
  const HWND wnd = s.wnd();
  std::atomic<int> boxesSeen{0};
  std::atomic<int> ticksInBox{0};
  std::thread user([&] {
    HWND box = nullptr;
    for (int i = 0; i < 500 && !(box && ::IsWindowVisible(box)); ++i) {
      box = nullptr;
      ::EnumThreadWindows(gui, FindBox, reinterpret_cast<LPARAM>(&box));
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    if (!box) return;
    const int before = ticks;
    // Two ticks while the box is open.
    ::PostMessageW(wnd, WM_TIMER, 1, 0);
    ::PostMessageW(wnd, WM_TIMER, 1, 0);
    for (int i = 0; i < 500 && ticks < before + 2; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ticksInBox = ticks - before;
    int boxes = 0;
    ::EnumThreadWindows(gui, CountBoxes, reinterpret_cast<LPARAM>(&boxes));
    boxesSeen = boxes;
    ::PostMessageW(box, WM_COMMAND, IDOK, 0);
  });
  ::SendMessageW(wnd, WM_TIMER, 1, 0);
  EXPECT_EQ(ticks, 1);
  EXPECT_TRUE(s.window->ErrorBoxes().empty());  // not inside the tick
  PumpQueued();
  user.join();
  EXPECT_EQ(ticksInBox, 2);
  EXPECT_EQ(boxesSeen, 1);
  ASSERT_EQ(s.window->ErrorBoxes().size(), 1u);
  EXPECT_EQ(s.window->ErrorBoxes()[0], "presence failed.");
}

// Typing 5 at index 9 of 03.000.000, then Tab: the box, the focus back in
// the field with index 7 current; Escape brings back 03.000.000.
TEST(Win32Window, LeavingTheFieldWithAnEmptyRequiredPlaceIsRefused) {
  Shown s;
  const HWND ed = s.window->Ed();
  ::SendMessageW(ed, WM_KEYDOWN, VK_END, 0);
  ::SendMessageW(ed, WM_KEYDOWN, VK_LEFT, 0);
  ASSERT_EQ(s.form().ed.CurrentIndex(), 9);
  ::SendMessageW(ed, WM_CHAR, L'5', 0);
  EXPECT_EQ(s.form().ed.ShownText(), "03.000.005");
  ::SendMessageW(ed, WM_KEYDOWN, VK_TAB, 0);
  PumpQueued();
  ASSERT_EQ(s.window->ErrorBoxes().size(), 1u);
  EXPECT_EQ(s.window->ErrorBoxes()[0], std::string(app::kInvalidInputMessage) + ".");
  EXPECT_EQ(::GetFocus(), ed);
  EXPECT_EQ(s.form().ed.CurrentIndex(), 7);
  EXPECT_EQ(s.form().ed.ShownText(), "03.000.005");
  ::SendMessageW(ed, WM_KEYDOWN, VK_ESCAPE, 0);
  EXPECT_EQ(s.form().ed.ShownText(), "03.000.000");
}

// The title is the program's name, not the executable's: this one is a test.
TEST(Win32Window, TheTitleIsTheProgramsName) {
  Shown s;
  wchar_t title[64] = {};
  ::GetWindowTextW(s.wnd(), title, 64);
  EXPECT_STREQ(title, L"ddsdial");
}

// The icon's sizes as its group resource lists them: 16 to 256 px, so that
// Explorer's large views and the task bar at 192 dpi take a drawn size
// rather than a stretched one.
std::vector<int> IconSizes() {
  HRSRC group = ::FindResourceW(nullptr, L"MAINICON", MAKEINTRESOURCEW(14));  // RT_GROUP_ICON
  if (!group) return {};
  const auto* dir = static_cast<const unsigned char*>(::LockResource(::LoadResource(nullptr, group)));
  // Three WORDs, then one 14-byte entry each: width and height first, a
  // byte each, 0 for 256.
  const int count = dir[4] | dir[5] << 8;
  std::vector<int> sizes;
  for (int i = 0; i < count; ++i) sizes.push_back(dir[6 + 14 * i] == 0 ? 256 : dir[6 + 14 * i]);
  return sizes;
}

// The program's own resources, as Windows reads them from the executable.
TEST(Win32Window, TheExecutableCarriesItsIconVersionAndManifest) {
  EXPECT_EQ(IconSizes(), (std::vector<int>{16, 20, 24, 32, 40, 48, 64, 96, 128, 256}));
  // The 256 px one is a PNG inside the icon; Windows decodes it as it loads.
  HICON large = static_cast<HICON>(::LoadImageW(::GetModuleHandleW(nullptr), L"MAINICON", IMAGE_ICON, 256, 256, 0));
  ASSERT_NE(large, nullptr);
  ICONINFO info{};
  ASSERT_TRUE(::GetIconInfo(large, &info));
  BITMAP bm{};
  ::GetObjectW(info.hbmColor, sizeof bm, &bm);
  EXPECT_EQ(bm.bmWidth, 256);
  ::DeleteObject(info.hbmColor);
  ::DeleteObject(info.hbmMask);
  ::DestroyIcon(large);

  // The Details tab of the file's Properties reads the version resource so.
  wchar_t self[MAX_PATH];
  ::GetModuleFileNameW(nullptr, self, MAX_PATH);
  std::vector<char> versionInfo(::GetFileVersionInfoSizeW(self, nullptr));
  ASSERT_FALSE(versionInfo.empty());
  ASSERT_TRUE(::GetFileVersionInfoW(self, 0, static_cast<DWORD>(versionInfo.size()), versionInfo.data()));
  wchar_t* copyright = nullptr;
  UINT length = 0;
  ASSERT_TRUE(::VerQueryValueW(versionInfo.data(), L"\\StringFileInfo\\040904B0\\LegalCopyright",
                               reinterpret_cast<void**>(&copyright), &length));
  EXPECT_STREQ(copyright, L"Copyright (c) 2026 the ddsdial developers; MIT License");

  HRSRC version = ::FindResourceW(nullptr, MAKEINTRESOURCEW(1), MAKEINTRESOURCEW(16));  // RT_VERSION
  ASSERT_NE(version, nullptr);
  const auto* block = static_cast<const char*>(::LockResource(::LoadResource(nullptr, version)));
  const DWORD size = ::SizeofResource(nullptr, version);
  // The fixed part follows its "VS_VERSION_INFO" key, on a 4-byte boundary.
  const VS_FIXEDFILEINFO* fixed = nullptr;
  for (DWORD at = 0; at + sizeof(VS_FIXEDFILEINFO) <= size; at += 4) {
    const auto* f = reinterpret_cast<const VS_FIXEDFILEINFO*>(block + at);
    if (f->dwSignature == 0xFEEF04BD) {
      fixed = f;
      break;
    }
  }
  ASSERT_NE(fixed, nullptr);
  EXPECT_EQ(HIWORD(fixed->dwFileVersionMS), DDSDIAL_VERSION_MAJOR);
  EXPECT_EQ(LOWORD(fixed->dwFileVersionMS), DDSDIAL_VERSION_MINOR);
  EXPECT_EQ(HIWORD(fixed->dwFileVersionLS), DDSDIAL_VERSION_PATCH);

  HRSRC manifest = ::FindResourceW(nullptr, MAKEINTRESOURCEW(1), MAKEINTRESOURCEW(24));  // RT_MANIFEST
  ASSERT_NE(manifest, nullptr);
  const std::string text(static_cast<const char*>(::LockResource(::LoadResource(nullptr, manifest))),
                         ::SizeofResource(nullptr, manifest));
  for (const char* part :
       {"level=\"asInvoker\"", "Microsoft.Windows.Common-Controls\" version=\"6.0.0.0", "PerMonitorV2", "true/pm"}) {
    EXPECT_NE(text.find(part), std::string::npos) << part;
  }
  // The indicators as raw data 1 to 13, each a bitmap file.
  for (int id = 1; id <= 13; ++id) {
    const auto data = win32ui::EmbeddedResources()(id);
    ASSERT_TRUE(data) << id;
    EXPECT_EQ(data->substr(0, 2), "BM") << id;
  }
}

}  // namespace
