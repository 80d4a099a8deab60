#include "ui/qt/end_signals.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <QObject>
#include <QSocketNotifier>
#include <cerrno>
#include <utility>

namespace qtui {
namespace {

constexpr int kSignals[] = {SIGTERM, SIGINT, SIGHUP};

// The pipe's ends; a process has one set of signal handlers, so one pipe.
int g_read = -1;
int g_write = -1;

void OnSignal(int signo) {
  // write() is one of the few calls a handler may make; a full pipe has
  // enough in it to end the program already.
  const int saved = errno;
  const auto byte = static_cast<unsigned char>(signo);
  [[maybe_unused]] ssize_t n = ::write(g_write, &byte, 1);
  errno = saved;
}

}  // namespace

EndSignals::EndSignals() {
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0) return;
  g_read = fds[0];
  g_write = fds[1];
  struct sigaction sa {};
  sa.sa_handler = OnSignal;
  ::sigemptyset(&sa.sa_mask);
  // A read or a poll the signal interrupts goes on.
  sa.sa_flags = SA_RESTART;
  for (int s : kSignals) ::sigaction(s, &sa, nullptr);
}

EndSignals::~EndSignals() {
  if (g_write < 0) return;
  struct sigaction sa {};
  sa.sa_handler = SIG_DFL;
  ::sigemptyset(&sa.sa_mask);
  for (int s : kSignals) ::sigaction(s, &sa, nullptr);
  ::close(g_read);
  ::close(g_write);
  g_read = g_write = -1;
}

void EndSignals::Serve(QObject* parent, std::function<void()> onEnd) {
  if (g_read < 0) return;
  auto* notifier = new QSocketNotifier(g_read, QSocketNotifier::Read, parent);
  QObject::connect(notifier, &QSocketNotifier::activated, parent, [onEnd = std::move(onEnd)] {
    unsigned char bytes[16];
    while (::read(g_read, bytes, sizeof bytes) > 0) {
    }
    onEnd();
  });
}

}  // namespace qtui
