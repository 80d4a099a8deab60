// A wheel's movement turned into the wheel messages FormMouseWheel takes:
// one message a notch. A high-resolution wheel or a touchpad reports a notch
// in small pieces; handed on one by one, each piece would step a digit, and a
// single swipe would run the digit through its whole range.
#pragma once

namespace app {

class TWheelNotches {
 public:
  // A notch of the wheel, in the units the systems report (WHEEL_DELTA).
  static constexpr int kNotch = 120;

  // Takes the delta of one wheel event (positive away from the user) and
  // gives the WheelDelta of the one message it makes, or 0 for none. An event
  // of a notch or more is a message of its own, whatever its size, and starts
  // the count afresh; smaller ones are summed until they reach a notch either
  // way, and what is left over counts towards the next one.
  int Feed(int delta);

 private:
  int remainder_ = 0;
};

}  // namespace app
