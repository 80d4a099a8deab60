#include "serial/window_api.h"

#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <thread>

#include "serial/main_thread.h"

namespace comm {
namespace {

// One message sent from another thread, until its sender is released.
struct SentMessage {
  std::mutex m;
  std::condition_variable cv;
  bool replied = false;
  LRESULT result = 0;

  bool Reply(LRESULT r) {
    {
      std::lock_guard<std::mutex> lock(m);
      if (replied) return false;
      replied = true;
      result = r;
    }
    cv.notify_all();
    return true;
  }
};

// The message the procedure on this thread is handling, when another thread
// sent it.
thread_local SentMessage* t_sent = nullptr;

class PortableWindows final : public IWindowApi {
 public:
  HWND AllocateHWnd(TWndMethod method) override {
    auto w = std::make_shared<Window>();
    w->method = std::move(method);
    w->owner = std::this_thread::get_id();
    std::lock_guard<std::mutex> lock(m_);
    HWND h = reinterpret_cast<HWND>(++lastId_);
    windows_[h] = std::move(w);
    return h;
  }

  void DeallocateHWnd(HWND wnd) override {
    std::shared_ptr<Window> gone;  // its method is freed outside the lock
    std::lock_guard<std::mutex> lock(m_);
    auto it = windows_.find(wnd);
    if (it == windows_.end()) return;
    gone = std::move(it->second);
    windows_.erase(it);
  }

  LRESULT SendMessageA(HWND wnd, UINT msg, WPARAM wParam, LPARAM lParam) override {
    std::shared_ptr<Window> w = Find(wnd);
    if (!w) return 0;
    if (w->owner == std::this_thread::get_id()) {
      SentMessage* outer = t_sent;
      t_sent = nullptr;
      TMessage message{msg, wParam, lParam, 0};
      w->method(message);
      t_sent = outer;
      return message.Result;
    }
    // Hidden windows live on the GUI thread; a message from elsewhere waits
    // in its queue like a sent message waits in a Windows thread's queue.
    auto sent = std::make_shared<SentMessage>();
    PostToMainThread([this, wnd, msg, wParam, lParam, sent] {
      std::shared_ptr<Window> target = Find(wnd);
      if (!target) {
        sent->Reply(0);
        return;
      }
      SentMessage* outer = t_sent;
      t_sent = sent.get();
      TMessage message{msg, wParam, lParam, 0};
      try {
        target->method(message);
      } catch (...) {
        // A window procedure that lets an error out gives the sender 0.
        message.Result = 0;
      }
      t_sent = outer;
      sent->Reply(message.Result);
    });
    std::unique_lock<std::mutex> lock(sent->m);
    sent->cv.wait(lock, [&] { return sent->replied; });
    return sent->result;
  }

  BOOL InSendMessage() override { return t_sent != nullptr ? 1 : 0; }

  BOOL ReplyMessage(LRESULT result) override { return t_sent != nullptr && t_sent->Reply(result) ? 1 : 0; }

  LRESULT DefWindowProcA(HWND, UINT, WPARAM, LPARAM) override { return 0; }

 private:
  struct Window {
    TWndMethod method;
    std::thread::id owner;
  };

  std::shared_ptr<Window> Find(HWND wnd) {
    std::lock_guard<std::mutex> lock(m_);
    auto it = windows_.find(wnd);
    return it == windows_.end() ? nullptr : it->second;
  }

  std::mutex m_;
  std::uintptr_t lastId_ = 0;
  std::map<HWND, std::shared_ptr<Window>> windows_;
};

IWindowApi* g_windowApi = nullptr;

}  // namespace

IWindowApi& PortableWindowApi() {
  static PortableWindows api;
  return api;
}

IWindowApi& WindowApi() { return g_windowApi ? *g_windowApi : PlatformWindowApi(); }

IWindowApi* SetWindowApi(IWindowApi* api) {
  IWindowApi* old = g_windowApi;
  g_windowApi = api;
  return old;
}

}  // namespace comm
