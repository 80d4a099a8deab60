// The real ddsdial against the simulated generator. Each case takes a few of
// the program's 3000 ms ticks; CTest runs them side by side.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <sys/time.h>

#include <ctime>
#include <sstream>

#include "tests/e2e/harness.h"
#include "tests/e2e/link_fixture.h"

namespace {

using namespace std::chrono_literals;
using e2e::Dial;
using e2e::Eventually;
using e2e::Sim;
using e2eLink = e2e::LinkedDial;

const std::string k3MHz = "19200 8N1 \"3000000\"";

std::string LastSlave(Sim& sim) {
  std::string last;
  for (const auto& e : sim.Events()) {
    if (e.rfind("plugged ", 0) != 0) continue;
    auto from = e.find("/dev/pts/");
    last = e.substr(from, e.find(' ', from) - from);
  }
  return last;
}

TEST_F(e2eLink, PresentAtStartConnectsAndSendsEveryTick) {
  ASSERT_TRUE(sim.WaitFor("rx ", 3)) << sim.Transcript();
  // Start-up opened the port once; every tick after it sent the frequency
  // alone, at 19200 8N1, as a message of its own.
  EXPECT_EQ(sim.Count("opened"), 1u) << sim.Transcript();
  auto messages = sim.Messages();
  EXPECT_EQ(std::vector<std::string>(messages.begin(), messages.begin() + 3), std::vector<std::string>(3, k3MHz));
  EXPECT_NE(dial.Dir().Read("settings.ini").find("COM=COM7\r\n"), std::string::npos);
  EXPECT_TRUE(dial.Running());
}

struct WireCase {
  std::string settings;
  std::string message;
};

void PrintTo(const WireCase& c, std::ostream* os) { *os << c.message; }

class Frequency : public testing::TestWithParam<WireCase> {};

TEST_P(Frequency, GoesOutAsItsDigitsAlone) {
  Dial dial("COM=COM7\r\n" + GetParam().settings);
  Sim sim(dial.Dir().path(), {});
  ASSERT_TRUE(sim.WaitFor("plugged"));
  dial.Start();
  ASSERT_TRUE(sim.WaitFor("rx ")) << sim.Transcript();
  EXPECT_EQ(sim.Messages().front(), "19200 8N1 \"" + GetParam().message + "\"");
}

INSTANTIATE_TEST_SUITE_P(e2e, Frequency,
                         testing::Values(WireCase{"F=  .   .   \r\n", "0"}, WireCase{"F=62.999.999\r\n", "62999999"},
                                         WireCase{"F= 1.  2.  3\r\n", "1002003"}),
                         [](const testing::TestParamInfo<WireCase>& i) { return "Hz" + i.param.message; });

TEST_F(e2eLink, UnplugFreesThePortAndReplugSendsAgainWithoutLeaks) {
  const size_t fds = dial.FdCount();
  const size_t threads = dial.ThreadCount();
  for (size_t round = 1; round <= 3; ++round) {
    const std::string device = LastSlave(sim);
    ASSERT_TRUE(dial.Holds(device));
    sim.Command("unplug");
    // The tick after the unplug lets the port object go, and with it the device.
    ASSERT_TRUE(Eventually([&] { return !dial.Holds(device); })) << sim.Transcript();
    const size_t before = sim.Count("rx ");
    sim.Command("plug");
    ASSERT_TRUE(sim.WaitFor("rx ", before + 1)) << sim.Transcript();
    EXPECT_EQ(sim.Messages().back(), k3MHz);
    EXPECT_TRUE(dial.Holds(LastSlave(sim)));
  }
  EXPECT_EQ(dial.FdCount(), fds);
  EXPECT_EQ(dial.ThreadCount(), threads);
  EXPECT_TRUE(dial.Running());
}

TEST_F(e2eLink, ReplugWithinOneTickDropsTheDeadPortAndSendsAgainUnderTheErrorBox) {
  const std::string device = LastSlave(sim);
  const size_t sent = sim.Count("rx ");
  // Out and in again between two ticks: the timer never sees the port absent,
  // and the port object it holds is dead. The next tick's write fails, which
  // lets the dead object go and opens the error box; nobody closes it.
  sim.Command("unplug");
  sim.Command("plug");
  ASSERT_TRUE(sim.WaitFor("plugged", 2));
  EXPECT_TRUE(Eventually([&] { return !dial.Holds(device); })) << sim.Transcript();
  // The ticks go on under the open box: the next one opens the port again
  // and sends.
  ASSERT_TRUE(sim.WaitFor("rx ", sent + 1)) << sim.Transcript();
  EXPECT_EQ(sim.Messages().back(), k3MHz);
  EXPECT_EQ(sim.Count("opened"), 2u) << sim.Transcript();
  EXPECT_TRUE(dial.Running());
}

// Gives a folder its write bits back when the test ends, however it ends.
struct ReadOnlyFolder {
  explicit ReadOnlyFolder(std::string path) : path_(std::move(path)) { ok_ = ::chmod(path_.c_str(), 0555) == 0; }
  ~ReadOnlyFolder() { ::chmod(path_.c_str(), 0755); }
  std::string path_;
  bool ok_;
};

TEST(e2e, ReadOnlySettingsInAnUnwritableFolderStillSendEveryTick) {
  // Line ends that start-up's save turns into CR LF: it has to write, and fails.
  const std::string settings = "COM=COM7\nF= 1.  2.  3\n";
  Dial dial(settings);
  Sim sim(dial.Dir().path(), {});
  ASSERT_TRUE(sim.WaitFor("plugged"));
  dial.Dir().Write("log", "");
  ASSERT_TRUE(testing_support::SetReadOnly(dial.Dir().File("settings.ini"), true));
  ReadOnlyFolder folder(dial.Dir().path());
  ASSERT_TRUE(folder.ok_);
  dial.Start();
  // The error box is open and nobody closes it; the timer runs all the same.
  ASSERT_TRUE(sim.WaitFor("rx ", 3)) << sim.Transcript();
  auto messages = sim.Messages();
  EXPECT_EQ(std::vector<std::string>(messages.begin(), messages.begin() + 3),
            std::vector<std::string>(3, "19200 8N1 \"1002003\""));
  EXPECT_EQ(dial.Dir().Read("settings.ini"), settings);
  EXPECT_TRUE(dial.Running());
}

TEST(e2e, BusyPortIsNotRetriedWhilePresent) {
  Dial dial;
  Sim sim(dial.Dir().path(), {"--busy"});
  ASSERT_TRUE(sim.WaitFor("busy COM7"));
  dial.Start();
  // Two ticks with the port present and held: at most the one open attempt of
  // start-up (root gets past TIOCEXCL, so it sees an open and a close).
  std::this_thread::sleep_for(6500ms);
  EXPECT_EQ(sim.Count("rx "), 0u) << sim.Transcript();
  EXPECT_LE(sim.Count("opened"), 1u) << sim.Transcript();
  sim.Command("free");
  std::this_thread::sleep_for(3500ms);
  EXPECT_EQ(sim.Count("rx "), 0u) << sim.Transcript();
  EXPECT_LE(sim.Count("opened"), 1u) << sim.Transcript();
  // Gone and back: the timer connects again and sends.
  sim.Command("unplug");
  std::this_thread::sleep_for(3500ms);
  sim.Command("plug");
  ASSERT_TRUE(sim.WaitFor("rx ")) << sim.Transcript();
  EXPECT_EQ(sim.Messages().front(), k3MHz);
  EXPECT_TRUE(dial.Running());
}

TEST_F(e2eLink, BytesFromTheGeneratorAreReadAndChangeNothing) {
  const std::string settings = dial.Dir().Read("settings.ini");
  sim.Command("send OK\\r\\n");
  sim.Command("send " + std::string(3000, 'x'));
  ASSERT_TRUE(Eventually([&] {
    sim.Command("status");
    std::this_thread::sleep_for(50ms);
    auto ev = sim.Events();
    return !ev.empty() && ev.back().find("unread=0 ") != std::string::npos;
  })) << sim.Transcript();
  ASSERT_TRUE(sim.WaitFor("rx ", 2)) << sim.Transcript();
  EXPECT_EQ(sim.Messages().back(), k3MHz);
  EXPECT_EQ(dial.Dir().Read("settings.ini"), settings);
  EXPECT_TRUE(dial.Running());
}

// The activity lamp arrow2 (294,100, 9 x 9) of the real window: "red",
// "green", "amber", or the colour itself.
std::string ActivityLamp(const e2e::XServer& x, const std::string& window) {
  std::string rgb = x.Run({GRAB_WINDOW_PATH, "--pixel", "298", "104", window});
  int r = -1, g = -1, b = -1;
  std::istringstream channels(rgb);
  if (!(channels >> r >> g >> b)) return "? " + rgb;
  if (r > 180 && g < 100 && b < 100) return "red";
  if (r < 120 && g > 180 && b < 120) return "green";
  if (r > 200 && g > 130 && g < 220 && b < 80) return "amber";
  return rgb;
}

TEST(e2e, StalledGeneratorDoesNotStopTheProgramAndTheLampSaysNothingArrives) {
  e2e::XServer x;
  Dial dial;
  Sim sim(dial.Dir().path(), {});
  ASSERT_TRUE(sim.WaitFor("plugged"));
  dial.Start(&x);
  const std::string window = x.WindowOf(dial.Pid());
  ASSERT_FALSE(window.empty()) << "no window";
  ASSERT_TRUE(sim.WaitFor("rx ")) << sim.Transcript();
  EXPECT_TRUE(Eventually([&] { return ActivityLamp(x, window) == "green"; })) << ActivityLamp(x, window);
  sim.Command("stop");
  ASSERT_TRUE(sim.WaitFor("stopped reading"));
  // The next tick's write runs into its time-out: nothing arrived, and the
  // lamp says so instead of blinking on.
  EXPECT_TRUE(Eventually([&] { return ActivityLamp(x, window) == "red"; })) << ActivityLamp(x, window);
  EXPECT_TRUE(dial.Running());
  const size_t before = sim.Count("rx ");
  sim.Command("read");
  ASSERT_TRUE(sim.WaitFor("rx ", before + 2)) << sim.Transcript();
  EXPECT_EQ(sim.Messages().back(), k3MHz);
  // Whole messages again: the lamp blinks.
  EXPECT_TRUE(Eventually([&] {
    const std::string lamp = ActivityLamp(x, window);
    return lamp == "green" || lamp == "amber";
  })) << ActivityLamp(x, window);
  EXPECT_TRUE(dial.Running());
}

TEST(e2e, EmptyPortTextTestsPortOneAndNeverOpens) {
  Dial dial("F=3000000\r\n");
  Sim sim(dial.Dir().path(), {"--com", "1"});
  ASSERT_TRUE(sim.WaitFor("plugged"));
  dial.Start();
  std::this_thread::sleep_for(3500ms);
  // COM1 present, the empty name opened nothing: nothing to retry.
  sim.Command("unplug");
  std::this_thread::sleep_for(3200ms);
  sim.Command("plug");
  std::this_thread::sleep_for(3200ms);
  EXPECT_EQ(sim.Count("opened"), 0u) << sim.Transcript();
  EXPECT_EQ(sim.Count("rx "), 0u) << sim.Transcript();
  EXPECT_EQ(dial.Dir().Read("settings.ini"), "F=3000000\r\n");
  EXPECT_TRUE(dial.Running());
}

}  // namespace

