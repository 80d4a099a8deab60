// The figures of the side-by-side benchmark (bench/side_by_side.sh), taken
// inside the process so that ddsdial and the plain window it is held against
// are measured alike. Inert unless DDSDIAL_PROBE names a file; then the
// process appends to it
//   frame <CLOCK_MONOTONIC ns> <VmHWM kB>   once, when the window's first
//                                           frame has been painted and flushed
//   cpu <CLOCK_MONOTONIC ns> <user + system µs of all its threads>
//                                           at every SIGUSR1
// Header only: the benchmark's plain window includes it without linking any
// of ddsdial.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <time.h>
#include <unistd.h>

#include <QEvent>
#include <QMetaObject>
#include <QObject>
#include <QWidget>
#include <cstdlib>
#include <fstream>
#include <string>

namespace qtui::probe {

inline int g_fd = -1;

inline long long MonotonicNs() {
  timespec ts{};
  ::clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<long long>(ts.tv_sec) * 1000000000LL + ts.tv_nsec;
}

// One line in a single write, without stdio: it is also written from the
// signal handler.
inline void Emit(const char* tag, long long a, long long b) {
  char line[64];
  std::size_t n = 0;
  for (const char* t = tag; *t; ++t) line[n++] = *t;
  for (long long v : {a, b}) {
    char digits[24];
    int k = 0;
    unsigned long long u = v < 0 ? 0 : static_cast<unsigned long long>(v);
    do digits[k++] = static_cast<char>('0' + u % 10);
    while ((u /= 10) != 0);
    line[n++] = ' ';
    while (k > 0) line[n++] = digits[--k];
  }
  line[n++] = '\n';
  [[maybe_unused]] ssize_t w = ::write(g_fd, line, n);
}

inline void OnCpuRequest(int) {
  rusage ru{};
  ::getrusage(RUSAGE_SELF, &ru);
  const long long us = (static_cast<long long>(ru.ru_utime.tv_sec) + ru.ru_stime.tv_sec) * 1000000LL +
                       ru.ru_utime.tv_usec + ru.ru_stime.tv_usec;
  Emit("cpu", MonotonicNs(), us);
}

inline long long PeakKb() {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);) {
    if (line.rfind("VmHWM:", 0) == 0) return std::strtoll(line.c_str() + 6, nullptr, 10);
  }
  return -1;
}

class FirstFrame : public QObject {
 public:
  explicit FirstFrame(QWidget& window) : QObject(&window) { window.installEventFilter(this); }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Paint) {
      watched->removeEventFilter(this);
      // Queued, so it runs once the whole frame (the children too) has been
      // painted and handed to the display.
      QMetaObject::invokeMethod(
          this,
          [this] {
            Emit("frame", MonotonicNs(), PeakKb());
            deleteLater();
          },
          Qt::QueuedConnection);
    }
    return false;
  }
};

// Before the window is first shown.
inline void Install(QWidget& window) {
  const char* path = std::getenv("DDSDIAL_PROBE");
  if (!path || !*path) return;
  g_fd = ::open(path, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
  if (g_fd < 0) return;
  struct sigaction sa {};
  sa.sa_handler = OnCpuRequest;
  sa.sa_flags = SA_RESTART;
  sigemptyset(&sa.sa_mask);
  ::sigaction(SIGUSR1, &sa, nullptr);
  new FirstFrame(window);
}

}  // namespace qtui::probe
