#include "app/wheel_notches.h"

#include <cstdlib>

namespace app {

int TWheelNotches::Feed(int delta) {
  if (delta == 0) return 0;
  if (std::abs(delta) >= kNotch) {
    remainder_ = 0;
    return delta;
  }
  remainder_ += delta;
  if (std::abs(remainder_) < kNotch) return 0;
  const int notch = remainder_ > 0 ? kNotch : -kNotch;
  remainder_ -= notch;
  return notch;
}

}  // namespace app
