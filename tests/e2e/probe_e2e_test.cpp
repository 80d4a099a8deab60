// The figures the side-by-side benchmark takes from the real ddsdial
// (ui/qt/frame_probe.h): its first painted frame, its peak memory there and
// its CPU time when asked. Only that they come and make sense; no test
// judges a time.
#include <gtest/gtest.h>
#include <signal.h>

#include <sstream>

#include "tests/e2e/harness.h"

namespace {

using e2e::Dial;
using e2e::Eventually;

// The values of the last probe line with this tag, if any.
std::vector<long long> Line(const Dial& dial, const std::string& tag) {
  std::istringstream in(dial.Dir().Read("probe"));
  std::vector<long long> last;
  for (std::string l; std::getline(in, l);) {
    std::istringstream fields(l);
    std::string t;
    long long a = 0, b = 0;
    if (fields >> t >> a >> b && t == tag) last = {a, b};
  }
  return last;
}

TEST(e2e, ProbeReportsTheFirstFrameAndTheCpuTimeWhenAsked) {
  Dial dial;
  dial.Start({"DDSDIAL_PROBE=" + dial.Dir().File("probe")});
  ASSERT_TRUE(Eventually([&] { return !Line(dial, "frame").empty(); })) << dial.Dir().Read("log");
  const auto frame = Line(dial, "frame");
  EXPECT_GT(frame[0], 0);
  EXPECT_GT(frame[1], 1000) << "VmHWM in kB";
  ::kill(dial.Pid(), SIGUSR1);
  ASSERT_TRUE(Eventually([&] { return !Line(dial, "cpu").empty(); }));
  const auto cpu = Line(dial, "cpu");
  EXPECT_GE(cpu[0], frame[0]);
  EXPECT_GT(cpu[1], 0) << "user + system µs";
  EXPECT_TRUE(dial.Running());
}

}  // namespace
