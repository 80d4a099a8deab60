// The hidden windows of the window delivery mode on Windows: real
// message-only windows of user32, so a message the event thread sends is
// delivered by Windows itself on the thread that made the window, and
// InSendMessage/ReplyMessage are the system's own.
#include "serial/window_api.h"

#include "serial/main_thread.h"

#include <windows.h>

#include <memory>

namespace {

using comm::TMessage;
using comm::TWndMethod;

const char* const kClassName = "DDSDialHiddenWindow";

struct WindowData {
  TWndMethod method;
};

::LRESULT CALLBACK HiddenWindowProc(::HWND wnd, ::UINT msg, ::WPARAM wParam, ::LPARAM lParam) {
  auto* data = reinterpret_cast<WindowData*>(::GetWindowLongPtrA(wnd, GWLP_USERDATA));
  if (!data || !data->method) return ::DefWindowProcA(wnd, msg, wParam, lParam);
  TMessage message{msg, static_cast<comm::WPARAM>(wParam), static_cast<comm::LPARAM>(lParam), 0};
  // No C++ error may unwind through user32's frames; the sender gets 0, as
  // the portable mechanism gives it.
  try {
    data->method(message);
  } catch (...) {
    message.Result = 0;
  }
  return static_cast<::LRESULT>(message.Result);
}

ATOM RegisterHiddenClass() {
  WNDCLASSA wc{};
  wc.lpfnWndProc = HiddenWindowProc;
  wc.hInstance = ::GetModuleHandleA(nullptr);
  wc.lpszClassName = kClassName;
  return ::RegisterClassA(&wc);
}

class User32Windows final : public comm::IWindowApi {
 public:
  comm::HWND AllocateHWnd(TWndMethod method) override {
    static const ATOM atom = RegisterHiddenClass();
    if (!atom) return nullptr;
    auto data = std::make_unique<WindowData>();
    data->method = std::move(method);
    ::HWND wnd = ::CreateWindowExA(0, kClassName, "", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, ::GetModuleHandleA(nullptr),
                                   nullptr);
    if (!wnd) return nullptr;
    ::SetWindowLongPtrA(wnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(data.release()));
    return wnd;
  }

  void DeallocateHWnd(comm::HWND wnd) override {
    auto h = static_cast<::HWND>(wnd);
    if (!::IsWindow(h)) return;
    std::unique_ptr<WindowData> data(reinterpret_cast<WindowData*>(::GetWindowLongPtrA(h, GWLP_USERDATA)));
    ::SetWindowLongPtrA(h, GWLP_USERDATA, 0);
    ::DestroyWindow(h);
  }

  comm::LRESULT SendMessageA(comm::HWND wnd, comm::UINT msg, comm::WPARAM wParam, comm::LPARAM lParam) override {
    // A message for a window of another thread is work for that thread: its
    // toolkit hears of it through the wake hook like of any other hand-over,
    // though Windows delivers the message itself.
    if (::GetWindowThreadProcessId(static_cast<::HWND>(wnd), nullptr) != ::GetCurrentThreadId()) {
      comm::PostToMainThread([] {});
    }
    return ::SendMessageA(static_cast<::HWND>(wnd), msg, static_cast<::WPARAM>(wParam), static_cast<::LPARAM>(lParam));
  }
  comm::BOOL InSendMessage() override { return ::InSendMessage(); }
  comm::BOOL ReplyMessage(comm::LRESULT result) override { return ::ReplyMessage(static_cast<::LRESULT>(result)); }
  comm::LRESULT DefWindowProcA(comm::HWND wnd, comm::UINT msg, comm::WPARAM wParam, comm::LPARAM lParam) override {
    return ::DefWindowProcA(static_cast<::HWND>(wnd), msg, static_cast<::WPARAM>(wParam),
                            static_cast<::LPARAM>(lParam));
  }
};

}  // namespace

namespace comm {

IWindowApi& PlatformWindowApi() {
  static User32Windows api;
  return api;
}

}  // namespace comm
