// Test scaffolding: a small Win32 window for the check that Wine's GUI path
// works before ddsdial's own window is there (tests/wine/gui_session_test.sh):
// a window the window manager frames, found by its title, that draws text in
// the two faces ddsdial's layout names, "MS Sans Serif" and "Tahoma", and
// ends on Escape, so the key has to reach it through the window manager's
// focus.
//
// On standard output, one line per face: "face REQUESTED -> GOT", GOT being
// the face Wine's font mapper picked for the request. Without the fonts of
// fonts-wine in the prefix, Wine substitutes another face and the two differ.
#include <windows.h>

#include <cstdio>

namespace {

struct Sample {
  const char* face;
  int height;  // character height in pixels, as the layout gives it
  int weight;
  const char* text;
};
constexpr Sample kSamples[] = {
    {"MS Sans Serif", 13, FW_NORMAL, "MS Sans Serif 13 px: DDS not connect in USB 0123456789"},
    {"MS Sans Serif", 24, FW_BOLD, "MS Sans Serif 24 px bold: 03.000.000"},
    {"Tahoma", 11, FW_NORMAL, "Tahoma 11 px: COM7 COM15 About Close"},
    {"Tahoma", 20, FW_NORMAL, "Tahoma 20 px: Connected 3000000"},
};

HFONT MakeFont(const Sample& s) {
  return ::CreateFontA(-s.height, 0, 0, 0, s.weight, FALSE, FALSE, FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                       CLIP_DEFAULT_PRECIS, NONANTIALIASED_QUALITY, DEFAULT_PITCH | FF_DONTCARE, s.face);
}

void ReportFaces() {
  HDC dc = ::GetDC(nullptr);
  for (const Sample& s : kSamples) {
    HFONT font = MakeFont(s);
    HGDIOBJ old = ::SelectObject(dc, font);
    char got[LF_FACESIZE] = "";
    ::GetTextFaceA(dc, sizeof got, got);
    ::SelectObject(dc, old);
    ::DeleteObject(font);
    std::printf("face %s -> %s\n", s.face, got);
  }
  ::ReleaseDC(nullptr, dc);
  std::fflush(stdout);
}

void Paint(HWND window) {
  PAINTSTRUCT ps;
  HDC dc = ::BeginPaint(window, &ps);
  RECT client;
  ::GetClientRect(window, &client);
  HBRUSH background = ::CreateSolidBrush(RGB(0x8C, 0xB4, 0x1C));
  ::FillRect(dc, &client, background);
  ::DeleteObject(background);
  ::SetBkMode(dc, TRANSPARENT);
  ::SetTextColor(dc, RGB(0, 0, 0));
  int y = 8;
  for (const Sample& s : kSamples) {
    HFONT font = MakeFont(s);
    HGDIOBJ old = ::SelectObject(dc, font);
    ::TextOutA(dc, 8, y, s.text, lstrlenA(s.text));
    ::SelectObject(dc, old);
    ::DeleteObject(font);
    y += s.height + 10;
  }
  ::EndPaint(window, &ps);
}

LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_PAINT:
      Paint(window);
      return 0;
    case WM_KEYDOWN:
      if (wParam == VK_ESCAPE) ::DestroyWindow(window);
      return 0;
    case WM_DESTROY:
      ::PostQuitMessage(0);
      return 0;
    default:
      return ::DefWindowProcA(window, message, wParam, lParam);
  }
}

}  // namespace

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int show) {
  ReportFaces();
  WNDCLASSA wc{};
  wc.lpfnWndProc = WindowProc;
  wc.hInstance = instance;
  wc.hCursor = ::LoadCursor(nullptr, IDC_ARROW);
  wc.lpszClassName = "DdsdialFontWindow";
  if (!::RegisterClassA(&wc)) return 1;
  RECT frame{0, 0, 460, 120};
  ::AdjustWindowRect(&frame, WS_OVERLAPPEDWINDOW, FALSE);
  HWND window = ::CreateWindowExA(0, wc.lpszClassName, "ddsdial Wine font check", WS_OVERLAPPEDWINDOW, CW_USEDEFAULT,
                                  CW_USEDEFAULT, frame.right - frame.left, frame.bottom - frame.top, nullptr, nullptr,
                                  instance, nullptr);
  if (!window) return 1;
  ::ShowWindow(window, show);
  ::UpdateWindow(window);
  MSG msg;
  while (::GetMessageA(&msg, nullptr, 0, 0) > 0) {
    ::TranslateMessage(&msg);
    ::DispatchMessageA(&msg);
  }
  return static_cast<int>(msg.wParam);
}
