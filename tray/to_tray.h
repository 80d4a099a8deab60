// The notification-area icon and its balloon notice.
//
// One NOTIFYICONDATAA record serves the whole process: ShowTrayIcon fills the
// icon's part and adds it, ShowBalloon fills the balloon's part and modifies
// it. Both hand the record to a shell layer of the shape of Shell_NotifyIconA,
// which is the real shell32 on Windows, a Qt binding elsewhere and a
// recording fake in tests. Nothing here includes a platform header.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "base/win_types.h"

namespace tray {

using win::BOOL;
using win::DWORD;
using win::HWND;
using win::UINT;
using win::WM_USER;
using CHAR = char;
using HICON = void*;
using HINSTANCE = void*;
using LPCSTR = const char*;

// Shell_NotifyIconA messages.
inline constexpr DWORD NIM_ADD = 0;
inline constexpr DWORD NIM_MODIFY = 1;
inline constexpr DWORD NIM_DELETE = 2;

// uFlags
inline constexpr UINT NIF_MESSAGE = 0x01;
inline constexpr UINT NIF_ICON = 0x02;
inline constexpr UINT NIF_TIP = 0x04;
inline constexpr UINT NIF_INFO = 0x10;

// dwInfoFlags
inline constexpr DWORD NIIF_NONE = 0;
inline constexpr DWORD NIIF_INFO = 1;
inline constexpr DWORD NIIF_WARNING = 2;
inline constexpr DWORD NIIF_ERROR = 3;

inline constexpr UINT IDI_INFORMATION = 32516;

// MAKEINTRESOURCEA: a numeric resource id travels in the pointer itself.
inline LPCSTR MakeIntResourceA(UINT id) { return reinterpret_cast<LPCSTR>(static_cast<std::uintptr_t>(id)); }

// The record in the form that ends with dwInfoFlags (the shell's version-5
// size without the GUID and balloon-icon fields). Handles are pointer sized,
// so the natural alignment gives exactly the Windows layout on both widths.
struct NOTIFYICONDATAA {
  DWORD cbSize;
  HWND hWnd;
  UINT uID;
  UINT uFlags;
  UINT uCallbackMessage;
  HICON hIcon;
  CHAR szTip[128];
  DWORD dwState;
  DWORD dwStateMask;
  CHAR szInfo[256];
  UINT uTimeout;  // shares its place with uVersion, which we never set
  CHAR szInfoTitle[64];
  DWORD dwInfoFlags;
};

inline constexpr DWORD kNotifyIconDataSize = sizeof(NOTIFYICONDATAA);
static_assert(sizeof(void*) != 4 || kNotifyIconDataSize == 488);
static_assert(sizeof(void*) != 8 || kNotifyIconDataSize == 504);
static_assert(offsetof(NOTIFYICONDATAA, szTip) == (sizeof(void*) == 4 ? 24 : 40));
static_assert(offsetof(NOTIFYICONDATAA, szInfo) == (sizeof(void*) == 4 ? 160 : 176));
static_assert(offsetof(NOTIFYICONDATAA, dwInfoFlags) == kNotifyIconDataSize - 4);

// What the tray routines need of the shell.
class IShellApi {
 public:
  virtual ~IShellApi() = default;
  virtual BOOL Shell_NotifyIconA(DWORD dwMessage, NOTIFYICONDATAA* lpData) = 0;
  virtual HICON LoadIconA(HINSTANCE hInstance, LPCSTR lpIconName) = 0;
};

// Installs the shell layer the routines call; nullptr puts back the
// platform's own (on a system without one: a shell that shows nothing).
void SetShellApi(IShellApi* api);
IShellApi& ShellApi();
// The platform's own: shell32 and user32 themselves (tray/win32); on a
// system without them a shell that shows nothing (tray/posix).
IShellApi& PlatformShellApi();

// The window the shell reports mouse actions on the icon to. ShowTrayIcon
// puts it into the record.
void SetMainWindowHandle(HWND window);

// The one record, for the shell bindings and tests.
NOTIFYICONDATAA& NotifyIconRecord();

void ShowTrayIcon(const std::string& Tip);
void ShowBalloon(const std::string& Text, const std::string& Title);
// Takes the icon out of the notification area if an add has put it there.
// Must run while the window the icon belongs to still exists: the shell
// talks to that window while it removes the icon.
void RemoveTrayIcon();

}  // namespace tray
