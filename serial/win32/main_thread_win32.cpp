#include "serial/win32/main_thread_win32.h"

#include "serial/main_thread.h"
#include "serial/main_thread_wait.h"

#include <windows.h>

#include <atomic>

namespace comm::win32 {
namespace {

const char* const kWakeClassName = "DDSDialMainThreadWake";
constexpr UINT kWakeMessage = WM_APP + 1;

// Auto-reset: a poke that comes before the wait is kept for it.
HANDLE PokeEvent() {
  static const HANDLE event = ::CreateEventA(nullptr, FALSE, FALSE, nullptr);
  return event;
}

// Runs the sent messages that are waiting; PeekMessage delivers them itself.
void DeliverSentMessages() {
  MSG msg;
  ::PeekMessageA(&msg, nullptr, 0, 0, PM_NOREMOVE | PM_QS_SENDMESSAGE);
}

std::atomic<HWND> g_wakeWindow{nullptr};

LRESULT CALLBACK WakeWindowProc(HWND wnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == kWakeMessage) {
    ServeMainThread();
    return 0;
  }
  return ::DefWindowProcA(wnd, msg, wParam, lParam);
}

}  // namespace

void PokeMainThreadWait() { ::SetEvent(PokeEvent()); }

bool WaitOnMainThread(std::chrono::steady_clock::time_point deadline) {
  HANDLE event = PokeEvent();
  for (;;) {
    DeliverSentMessages();
    DWORD ms = INFINITE;
    if (deadline != std::chrono::steady_clock::time_point::max()) {
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
      if (left.count() <= 0) return false;
      ms = left.count() >= INFINITE ? INFINITE - 1 : static_cast<DWORD>(left.count());
    }
    DWORD r = ::MsgWaitForMultipleObjectsEx(1, &event, ms, QS_SENDMESSAGE, MWMO_INPUTAVAILABLE);
    if (r == WAIT_OBJECT_0) return true;
    if (r == WAIT_OBJECT_0 + 1) {
      // A sent message: deliver it, then let the caller look again.
      DeliverSentMessages();
      return true;
    }
    if (r == WAIT_TIMEOUT) return false;
    if (r == WAIT_FAILED) {
      // Nothing to wait on; do not spin either.
      ::Sleep(1);
      return true;
    }
  }
}

bool InstallMessageLoopWake() {
  if (g_wakeWindow.load()) return true;
  static const ATOM atom = [] {
    WNDCLASSA wc{};
    wc.lpfnWndProc = WakeWindowProc;
    wc.hInstance = ::GetModuleHandleA(nullptr);
    wc.lpszClassName = kWakeClassName;
    return ::RegisterClassA(&wc);
  }();
  if (!atom) return false;
  HWND wnd = ::CreateWindowExA(0, kWakeClassName, "", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, ::GetModuleHandleA(nullptr),
                               nullptr);
  if (!wnd) return false;
  g_wakeWindow.store(wnd);
  SetMainThread();
  SetWakeMainThreadHook([wnd] { ::PostMessageA(wnd, kWakeMessage, 0, 0); });
  // Work that was queued before the hook existed.
  ::PostMessageA(wnd, kWakeMessage, 0, 0);
  return true;
}

void RemoveMessageLoopWake() {
  HWND wnd = g_wakeWindow.exchange(nullptr);
  if (!wnd) return;
  SetWakeMainThreadHook({});
  ::DestroyWindow(wnd);
}

}  // namespace comm::win32

namespace comm::platform {

void PokeMainThreadWait() { win32::PokeMainThreadWait(); }

bool WaitForMainThreadWork(std::unique_lock<std::mutex>& lock, std::condition_variable& cv, bool serve,
                           Deadline deadline, const std::function<bool()>& ready) {
  if (!serve) return WaitOnMailbox(lock, cv, deadline, ready);
  // The GUI thread waits inside a message call, where Windows delivers what
  // the event thread sends to its hidden windows.
  if (ready()) return true;
  lock.unlock();
  const bool inTime = win32::WaitOnMainThread(deadline);
  lock.lock();
  return inTime;
}

}  // namespace comm::platform
