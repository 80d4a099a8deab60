#include "serial/main_thread.h"

#include <atomic>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>

#include "serial/main_thread_wait.h"

namespace comm {
namespace {

struct Mailbox {
  std::mutex m;
  std::condition_variable cv;
  std::deque<std::function<void()>> tasks;
  std::uint64_t pokes = 0;
  std::function<void()> wakeHook;
  std::function<void(const std::exception&)> errorHandler;
};

Mailbox& Box() {
  static Mailbox box;
  return box;
}

// Static initialisation runs on the thread of main(), which is the GUI thread
// unless SetMainThread says otherwise.
std::atomic<std::thread::id> g_mainThread{std::this_thread::get_id()};

void CallWakeHook() {
  std::function<void()> hook;
  {
    std::lock_guard<std::mutex> lock(Box().m);
    hook = Box().wakeHook;
  }
  if (hook) hook();
}

}  // namespace

void SetMainThread() { g_mainThread.store(std::this_thread::get_id()); }

bool IsMainThread() { return g_mainThread.load() == std::this_thread::get_id(); }

void SetWakeMainThreadHook(std::function<void()> hook) {
  std::lock_guard<std::mutex> lock(Box().m);
  Box().wakeHook = std::move(hook);
}

void PostToMainThread(std::function<void()> task) {
  bool first = false;
  {
    std::lock_guard<std::mutex> lock(Box().m);
    first = Box().tasks.empty();
    Box().tasks.push_back(std::move(task));
  }
  Box().cv.notify_all();
  platform::PokeMainThreadWait();
  // A queue that held work already has a ServeMainThread on its way, which
  // serves it to the end; the toolkit's loop is woken once per batch.
  if (first) CallWakeHook();
}

void ServeMainThread() {
  if (!IsMainThread()) return;
  for (;;) {
    std::function<void()> task;
    {
      std::lock_guard<std::mutex> lock(Box().m);
      if (Box().tasks.empty()) return;
      task = std::move(Box().tasks.front());
      Box().tasks.pop_front();
    }
    task();
  }
}

void Synchronize(std::function<void()> method) {
  if (IsMainThread()) {
    method();
    return;
  }
  struct Call {
    std::mutex m;
    std::condition_variable cv;
    bool done = false;
    std::exception_ptr error;
  };
  auto call = std::make_shared<Call>();
  PostToMainThread([call, method = std::move(method)] {
    std::exception_ptr error;
    try {
      method();
    } catch (...) {
      error = std::current_exception();
    }
    {
      std::lock_guard<std::mutex> lock(call->m);
      call->error = error;
      call->done = true;
    }
    call->cv.notify_all();
  });
  std::unique_lock<std::mutex> lock(call->m);
  call->cv.wait(lock, [&] { return call->done; });
  if (call->error) std::rethrow_exception(call->error);
}

bool WaitServing(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
  const bool forever = timeout == std::chrono::milliseconds::max();
  const auto deadline =
      forever ? std::chrono::steady_clock::time_point::max() : std::chrono::steady_clock::now() + timeout;
  const bool serve = IsMainThread();
  for (;;) {
    if (serve) ServeMainThread();
    std::unique_lock<std::mutex> lock(Box().m);
    if (done()) return true;
    const std::uint64_t pokes = Box().pokes;
    auto ready = [&] { return (serve && !Box().tasks.empty()) || Box().pokes != pokes; };
    if (!platform::WaitForMainThreadWork(lock, Box().cv, serve, deadline, ready)) return done();
  }
}

void WakeMainThreadWaiters() {
  {
    std::lock_guard<std::mutex> lock(Box().m);
    ++Box().pokes;
  }
  Box().cv.notify_all();
  platform::PokeMainThreadWait();
}

void SetApplicationErrorHandler(std::function<void(const std::exception&)> handler) {
  std::lock_guard<std::mutex> lock(Box().m);
  Box().errorHandler = std::move(handler);
}

void HandleApplicationException(const std::exception& e) {
  std::function<void(const std::exception&)> handler;
  {
    std::lock_guard<std::mutex> lock(Box().m);
    handler = Box().errorHandler;
  }
  if (handler) handler(e);
}

}  // namespace comm
