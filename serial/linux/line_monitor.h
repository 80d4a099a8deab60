// The watch on a serial line's modem lines (CTS, DSR, RING, DCD) for the
// Linux comm layer's comm-event waits.
//
// The kernel reports a change of those lines only through TIOCMIWAIT, which
// blocks and cannot be polled, so the watch is a thread of its own that sits
// in it and says when it returns. It is started only when a wait asks for
// line events on a device that has such lines (a pseudo-terminal has none).
#pragma once

#include <atomic>
#include <functional>
#include <thread>

namespace comm {

class LineMonitor {
 public:
  LineMonitor() = default;
  ~LineMonitor() { Stop(); }
  LineMonitor(const LineMonitor&) = delete;
  LineMonitor& operator=(const LineMonitor&) = delete;

  // Starts the thread on the serial line fd unless it runs already or the
  // process has no signal to interrupt it with; changed runs on that thread
  // after each change of a line. fd must stay open until Stop.
  void Start(int fd, std::function<void()> changed);
  // Ends the thread and waits for it.
  void Stop();

 private:
  std::thread thread_;
  std::atomic<bool> stop_{false};
  std::atomic<bool> done_{false};
};

}  // namespace comm
