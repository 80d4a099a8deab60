#include "app/send_cadence.h"

namespace app {

bool TSendCadence::MaySend(TSendClock::time_point now, std::chrono::milliseconds period) const {
  return !last_ || now - *last_ >= period - kSendGapTolerance;
}

}  // namespace app
