// The notification-area record as the Windows shell reads it, and the real
// shell32 calls in their order with a real window.
#include "tests/tray/fake_shell.h"
#include "tray/to_tray.h"

namespace {
constexpr tray::UINT kOurIdiInformation = tray::IDI_INFORMATION;
}

// After our headers: it turns names they declare into macros.
#include <windows.h>
// Needs <windows.h> before it.
#include <shellapi.h>

#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <string>
#include <vector>

using testing_support::FakeShell;

namespace {

using Ours = tray::NOTIFYICONDATAA;
using Sdk = ::NOTIFYICONDATAA;

struct FieldPlace {
  const char* name;
  size_t ours;
  size_t sdk;
  size_t windows32;  // where 32-bit Windows has it
};

TEST(TrayRecordWin32, FieldsLieWhereWindowsHasThem) {
  const FieldPlace places[] = {
      {"cbSize", offsetof(Ours, cbSize), offsetof(Sdk, cbSize), 0},
      {"szTip", offsetof(Ours, szTip), offsetof(Sdk, szTip), 24},
      {"szInfo", offsetof(Ours, szInfo), offsetof(Sdk, szInfo), 160},
      {"uTimeout", offsetof(Ours, uTimeout), offsetof(Sdk, uTimeout), 416},
      {"szInfoTitle", offsetof(Ours, szInfoTitle), offsetof(Sdk, szInfoTitle), 420},
      {"dwInfoFlags", offsetof(Ours, dwInfoFlags), offsetof(Sdk, dwInfoFlags), 484},
      {"size", sizeof(Ours), NOTIFYICONDATAA_V2_SIZE, 488},
  };
  for (const auto& p : places) {
    EXPECT_EQ(p.ours, p.sdk) << p.name;
    if (sizeof(void*) == 4) {
      EXPECT_EQ(p.ours, p.windows32) << p.name;
    }
  }
  EXPECT_EQ(tray::MakeIntResourceA(kOurIdiInformation), IDI_INFORMATION);
}

class TrayWin32 : public ::testing::Test {
 protected:
  void TearDown() override {
    tray::RemoveTrayIcon();
    tray::SetShellApi(nullptr);
    tray::SetMainWindowHandle(nullptr);
  }
};

TEST_F(TrayWin32, ShellReadsWhatTheRoutinesWrote) {
  FakeShell shell;
  tray::SetShellApi(&shell);
  int window = 0;
  tray::SetMainWindowHandle(&window);
  tray::ShowTrayIcon("DDS");
  tray::ShowBalloon("line 1\nline 2", "Title");

  ASSERT_EQ(shell.calls.size(), 2u);
  EXPECT_EQ(shell.calls[0].message, static_cast<tray::DWORD>(NIM_ADD));
  EXPECT_EQ(shell.calls[1].message, static_cast<tray::DWORD>(NIM_MODIFY));

  // Both records seen through the SDK's declaration.
  Sdk add{}, modify{};
  std::memcpy(&add, &shell.calls[0].data, sizeof(Ours));
  std::memcpy(&modify, &shell.calls[1].data, sizeof(Ours));
  for (const Sdk* r : {&add, &modify}) {
    EXPECT_EQ(r->cbSize, NOTIFYICONDATAA_V2_SIZE);
    EXPECT_EQ(r->hWnd, reinterpret_cast<HWND>(&window));
    EXPECT_EQ(r->uID, 1u);
    EXPECT_EQ(r->uCallbackMessage, static_cast<UINT>(WM_USER + 222));
    EXPECT_STREQ(r->szTip, "DDS");
    EXPECT_EQ(r->dwState, 0u);
    EXPECT_EQ(r->dwStateMask, 0u);
  }
  EXPECT_EQ(add.uFlags, static_cast<UINT>(NIF_MESSAGE | NIF_ICON | NIF_TIP));
  EXPECT_EQ(add.hIcon, reinterpret_cast<HICON>(&shell.iconToken));
  ASSERT_EQ(shell.iconLoads.size(), 1u);
  EXPECT_EQ(shell.iconLoads[0].first, nullptr);
  EXPECT_EQ(shell.iconLoads[0].second, IDI_INFORMATION);

  EXPECT_EQ(modify.uFlags, static_cast<UINT>(NIF_INFO));
  EXPECT_STREQ(modify.szInfo, "line 1\nline 2");
  EXPECT_EQ(modify.uTimeout, 5000u);
  EXPECT_STREQ(modify.szInfoTitle, "Title");
  EXPECT_EQ(modify.dwInfoFlags, static_cast<DWORD>(NIIF_INFO));
}

// Passes every call to shell32 and notes what it was and whether the window
// still existed.
class WatchingShell final : public tray::IShellApi {
 public:
  struct Call {
    tray::DWORD message;
    bool windowAlive;
    tray::DWORD cbSize;
  };
  tray::BOOL Shell_NotifyIconA(tray::DWORD message, tray::NOTIFYICONDATAA* data) override {
    calls.push_back({message, ::IsWindow(static_cast<HWND>(data->hWnd)) != 0, data->cbSize});
    return tray::PlatformShellApi().Shell_NotifyIconA(message, data);
  }
  tray::HICON LoadIconA(tray::HINSTANCE instance, tray::LPCSTR name) override {
    icon = tray::PlatformShellApi().LoadIconA(instance, name);
    return icon;
  }
  std::vector<Call> calls;
  tray::HICON icon = nullptr;
};

TEST_F(TrayWin32, RealShellGetsAddModifyAndDeleteBeforeTheWindowGoes) {
  HWND window = ::CreateWindowExA(0, "STATIC", "ddsdial tray test", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr,
                                  ::GetModuleHandleA(nullptr), nullptr);
  ASSERT_NE(window, nullptr);
  WatchingShell shell;
  tray::SetShellApi(&shell);
  tray::SetMainWindowHandle(window);
  tray::ShowTrayIcon("DDS");
  tray::ShowBalloon("text", "title");
  EXPECT_NE(shell.icon, nullptr) << "LoadIconA(NULL, IDI_INFORMATION) gave no icon";
  EXPECT_EQ(shell.icon, ::LoadIconA(nullptr, IDI_INFORMATION)) << "the shared icon is one handle";
  tray::RemoveTrayIcon();
  ::DestroyWindow(window);

  ASSERT_EQ(shell.calls.size(), 3u);
  const tray::DWORD order[] = {NIM_ADD, NIM_MODIFY, NIM_DELETE};
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(shell.calls[i].message, order[i]);
    EXPECT_TRUE(shell.calls[i].windowAlive) << "call " << i << " after the window was destroyed";
    EXPECT_EQ(shell.calls[i].cbSize, static_cast<tray::DWORD>(NOTIFYICONDATAA_V2_SIZE));
  }
}

}  // namespace
