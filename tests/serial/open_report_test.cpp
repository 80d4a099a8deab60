// The line a present port that cannot be opened writes on standard error:
// what it says for each cause, and that it comes once per new state.
#include "serial/linux/open_report.h"

#include <grp.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include "tests/drain.h"
#include "tests/serial/pty_fixture.h"

namespace {

using comm::HANDLE;
using comm::INVALID_HANDLE_VALUE;
using comm::OpenRefusalFacts;
using comm::OpenRefusalLine;

struct LineCase {
  const char* name;
  int err;
  OpenRefusalFacts facts;
  std::vector<std::string> says;
  std::vector<std::string> saysNot;
};

TEST(OpenReport, TheLineNamesTheDeviceTheCauseAndTheUsualRemedy) {
  const LineCase cases[] = {
      {"not in dialout",
       EACCES,
       {"dialout", false, false, {}, {}},
       {"permission denied", "sudo usermod -aG dialout $USER"},
       {"log out"}},
      {"added since login",
       EACCES,
       {"dialout", false, true, {}, {}},
       {"group dialout", "log out and in again"},
       {"usermod"}},
      {"a root-only node", EPERM, {"root", false, false, {}, {}}, {"permission denied", "udev rule"}, {"usermod"}},
      {"ModemManager holds it",
       EWOULDBLOCK,
       {"", false, false, {"ModemManager (pid 812)"}, {"ModemManager"}},
       {"in use by ModemManager (pid 812)", "ID_MM_DEVICE_IGNORE", "systemctl stop ModemManager"},
       {"brltty", "Close"}},
      {"somebody, brltty running",
       EBUSY,
       {"", false, false, {}, {"brltty"}},
       {"in use by another program", "apt remove brltty"},
       {"ModemManager"}},
      {"a terminal program",
       EWOULDBLOCK,
       {"", false, false, {"minicom (pid 9)"}, {"ModemManager"}},
       {"in use by minicom (pid 9)", "Close the other program"},
       {"ModemManager probes"}},
  };
  for (const LineCase& c : cases) {
    const std::string line = OpenRefusalLine("COM5", "/dev/ttyUSB0", c.err, c.facts);
    EXPECT_EQ(line.rfind("ddsdial: cannot open COM5 (/dev/ttyUSB0): ", 0), 0u) << c.name << ": " << line;
    EXPECT_EQ(line.find('\n'), std::string::npos) << c.name;
    for (const auto& s : c.says) EXPECT_NE(line.find(s), std::string::npos) << c.name << ": " << line;
    for (const auto& s : c.saysNot) EXPECT_EQ(line.find(s), std::string::npos) << c.name << ": " << line;
  }
  // A device that is simply not there is the window's business alone.
  EXPECT_EQ(OpenRefusalLine("COM5", "/dev/ttyUSB0", ENOENT, {}), "");
}

class OpenReportLines : public testing::Test {
 protected:
  OpenReportLines() {
    comm::SetOpenReportSink([this](const std::string& l) { lines.push_back(l); });
  }
  ~OpenReportLines() override { comm::SetOpenReportSink(nullptr); }
  std::vector<std::string> lines;
};

TEST_F(OpenReportLines, OncePerNewStateNeverAtEveryTry) {
  ptytest::PtyPort a, b;
  const std::string& devA = a.SlavePath();
  const std::string& devB = b.SlavePath();
  struct Step {
    const std::string& device;
    int err;
    size_t linesAfter;
  };
  const Step steps[] = {
      {devA, EWOULDBLOCK, 1}, {devA, EWOULDBLOCK, 1}, {devA, EBUSY, 1},  // held, however it shows
      {devA, EACCES, 2},      {devA, EACCES, 2},                         // another reason
      {devB, EACCES, 3},                                                 // another device
      {devA, EACCES, 4},                                                 // and back
      {devA, 0, 4},           {devA, EACCES, 5},                         // opened in between
      {devA, ENOENT, 5},      {devA, EACCES, 5},                         // gone is no refusal
  };
  for (const Step& s : steps) {
    comm::ReportOpen("COM7", s.device, s.err);
    EXPECT_EQ(lines.size(), s.linesAfter) << s.device << " errno " << s.err;
  }
}

TEST_F(OpenReportLines, APortHeldByAnotherProgramIsReportedByTheRealOpen) {
  ptytest::PtyPort port;
  // Another program: a child that takes the lock the comm layer asks for.
  int ready[2];
  ASSERT_EQ(::pipe(ready), 0);
  const pid_t holder = ::fork();
  if (holder == 0) {
    const int fd = ::open(port.SlavePath().c_str(), O_RDWR | O_NOCTTY);
    const bool locked = fd >= 0 && ::flock(fd, LOCK_EX | LOCK_NB) == 0;
    (void)!::write(ready[1], locked ? "y" : "n", 1);
    ::pause();
    ::_exit(0);
  }
  char c = 0;
  ASSERT_EQ(::read(ready[0], &c, 1), 1);
  ASSERT_EQ(c, 'y');
  for (int attempt = 0; attempt < 3; ++attempt) {
    EXPECT_EQ(port.Api().CreateFileA("\\\\.\\COM7", 0, 0, 0, 0), INVALID_HANDLE_VALUE);
  }
  ::kill(holder, SIGKILL);
  ::waitpid(holder, nullptr, 0);
  ::close(ready[0]);
  ::close(ready[1]);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_NE(lines[0].find("COM7 (" + port.Dir() + "/ports/COM7 -> " + port.SlavePath() + ")"), std::string::npos)
      << lines[0];
  EXPECT_NE(lines[0].find("in use by"), std::string::npos) << lines[0];
  EXPECT_NE(lines[0].find("(pid " + std::to_string(holder) + ")"), std::string::npos) << lines[0];

  // Free again: the open works, and says nothing.
  HANDLE h = port.Api().CreateFileA("\\\\.\\COM7", 0, 0, 0, 0);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  port.Api().CloseHandle(h);
  EXPECT_EQ(lines.size(), 1u);
}

TEST_F(OpenReportLines, APortWithoutPermissionNamesTheDevicesGroup) {
  ptytest::PtyPort port;
  // Another user's device, as /dev/ttyUSB0 is root's and dialout's. As root
  // the child gives up root for nobody first, since root may open anything.
  const bool root = ::geteuid() == 0;
  const group* dialout = ::getgrnam("dialout");
  if (root && !dialout) GTEST_SKIP() << "no group dialout";
  ASSERT_EQ(::chmod(port.Dir().c_str(), 0755), 0);
  if (root) {
    ASSERT_EQ(::chown(port.SlavePath().c_str(), 0, dialout->gr_gid), 0);
    ASSERT_EQ(::chmod(port.SlavePath().c_str(), 0660), 0);
  } else {
    ASSERT_EQ(::chmod(port.SlavePath().c_str(), 0), 0);
  }
  int out[2];
  ASSERT_EQ(::pipe(out), 0);
  const pid_t child = ::fork();
  if (child == 0) {
    const gid_t nobody = 65534;
    if (root && (::setgroups(0, nullptr) != 0 || ::setresgid(nobody, nobody, nobody) != 0 ||
                 ::setresuid(nobody, nobody, nobody) != 0)) {
      ::_exit(2);
    }
    const bool refused = port.Api().CreateFileA("\\\\.\\COM7", 0, 0, 0, 0) == INVALID_HANDLE_VALUE;
    const std::string line = refused && !lines.empty() ? lines[0] : "opened";
    (void)!::write(out[1], line.data(), line.size());
    ::_exit(0);
  }
  ::close(out[1]);
  const std::string line = testing_support::Drain(out[0]);
  ::close(out[0]);
  int status = 0;
  ::waitpid(child, &status, 0);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  EXPECT_NE(line.find("cannot open COM7 ("), std::string::npos) << line;
  EXPECT_NE(line.find("permission denied."), std::string::npos) << line;
  if (root) {
    EXPECT_NE(line.find("sudo usermod -aG dialout $USER"), std::string::npos) << line;
  }
}

}  // namespace
