#include "serial/linux/line_monitor.h"

#include <pthread.h>
#include <signal.h>
#include <sys/ioctl.h>

#include <cerrno>
#include <chrono>
#include <utility>

namespace comm {
namespace {

// The monitor is interrupted out of TIOCMIWAIT by this signal, whose handler
// does nothing; it is only taken when nobody else in the process uses it.
int MonitorSignal() {
  static const int sig = [] {
    const int s = SIGRTMAX - 2;
    struct sigaction old {};
    if (::sigaction(s, nullptr, &old) != 0 || old.sa_handler != SIG_DFL) return -1;
    struct sigaction sa {};
    sa.sa_handler = [](int) {};
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = 0;  // no SA_RESTART: the ioctl must return EINTR
    return ::sigaction(s, &sa, nullptr) == 0 ? s : -1;
  }();
  return sig;
}

}  // namespace

void LineMonitor::Start(int fd, std::function<void()> changed) {
  if (thread_.joinable() || MonitorSignal() < 0) return;
  thread_ = std::thread([this, fd, changed = std::move(changed)] {
    while (!stop_.load()) {
      if (::ioctl(fd, TIOCMIWAIT, TIOCM_CTS | TIOCM_DSR | TIOCM_CD | TIOCM_RNG) == 0) {
        changed();
      } else if (errno != EINTR) {
        break;  // not supported, or the device is gone (the wait sees that itself)
      }
    }
    done_.store(true);
  });
}

void LineMonitor::Stop() {
  if (!thread_.joinable()) return;
  stop_.store(true);
  // The signal may come before the thread enters the ioctl; repeat until it ends.
  while (!done_.load()) {
    ::pthread_kill(thread_.native_handle(), MonitorSignal());
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  thread_.join();
}

}  // namespace comm
