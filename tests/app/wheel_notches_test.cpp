#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/wheel_notches.h"

namespace {

TEST(WheelNotches, OneMessageANotch) {
  struct Case {
    const char* name;
    std::vector<int> deltas;
    // What Feed gives for each delta: the message's WheelDelta, 0 for none.
    std::vector<int> messages;
  };
  const Case cases[] = {
      {"a notch up", {120}, {120}},
      {"a notch down", {-120}, {-120}},
      {"a coarse event is one message whatever its size", {480, -360}, {480, -360}},
      {"quarters add up to a notch", {30, 30, 30, 30}, {0, 0, 0, 120}},
      {"less than a notch makes nothing", {30, 30, 30}, {0, 0, 0}},
      {"just short of a notch either way", {119, -119, -119}, {0, 0, 0}},
      {"the rest counts towards the next notch", {50, 50, 50, 30, 30, 30}, {0, 0, 120, 0, 0, 120}},
      {"downwards alike", {-50, -50, -50, -30, -30, -30}, {0, 0, -120, 0, 0, -120}},
      {"turning back cancels", {90, -90, -90, -30}, {0, 0, 0, -120}},
      {"a coarse event drops the rest", {60, 120, 60}, {0, 120, 0}},
      {"a coarse event the other way drops the rest too", {-90, 120, -90}, {0, 120, 0}},
      {"an empty event keeps the rest", {60, 0, 60}, {0, 0, 120}},
      {"a sum past a notch makes one message, the rest carried", {100, 100, 100}, {0, 120, 120}},
  };
  for (const Case& c : cases) {
    app::TWheelNotches notches;
    std::vector<int> got;
    for (int d : c.deltas) got.push_back(notches.Feed(d));
    EXPECT_EQ(got, c.messages) << c.name;
  }
}

}  // namespace
