// The hidden-window mechanism of the component's window delivery mode, in the
// shape of the calls it makes: AllocateHWnd/DeallocateHWnd of the platform's
// class library and SendMessageA, InSendMessage, ReplyMessage, DefWindowProcA
// of user32. On Windows the implementation is a real message-only window; the
// portable one (Linux, tests) delivers sent messages through the GUI thread's
// queue of serial/main_thread.h.
#pragma once

#include <functional>

#include "serial/comm_types.h"

namespace comm {

// The platform's message record handed to a window method.
struct TMessage {
  UINT Msg;
  WPARAM WParam;
  LPARAM LParam;
  LRESULT Result;
};
using TWndMethod = std::function<void(TMessage& Message)>;

class IWindowApi {
 public:
  virtual ~IWindowApi() = default;
  // A hidden window owned by the calling thread (in this program the GUI
  // thread) whose procedure is method.
  virtual HWND AllocateHWnd(TWndMethod method) = 0;
  virtual void DeallocateHWnd(HWND wnd) = 0;
  // From the owning thread: calls the procedure at once. From another thread:
  // returns when the procedure has returned or has called ReplyMessage.
  virtual LRESULT SendMessageA(HWND wnd, UINT msg, WPARAM wParam, LPARAM lParam) = 0;
  // True inside a procedure that runs for a message sent by another thread.
  virtual BOOL InSendMessage() = 0;
  // Releases the sender of the message being handled now with result.
  virtual BOOL ReplyMessage(LRESULT result) = 0;
  virtual LRESULT DefWindowProcA(HWND wnd, UINT msg, WPARAM wParam, LPARAM lParam) = 0;
};

// The mechanism in use: the platform's unless a test has installed another.
IWindowApi& WindowApi();
IWindowApi* SetWindowApi(IWindowApi* api);
IWindowApi& PlatformWindowApi();
// The portable mechanism, also on Windows for tests.
IWindowApi& PortableWindowApi();

}  // namespace comm
