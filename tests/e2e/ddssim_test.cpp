// ddssim itself, as the other end-to-end tests and its users rely on it.
#include <gtest/gtest.h>
#include <sys/file.h>
#include <termios.h>

#include <fstream>
#include <sstream>

#include "tests/e2e/harness.h"

namespace {

using namespace std::chrono_literals;
using e2e::Eventually;
using e2e::Sim;

long CpuTicks(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::istringstream rest(all.substr(all.rfind(')') + 2));
  std::string field;
  long utime = 0, stime = 0;
  for (int i = 3; i <= 15 && rest >> field; ++i) {
    if (i == 14) utime = std::stol(field);
    if (i == 15) stime = std::stol(field);
  }
  return utime + stime;
}

std::string Link(const testing_support::TestDir& dir) {
  std::error_code ec;
  return std::filesystem::read_symlink(dir.File("ports/COM7"), ec).string();
}

TEST(e2eSim, FramesMessagesByThePauseAndShowsTheLineSettings) {
  testing_support::TestDir dir;
  Sim sim(dir.path(), {"--idle", "200"});
  ASSERT_TRUE(sim.WaitFor("plugged"));
  int fd = ::open(dir.File("ports/COM7").c_str(), O_RDWR | O_NOCTTY);
  ASSERT_GE(fd, 0);
  termios t{};
  ::tcgetattr(fd, &t);
  ::cfmakeraw(&t);
  ::cfsetospeed(&t, B19200);
  ::cfsetispeed(&t, B19200);
  t.c_cflag |= CSTOPB;  // a Linux pty keeps 8 bits and no parity whatever it is told
  ::tcsetattr(fd, TCSANOW, &t);
  ASSERT_EQ(::write(fd, "62", 2), 2);
  ASSERT_EQ(::write(fd, "999999", 6), 6);
  ASSERT_TRUE(sim.WaitFor("rx "));
  ASSERT_EQ(::write(fd, "0\x01", 2), 2);
  ASSERT_TRUE(sim.WaitFor("rx ", 2));
  EXPECT_EQ(sim.Messages(), (std::vector<std::string>{"19200 8N2 \"62999999\"", "19200 8N2 \"0\\x01\""}));
  sim.Command("send OK\\r\\n");
  ASSERT_TRUE(sim.WaitFor("tx "));
  char buf[16] = {};
  ASSERT_TRUE(Eventually([&] { return ::read(fd, buf, sizeof buf) == 4; }, 2s));
  EXPECT_EQ(std::string(buf, 4), "OK\r\n");
  ::close(fd);
  EXPECT_TRUE(sim.WaitFor("closed COM7"));
}

TEST(e2eSim, KeepsItsEndOfTheLineQuietWhenTheOtherEndCloses) {
  testing_support::TestDir dir;
  Sim sim(dir.path(), {});
  ASSERT_TRUE(sim.WaitFor("plugged"));
  for (int i = 0; i < 5; ++i) {
    int fd = ::open(dir.File("ports/COM7").c_str(), O_RDWR | O_NOCTTY);
    ASSERT_GE(fd, 0);
    ::close(fd);
  }
  ASSERT_TRUE(sim.WaitFor("closed COM7", 5));
  const long before = CpuTicks(sim.Pid());
  std::this_thread::sleep_for(1s);
  // A poll loop spinning on a hang-up would burn the whole second.
  EXPECT_LT(CpuTicks(sim.Pid()) - before, 20);
}

TEST(e2eSim, UnplugsAndPlugsOnATimerAndLeavesNoLinkBehind) {
  testing_support::TestDir dir;
  {
    Sim sim(dir.path(), {"--cycle", "100"});
    ASSERT_TRUE(sim.WaitFor("plugged", 3));
    auto ev = sim.Events();
    std::vector<std::string> kinds;
    for (const auto& e : ev) kinds.push_back(e.substr(0, e.find(' ')));
    ASSERT_GE(kinds.size(), 5u);
    EXPECT_EQ(std::vector<std::string>(kinds.begin(), kinds.begin() + 5),
              (std::vector<std::string>{"plugged", "unplugged", "plugged", "unplugged", "plugged"}));
  }
  EXPECT_FALSE(std::filesystem::exists(dir.File("ports/COM7")));
  EXPECT_FALSE(std::filesystem::is_symlink(dir.File("ports/COM7")));
}

TEST(e2eSim, BusyHoldsThePortAgainstAnExclusiveOpen) {
  testing_support::TestDir dir;
  Sim sim(dir.path(), {"--busy"});
  ASSERT_TRUE(sim.WaitFor("busy COM7"));
  int fd = ::open(dir.File("ports/COM7").c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
  // Root passes TIOCEXCL; the lock stops it all the same.
  EXPECT_TRUE(fd < 0 || ::flock(fd, LOCK_EX | LOCK_NB) != 0);
  if (fd >= 0) ::close(fd);
  sim.Command("free");
  ASSERT_TRUE(sim.WaitFor("free COM7"));
  fd = ::open(dir.File("ports/COM7").c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
  ASSERT_GE(fd, 0);
  EXPECT_EQ(::flock(fd, LOCK_EX | LOCK_NB), 0);
  ::close(fd);
}

// ddsdial.exe under Wine finds COM7 as its prefix's dosdevices/com7: ddssim
// plugs in there with the number the name gives, and unplugging and plugging
// again replace and remove that link as they do ports/COMn.
TEST(e2eSim, PlugsInAsAnyLinkAndTakesTheNumberFromItsName) {
  testing_support::TestDir dir;
  std::filesystem::create_directory(dir.File("dosdevices"));
  const std::string link = dir.File("dosdevices/com9");
  Sim sim("", {"--idle", "200", "--link", link});
  ASSERT_TRUE(sim.WaitFor("plugged COM9"));
  const std::string first = std::filesystem::read_symlink(link).string();
  EXPECT_EQ(first.rfind("/dev/pts/", 0), 0u) << first;
  int fd = ::open(link.c_str(), O_RDWR | O_NOCTTY);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(::write(fd, "3000000", 7), 7);
  ASSERT_TRUE(sim.WaitFor("rx "));
  const auto messages = sim.Messages();
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_TRUE(messages[0].ends_with(" \"3000000\"")) << messages[0];
  ::close(fd);

  sim.Command("unplug");
  ASSERT_TRUE(sim.WaitFor("unplugged COM9"));
  EXPECT_FALSE(std::filesystem::is_symlink(link));
  sim.Command("plug");
  ASSERT_TRUE(sim.WaitFor("plugged COM9", 2));
  EXPECT_EQ(std::filesystem::read_symlink(link).string().rfind("/dev/pts/", 0), 0u);
  // Nothing but the link itself is made or left in its folder.
  size_t entries = 0;
  for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(dir.File("dosdevices"))) ++entries;
  EXPECT_EQ(entries, 1u);
  EXPECT_FALSE(std::filesystem::exists(dir.File("ports")));
}

TEST(e2eSim, LinkOptionsThatCannotWork) {
  testing_support::TestDir dir;
  struct Case {
    std::vector<std::string> options;
    std::string expected;  // the start of ddssim's first line
  };
  const Case cases[] = {
      // The folder is the prefix's: ddssim does not make one where a path is mistyped.
      {{"--link", dir.File("missing/com7")}, "plug failed"},
      // --com names the port when the link's name gives no number.
      {{"--link", dir.File("serial"), "--com", "4", "--at", "0:quit"}, "plugged COM4"},
  };
  for (const Case& c : cases) {
    Sim sim("", c.options);
    ASSERT_TRUE(sim.WaitFor(c.expected)) << c.options[1] << "\n" << sim.Transcript();
  }
  EXPECT_FALSE(std::filesystem::exists(dir.File("missing")));
}

TEST(e2eSim, RefusesToReplaceAPinnedDevice) {
  testing_support::TestDir dir;
  std::filesystem::create_directory(dir.File("ports"));
  std::filesystem::create_symlink("/dev/null", dir.File("ports/COM7"));
  Sim sim(dir.path(), {});
  ASSERT_TRUE(sim.WaitFor("plug failed"));
  EXPECT_EQ(Link(dir), "/dev/null");
}

}  // namespace

namespace {

TEST(e2eSim, HelpListsEveryCommand) {
  testing_support::TestDir dir;
  e2e::Sim sim(dir.path(), {"--unplugged"});
  sim.Command("help");
  ASSERT_TRUE(sim.WaitFor("commands: "));
  const std::string help = sim.Transcript();
  for (const char* command :
       {"plug", "unplug", "busy", "free", "stop", "read", "send TEXT", "status", "help", "quit"}) {
    EXPECT_NE(help.find(command), std::string::npos) << command;
  }
}

}  // namespace
