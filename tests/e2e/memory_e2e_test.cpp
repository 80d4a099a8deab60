// The real ddsdial against a generator that talks back without pause: every
// answer is an event the program reads, so the whole transfer path runs
// thousands of times. Its memory must stay where it was.
#include <gtest/gtest.h>

#include <cstdio>

#include "tests/e2e/harness.h"
#include "tests/e2e/link_fixture.h"
#include "tests/serial/process_memory.h"

namespace {

using namespace std::chrono_literals;
using testing_support::ResidentKilobytes;

class e2eMemory : public e2e::LinkedDial {};

TEST_F(e2eMemory, FloodingGeneratorLeavesTheMemoryFlat) {
  // The window, its pictures and the first ticks have taken what they take.
  std::this_thread::sleep_for(1s);
  const long before = ResidentKilobytes(dial.Pid());
  // As fast as ddssim takes them: each answer is one write on the line.
  constexpr int kAnswers = 200000;
  for (int i = 0; i < kAnswers; ++i) sim.Command("send A\\r\\n");
  ASSERT_TRUE(sim.WaitFor("tx ", kAnswers, 60s));
  // The link is still up and sending.
  const size_t sent = sim.Count("rx ");
  ASSERT_TRUE(sim.WaitFor("rx ", sent + 1)) << sim.Transcript();
  const long after = ResidentKilobytes(dial.Pid());
  std::printf("%d answers of 3 bytes: resident memory of ddsdial %ld kB before, %ld kB after\n", kAnswers, before,
              after);
  // A few kB of the allocator's own; the requests of the flood were megabytes.
  EXPECT_LT(after - before, 2048);
  EXPECT_TRUE(dial.Running());
}

}  // namespace
