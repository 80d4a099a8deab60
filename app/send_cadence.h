// The pause between two frequency messages. The generator tells messages
// apart by that pause alone (they carry no terminator), so two sends close
// together become one number: 3000000 and 3000000 read as 30000003000000.
//
// Two rules keep them apart. Each tick starts the timer's period again, so
// a tick that came late (the GUI thread held up across a due tick by a slow
// disk, paging, a debugger, a stopped process) is followed one period after
// it, not by the next tick of the old schedule a moment later. And a send is
// held back when it would come less than a period, less kSendGapTolerance,
// after the last one, whatever a timer does.
#pragma once

#include <chrono>
#include <optional>

namespace app {

using TSendClock = std::chrono::steady_clock;

// How much sooner than one period after the last send a tick may still send:
// Windows' timers keep time in the system's ticks of 15.6 ms, and may fire
// that much before a period has passed on the steady clock. So no two sends
// are closer than 3000 ms less 50 ms.
inline constexpr std::chrono::milliseconds kSendGapTolerance{50};

class TSendCadence {
 public:
  // Whether a send at now keeps the gap: period, less the tolerance, since
  // the last send; any send at all when there was none.
  bool MaySend(TSendClock::time_point now, std::chrono::milliseconds period) const;
  // A send went out at now.
  void Sent(TSendClock::time_point now) { last_ = now; }

 private:
  std::optional<TSendClock::time_point> last_;
};

}  // namespace app
