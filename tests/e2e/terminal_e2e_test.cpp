// The real ddsdial started from a terminal, with ports/COM7 and the stored
// port leading to that very terminal: the program never takes it for the
// generator's port, so the terminal gets no frequency and keeps its line
// settings. The terminal is a pseudo-terminal the test holds the master of,
// made the program's controlling terminal in a session of its own.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "tests/drain.h"
#include "tests/e2e/harness.h"

namespace {

using namespace std::chrono_literals;

// ddsdial of dial's folder in a session whose controlling terminal is slave;
// its standard handles are the terminal too, as a shell starts a program,
// or /dev/null and the folder's log. Killed with the object.
class StartedFromTerminal {
 public:
  StartedFromTerminal(const e2e::Dial& dial, const std::string& slave, bool handlesToo,
                      const std::vector<std::string>& env) {
    const std::string exe = dial.Dir().File("ddsdial");
    const std::string log = dial.Dir().File("log");
    std::vector<std::string> all = e2e::Environment(env);
    std::vector<char*> envp;
    for (auto& e : all) envp.push_back(e.data());
    envp.push_back(nullptr);
    char* argv[] = {const_cast<char*>(exe.c_str()), nullptr};
    pid_ = ::fork();
    if (pid_ != 0) return;
    // The child: only calls that are safe after a fork.
    if (::setsid() < 0) ::_exit(120);
    const int terminal = ::open(slave.c_str(), O_RDWR);
    if (terminal < 0 || ::ioctl(terminal, TIOCSCTTY, 0) != 0) ::_exit(121);
    const int in = handlesToo ? terminal : ::open("/dev/null", O_RDONLY);
    const int out = handlesToo ? terminal : ::open(log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
    if (in < 0 || out < 0 || ::dup2(in, 0) < 0 || ::dup2(out, 1) < 0 || ::dup2(out, 2) < 0) ::_exit(122);
    if (terminal > 2) ::close(terminal);
    ::execve(exe.c_str(), argv, envp.data());
    ::_exit(123);
  }
  ~StartedFromTerminal() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
  }
  StartedFromTerminal(const StartedFromTerminal&) = delete;
  StartedFromTerminal& operator=(const StartedFromTerminal&) = delete;

  pid_t Pid() const { return pid_; }
  bool Running() const { return pid_ > 0 && ::waitpid(pid_, nullptr, WNOHANG) == 0; }

 private:
  pid_t pid_ = -1;
};

class OwnTerminal : public testing::TestWithParam<bool> {};

TEST_P(OwnTerminal, IsNeverThePort) {
  const bool handlesToo = GetParam();
  const int master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC | O_NONBLOCK);
  ASSERT_GE(master, 0);
  ASSERT_EQ(::grantpt(master), 0);
  ASSERT_EQ(::unlockpt(master), 0);
  const std::string slave = ::ptsname(master);
  termios before{};
  ASSERT_EQ(::tcgetattr(master, &before), 0);

  e2e::Dial dial("COM=COM7\r\nF= 3.   .   \r\n");
  std::filesystem::create_directories(dial.Dir().File("ports"));
  std::filesystem::create_symlink(slave, dial.Dir().File("ports/COM7"));
  testing_support::TestDir runtime;
  ::chmod(runtime.path().c_str(), 0700);
  const std::vector<std::string> env{"QT_QPA_PLATFORM=offscreen", "XDG_RUNTIME_DIR=" + runtime.path()};
  StartedFromTerminal program(dial, slave, handlesToo, env);
  ASSERT_GT(program.Pid(), 0);

  // The window is up and has the port it was given, without a link.
  std::string got;
  ASSERT_TRUE(e2e::Eventually([&] {
    got = e2e::Output({dial.Dir().File("ddsdial"), "--get"}, env);
    return got.find("port=COM7") != std::string::npos;
  })) << got;
  EXPECT_NE(got.find("link=down"), std::string::npos) << got;
  // Start-up's connect and two ticks of the timer.
  std::this_thread::sleep_for(6500ms);
  EXPECT_TRUE(program.Running());

  const std::string arrived = testing_support::Drain(master);
  // What the program itself writes on its standard error reaches the
  // terminal it was given as such; no frequency ever does.
  EXPECT_EQ(arrived.find("3000000"), std::string::npos) << arrived;
  if (!handlesToo) {
    EXPECT_EQ(arrived, "");
  }
  termios after{};
  ASSERT_EQ(::tcgetattr(master, &after), 0);
  EXPECT_EQ(::cfgetospeed(&after), ::cfgetospeed(&before));
  EXPECT_EQ(after.c_lflag, before.c_lflag);
  EXPECT_EQ(after.c_cflag, before.c_cflag);
  ::close(master);
}

INSTANTIATE_TEST_SUITE_P(e2e, OwnTerminal, testing::Bool(), [](const testing::TestParamInfo<bool>& i) {
  return i.param ? "OnAllItsStandardHandles" : "AsItsControllingTerminalAlone";
});

}  // namespace