// Milliseconds since midnight of ddssim's time stamp at the start of line,
// "12:00:03.002"; -1 when it has none.
long StampMs(const std::string& line) {
  static constexpr char kShape[] = "00:00:00.000";
  if (line.size() < sizeof kShape - 1) return -1;
  long fields[4] = {0, 0, 0, 0};
  int field = 0;
  for (std::size_t i = 0; i + 1 < sizeof kShape; ++i) {
    const char c = line[i];
    if (kShape[i] != '0') {
      if (c != kShape[i]) return -1;
      ++field;
    } else if (c < '0' || c > '9') {
      return -1;
    } else {
      fields[field] = fields[field] * 10 + (c - '0');
    }
  }
  return ((fields[0] * 60 + fields[1]) * 60 + fields[2]) * 1000 + fields[3];
}

// The same clock as ddssim's, now.
long NowMs() {
  timeval tv{};
  ::gettimeofday(&tv, nullptr);
  tm local{};
  ::localtime_r(&tv.tv_sec, &local);
  return ((local.tm_hour * 60L + local.tm_min) * 60L + local.tm_sec) * 1000L + tv.tv_usec / 1000;
}

// The program stopped for 2.8 s just before a tick is due, as a slow disk,
// the machine paging or a debugger holds it up: the late tick sends at once
// on resume, and the next one comes a whole period after it, not at the old
// schedule's time a moment later. The generator, which tells messages apart
// only by the pause between them (ddssim here ends a message after 1000 ms
// without bytes), gets whole frequencies, never closer than 2950 ms.
TEST(e2e, StoppedJustBeforeATickTheProgramKeepsTheMessagesApart) {
  Dial dial;
  Sim sim(dial.Dir().path(), {"--idle", "1000"});
  ASSERT_TRUE(sim.WaitFor("plugged"));
  dial.Start();
  ASSERT_TRUE(sim.WaitFor("rx ", 2)) << sim.Transcript();
  long last = -1;
  for (const auto& l : sim.Lines()) {
    if (l.size() > 13 && l.compare(13, 3, "rx ") == 0) last = StampMs(l);
  }
  ASSERT_GE(last, 0) << sim.Transcript();
  // The next due tick at least 400 ms away, on the program's schedule.
  long due = last + 3000;
  while (due - NowMs() < 400) due += 3000;
  ASSERT_LT(due - NowMs(), 7000) << "the clocks disagree";
  std::this_thread::sleep_for(std::chrono::milliseconds(due - NowMs() - 100));
  ASSERT_EQ(::kill(dial.Pid(), SIGSTOP), 0);
  std::this_thread::sleep_for(2800ms);
  ASSERT_EQ(::kill(dial.Pid(), SIGCONT), 0);
  const size_t before = sim.Count("rx ");
  ASSERT_TRUE(sim.WaitFor("rx ", before + 3, 15s)) << sim.Transcript();

  std::vector<long> stamps;
  for (const auto& l : sim.Lines()) {
    if (l.size() > 13 && l.compare(13, 3, "rx ") == 0) stamps.push_back(StampMs(l));
  }
  for (const auto& m : sim.Messages()) EXPECT_EQ(m, k3MHz) << sim.Transcript();
  for (size_t i = 1; i < stamps.size(); ++i) {
    const long gap = (stamps[i] - stamps[i - 1] + 86'400'000L) % 86'400'000L;
    EXPECT_GE(gap, 2950) << "messages " << i << " and " << i + 1 << "\n" << sim.Transcript();
  }
  EXPECT_TRUE(dial.Running());
}
