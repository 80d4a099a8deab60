// The Win32 window as the tests open it: on a program folder of its own,
// with the recording serial fake and a fake shell behind it, shown, its
// queued start-up click handled.
#pragma once

#include "serial/comm_api.h"
#include "tests/serial/fake_comm.h"
#include "tests/tray/fake_shell.h"

// After the serial headers: <windows.h> turns names they declare into macros.
#include "app/settings.h"
#include "tests/app/test_dir.h"
#include "ui/win32/main_window_win32.h"

#include <memory>
#include <string>

namespace win32ui_test {

using testing_support::TestDir;
using win32ui::MainWindow;

// Handles what is queued for this thread now, and returns.
inline void PumpQueued() {
  MSG msg;
  while (::PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
    if (msg.message == WM_QUIT) continue;
    ::TranslateMessage(&msg);
    ::DispatchMessageW(&msg);
  }
}

// The window on a program folder of its own, shown, with its queued
// start-up click handled.
struct Shown {
  TestDir dir;
  fake::FakeComm comm;
  comm::ICommApi* oldComm = comm::SetCommApi(&comm);
  testing_support::FakeShell shell;
  std::unique_ptr<MainWindow> window;

  // settingsFolder: one of the test's own, instead of dir.
  explicit Shown(app::ErrorBoxMode boxes = app::ErrorBoxMode::recorded, const std::string& settingsFolder = {}) {
    tray::SetShellApi(&shell);
    window = std::make_unique<MainWindow>(settingsFolder.empty() ? dir.path() : settingsFolder, boxes);
    // No device on any port: the timer's ticks are the tests' to give.
    window->Form().PresenceTest = [](int) { return false; };
    window->Show();
    PumpQueued();
  }
  ~Shown() {
    window.reset();
    tray::SetShellApi(nullptr);
    comm::SetCommApi(oldComm);
  }
  HWND wnd() const { return window->Handle(); }
  app::TForm1& form() { return window->Form(); }
  std::string Settings() const { return dir.Read("settings.ini"); }
  std::string Stored(const std::string& key) const { return app::TSettings::Parse(Settings()).Value(key); }
  int Opens(const std::string& port) const {
    int n = 0;
    for (const auto& call : comm.CallsNamed({"CreateFileA"})) {
      if (call.find("\\\\.\\" + port + ",") != std::string::npos) ++n;
    }
    return n;
  }
};

// EnumThreadWindows: the first message box (class #32770) into *p.
inline BOOL CALLBACK FindBox(HWND w, LPARAM p) {
  wchar_t cls[16] = {};
  ::GetClassNameW(w, cls, 16);
  if (std::wstring(cls) != L"#32770") return TRUE;
  *reinterpret_cast<HWND*>(p) = w;
  return FALSE;
}

}  // namespace win32ui_test
