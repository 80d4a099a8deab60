// The least a Win32 program with ddsdial's window can do: one WS_POPUP
// window with a client area of 346 x 178, centred on the work area, painted
// once in one colour. bench/wine_startup.sh starts it under Wine beside
// ddsdial.exe, so that the cost of ddsdial's own start-up stands apart from
// Wine's.
//
// When DDSDIAL_FIRST_PAINT_FILE names a file (a Windows path), the end of the
// first WM_PAINT writes the time into it, in microseconds since 1970 as one
// decimal line: the moment the window's first frame is painted, on the same
// clock the script read when it started the program.
//
// When DDSDIAL_BENCH_LOAD lists DLLs (names apart by blanks), they are loaded
// first thing, before the window class is registered: the same window with
// the DLLs another program imports, so that what loading them costs stands
// apart from what that program does.
#include <windows.h>

#include <cstdio>
#include <cstdlib>

namespace {

constexpr int kClientWidth = 346;
constexpr int kClientHeight = 178;
bool g_painted = false;

void WriteFirstPaintStamp() {
  const char* path = std::getenv("DDSDIAL_FIRST_PAINT_FILE");
  if (!path || !*path) return;
  FILETIME now;
  ::GetSystemTimeAsFileTime(&now);
  // FILETIME counts 100 ns steps from 1601.
  const unsigned long long ticks = (static_cast<unsigned long long>(now.dwHighDateTime) << 32) | now.dwLowDateTime;
  const unsigned long long unixMicroseconds = (ticks - 116444736000000000ull) / 10;
  if (std::FILE* f = std::fopen(path, "w")) {
    std::fprintf(f, "%llu\n", unixMicroseconds);
    std::fclose(f);
  }
}

LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_PAINT: {
      PAINTSTRUCT ps;
      HDC dc = ::BeginPaint(window, &ps);
      HBRUSH green = ::CreateSolidBrush(RGB(0x8C, 0xB4, 0x1C));
      ::FillRect(dc, &ps.rcPaint, green);
      ::DeleteObject(green);
      ::EndPaint(window, &ps);
      if (!g_painted) {
        g_painted = true;
        ::GdiFlush();
        WriteFirstPaintStamp();
      }
      return 0;
    }
    case WM_DESTROY:
      ::PostQuitMessage(0);
      return 0;
    default:
      return ::DefWindowProcA(window, message, wParam, lParam);
  }
}

void LoadListedLibraries() {
  const char* list = std::getenv("DDSDIAL_BENCH_LOAD");
  if (!list) return;
  char name[MAX_PATH];
  std::size_t n = 0;
  for (const char* c = list;; ++c) {
    if (*c != ' ' && *c != '\0' && n + 1 < sizeof name) {
      name[n++] = *c;
      continue;
    }
    name[n] = '\0';
    if (n > 0) ::LoadLibraryA(name);
    n = 0;
    if (*c == '\0') break;
  }
}

}  // namespace

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int show) {
  LoadListedLibraries();
  WNDCLASSA wc{};
  wc.lpfnWndProc = WindowProc;
  wc.hInstance = instance;
  wc.hCursor = ::LoadCursor(nullptr, IDC_ARROW);
  wc.lpszClassName = "DdsdialMinimalWindow";
  if (!::RegisterClassA(&wc)) return 1;

  RECT work{0, 0, ::GetSystemMetrics(SM_CXSCREEN), ::GetSystemMetrics(SM_CYSCREEN)};
  ::SystemParametersInfoA(SPI_GETWORKAREA, 0, &work, 0);
  const int x = work.left + (work.right - work.left - kClientWidth) / 2;
  const int y = work.top + (work.bottom - work.top - kClientHeight) / 2;
  HWND window = ::CreateWindowExA(WS_EX_TOPMOST, wc.lpszClassName, "minimal window", WS_POPUP, x, y, kClientWidth,
                                  kClientHeight, nullptr, nullptr, instance, nullptr);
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
