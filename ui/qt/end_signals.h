// SIGTERM, SIGINT and SIGHUP (kill, Ctrl+C in the terminal that started the
// program, the end of the session) end the window the way its Close does:
// the port closed in order, the scripts' channel removed, the tray icon
// taken away. None of that may run in a signal handler, so the handler only
// writes the signal's number into a pipe, and Qt's loop, which watches the
// pipe, closes the window as any other handler would.
#pragma once

#include <functional>

class QObject;

namespace qtui {

class EndSignals {
 public:
  // Catches the three from here on. A signal that comes before Serve waits
  // in the pipe, so one that comes during start-up is not lost.
  EndSignals();
  // The system's own handling again.
  ~EndSignals();
  EndSignals(const EndSignals&) = delete;
  EndSignals& operator=(const EndSignals&) = delete;

  // From Qt's loop on, each time signals have come: onEnd, on the GUI
  // thread. The watch goes with parent.
  void Serve(QObject* parent, std::function<void()> onEnd);
};

}  // namespace qtui
