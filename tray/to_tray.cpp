#include "tray/to_tray.h"

#include <algorithm>
#include <cstring>

namespace tray {
namespace {

inline constexpr UINT kIconId = 1;
inline constexpr UINT kCallbackMessage = WM_USER + 222;
inline constexpr UINT kBalloonTimeoutMs = 5000;

IShellApi* g_shell = nullptr;
HWND g_mainWindow = nullptr;
NOTIFYICONDATAA g_record{};
bool g_iconAdded = false;

// Copies text into a fixed field, cut so that the terminating zero fits.
template <size_t N>
void CopyCut(CHAR (&field)[N], const std::string& text) {
  const size_t n = std::min(text.size(), N - 1);
  std::memcpy(field, text.data(), n);
  std::memset(field + n, 0, N - n);
}

}  // namespace

void SetShellApi(IShellApi* api) { g_shell = api; }

IShellApi& ShellApi() { return g_shell ? *g_shell : PlatformShellApi(); }

void SetMainWindowHandle(HWND window) { g_mainWindow = window; }

NOTIFYICONDATAA& NotifyIconRecord() { return g_record; }

void ShowTrayIcon(const std::string& Tip) {
  g_record.cbSize = kNotifyIconDataSize;
  g_record.hWnd = g_mainWindow;
  g_record.uID = kIconId;
  g_record.uFlags = NIF_MESSAGE | NIF_ICON | NIF_TIP;
  g_record.uCallbackMessage = kCallbackMessage;
  g_record.hIcon = ShellApi().LoadIconA(nullptr, MakeIntResourceA(IDI_INFORMATION));
  CopyCut(g_record.szTip, Tip);
  ShellApi().Shell_NotifyIconA(NIM_ADD, &g_record);
  g_iconAdded = true;
}

void ShowBalloon(const std::string& Text, const std::string& Title) {
  g_record.cbSize = kNotifyIconDataSize;
  g_record.uFlags = NIF_INFO;
  CopyCut(g_record.szInfo, Text);
  g_record.uTimeout = kBalloonTimeoutMs;
  CopyCut(g_record.szInfoTitle, Title);
  g_record.dwInfoFlags = NIIF_INFO;
  ShellApi().Shell_NotifyIconA(NIM_MODIFY, &g_record);
}

void RemoveTrayIcon() {
  if (!g_iconAdded) return;
  g_iconAdded = false;
  // The shell finds the icon by window and id alone; nothing else is read.
  g_record.cbSize = kNotifyIconDataSize;
  g_record.uFlags = 0;
  ShellApi().Shell_NotifyIconA(NIM_DELETE, &g_record);
}

}  // namespace tray
