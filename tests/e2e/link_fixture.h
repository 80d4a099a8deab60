// The opening the link cases share: a program folder of its own with ddsdial,
// ddssim plugged in beside it as COM7, the program started, and its first
// message arrived on the line.
#pragma once

#include <gtest/gtest.h>

#include "tests/e2e/harness.h"

namespace e2e {

class LinkedDial : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(sim.WaitFor("plugged"));
    dial.Start();
    ASSERT_TRUE(sim.WaitFor("rx ")) << sim.Transcript();
  }

  Dial dial;
  Sim sim{dial.Dir().path(), {}};
};

}  // namespace e2e
