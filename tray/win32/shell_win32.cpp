// The shell layer on Windows: Shell_NotifyIconA and LoadIconA themselves.
// shell32 is loaded at the first call, when About first shows the icon: as
// an import it, and the libraries it brings, loaded at every start for a
// notice most runs never show.
// Our record is the 488-byte form of NOTIFYICONDATAA (the form that ends with
// dwInfoFlags; 504 bytes on 64-bit); the checks below hold it to the SDK's
// own declaration field by field, so the shell reads exactly what the tray
// routines wrote.
#include "tray/to_tray.h"

#include <array>

#define DDSDIAL_TRAY_CONSTANTS(X) \
  X(NIM_ADD) X(NIM_MODIFY) X(NIM_DELETE) X(NIF_MESSAGE) X(NIF_ICON) X(NIF_TIP) X(NIF_INFO) X(NIIF_NONE) X(NIIF_INFO)
namespace {
#define DDSDIAL_OURS(name) static_cast<tray::DWORD>(tray::name),
constexpr std::array kOurConstants{DDSDIAL_TRAY_CONSTANTS(DDSDIAL_OURS)};
#undef DDSDIAL_OURS
}  // namespace

#include <windows.h>
// Needs <windows.h> before it.
#include <shellapi.h>

#include <cstddef>

namespace {

#define DDSDIAL_SDK(name) static_cast<tray::DWORD>(name),
constexpr std::array kSdkConstants{DDSDIAL_TRAY_CONSTANTS(DDSDIAL_SDK)};
#undef DDSDIAL_SDK
static_assert(kOurConstants == kSdkConstants, "a constant of tray/to_tray.h differs from the SDK's");

using Ours = tray::NOTIFYICONDATAA;
using Sdk = ::NOTIFYICONDATAA;

// The SDK's record goes on past dwInfoFlags (guidItem, hBalloonIcon); ours is
// the older size the shell still takes, which ends right there.
static_assert(sizeof(Ours) == NOTIFYICONDATAA_V2_SIZE);
static_assert(sizeof(void*) != 4 || NOTIFYICONDATAA_V2_SIZE == 488);
static_assert(offsetof(Ours, hWnd) == offsetof(Sdk, hWnd));
static_assert(offsetof(Ours, uID) == offsetof(Sdk, uID));
static_assert(offsetof(Ours, uFlags) == offsetof(Sdk, uFlags));
static_assert(offsetof(Ours, uCallbackMessage) == offsetof(Sdk, uCallbackMessage));
static_assert(offsetof(Ours, hIcon) == offsetof(Sdk, hIcon));
static_assert(offsetof(Ours, szTip) == offsetof(Sdk, szTip) && sizeof(Ours::szTip) == sizeof(Sdk::szTip));
static_assert(offsetof(Ours, dwState) == offsetof(Sdk, dwState));
static_assert(offsetof(Ours, dwStateMask) == offsetof(Sdk, dwStateMask));
static_assert(offsetof(Ours, szInfo) == offsetof(Sdk, szInfo) && sizeof(Ours::szInfo) == sizeof(Sdk::szInfo));
static_assert(offsetof(Ours, uTimeout) == offsetof(Sdk, uTimeout));
static_assert(offsetof(Ours, szInfoTitle) == offsetof(Sdk, szInfoTitle) &&
              sizeof(Ours::szInfoTitle) == sizeof(Sdk::szInfoTitle));
static_assert(offsetof(Ours, dwInfoFlags) == offsetof(Sdk, dwInfoFlags));

using TShellNotifyIconA = BOOL(WINAPI*)(DWORD, Sdk*);

class Shell32 final : public tray::IShellApi {
 public:
  tray::BOOL Shell_NotifyIconA(tray::DWORD dwMessage, tray::NOTIFYICONDATAA* lpData) override {
    // Loaded once and kept: the icon lives in the shell as long as we do.
    static const TShellNotifyIconA notify = [] {
      HMODULE shell32 = ::LoadLibraryW(L"shell32.dll");
      FARPROC proc = shell32 ? ::GetProcAddress(shell32, "Shell_NotifyIconA") : nullptr;
      return reinterpret_cast<TShellNotifyIconA>(reinterpret_cast<void (*)()>(proc));
    }();
    if (!notify) return FALSE;
    return notify(dwMessage, reinterpret_cast<Sdk*>(lpData));
  }
  tray::HICON LoadIconA(tray::HINSTANCE hInstance, tray::LPCSTR lpIconName) override {
    return ::LoadIconA(static_cast<::HINSTANCE>(hInstance), lpIconName);
  }
};

}  // namespace

namespace tray {

IShellApi& PlatformShellApi() {
  static Shell32 shell;
  return shell;
}

}  // namespace tray
