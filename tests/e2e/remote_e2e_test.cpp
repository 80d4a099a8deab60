// `ddsdial --set` and `ddsdial --get` as a script runs them: the real
// executable twice, once as the window (with ddssim as the generator) and
// once as the script's call, meeting on the window's socket. Each case has
// its own program folder and XDG_RUNTIME_DIR.
#include <grp.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "app/remote_command.h"
#include "tests/app/raw_connection.h"
#include "tests/e2e/harness.h"

namespace {

using namespace std::chrono_literals;
using e2e::Dial;
using e2e::Eventually;
using e2e::Message;
using e2e::NextMessage;
using e2e::OneLine;
using e2e::Ran;
using e2e::RunToEnd;
using e2e::Sim;

constexpr uid_t kNobody = 65534;
const char* const kSetpriv = "/usr/bin/setpriv";

// What runs a program as the user nobody.
std::vector<std::string> AsNobody() {
  return {kSetpriv, "--reuid=" + std::to_string(kNobody), "--regid=" + std::to_string(kNobody), "--clear-groups"};
}

// Waits until the window has closed fd's connection; what it sent first.
std::optional<std::string> UntilClosed(int fd) {
  std::string got;
  const bool closed = Eventually([&] {
    char buf[256];
    for (;;) {
      const ssize_t n = ::recv(fd, buf, sizeof buf, MSG_DONTWAIT);
      if (n > 0) {
        got.append(buf, static_cast<size_t>(n));
        continue;
      }
      return n == 0 || errno == ECONNRESET;
    }
  });
  if (!closed) return std::nullopt;
  return got;
}

class Script : public testing::Test {
 protected:
  std::string RuntimeDir() const { return runtime_.Path(); }
  std::vector<std::string> Env() const { return {runtime_.EnvEntry()}; }

  // The window's socket, once it has one.
  std::string Socket() const {
    std::error_code ec;
    for (auto& e : std::filesystem::directory_iterator(RuntimeDir() + "/ddsdial", ec)) {
      if (e.path().extension() == ".sock") return e.path().string();
    }
    return {};
  }

  // ddsdial with these arguments, as a script in the program folder runs it.
  Ran Ddsdial(std::vector<std::string> args, std::vector<std::string> launcher = {}) {
    launcher.push_back(dial_.Dir().File("ddsdial"));
    launcher.insert(launcher.end(), args.begin(), args.end());
    return RunToEnd(launcher, Env());
  }

  // The window connected to the generator and sending.
  Sim& StartWithGenerator() {
    sim_ = std::make_unique<Sim>(dial_.Dir().path(), std::vector<std::string>{});
    EXPECT_TRUE(sim_->WaitFor("plugged"));
    dial_.Start(Env());
    EXPECT_TRUE(sim_->WaitFor("rx ")) << sim_->Transcript();
    // Start-up opens the channel before the first tick.
    EXPECT_FALSE(Socket().empty());
    return *sim_;
  }

  e2e::RuntimeFolder runtime_;
  Dial dial_;
  std::unique_ptr<Sim> sim_;
};

TEST_F(Script, SetReachesTheGeneratorAtTheNextTickAndIsSaved) {
  Sim& sim = StartWithGenerator();
  EXPECT_EQ(sim.Messages().front(), Message("3000000"));
  const Ran set = Ddsdial({"--set", "7050000"});
  EXPECT_EQ(set.exitCode, 0) << set.err;
  EXPECT_EQ(set.out, "");
  EXPECT_EQ(set.err, "");
  EXPECT_EQ(NextMessage(sim), Message("7050000"));
  EXPECT_NE(dial_.Dir().Read("settings.ini").find("\r\nF= 7. 5 .   \r\n"), std::string::npos);

  const Ran get = Ddsdial({"--get"});
  EXPECT_EQ(get.exitCode, 0) << get.err;
  EXPECT_EQ(get.out, "frequency=7050000\nport=COM7\nlink=up\n");
  EXPECT_EQ(get.err, "");

  // The edges of the field.
  for (const std::string hertz : {"0", "99999999"}) {
    EXPECT_EQ(Ddsdial({"--set", hertz}).exitCode, 0);
    EXPECT_EQ(NextMessage(sim), Message(hertz));
  }
  EXPECT_TRUE(dial_.Running());
}

TEST_F(Script, RefusedValuesChangeNothing) {
  Sim& sim = StartWithGenerator();
  const std::string settings = dial_.Dir().Read("settings.ini");
  for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
           {"--set"},
           {"--set", ""},
           {"--set", "-1"},
           {"--set", "+1"},
           {"--set", " 1"},
           {"--set", "1 "},
           {"--set", "123456789"},
           {"--set", std::string(1024, '1')},
           {"--set", "12a"},
           {"--set", "0x10"},
           {"--set", "7,050,000"},
           {"--set", "1", "2"},
           {"--get", "now"},
       }) {
    const Ran r = Ddsdial(args);
    const std::string name = args.size() > 1 ? args[1].substr(0, 12) : args[0];
    EXPECT_EQ(r.exitCode, 2) << name;
    EXPECT_EQ(r.out, "") << name;
    EXPECT_TRUE(OneLine(r.err)) << name << ": " << r.err;
  }
  EXPECT_EQ(NextMessage(sim), Message("3000000"));
  EXPECT_EQ(dial_.Dir().Read("settings.ini"), settings);
  EXPECT_EQ(Ddsdial({"--get"}).out, "frequency=3000000\nport=COM7\nlink=up\n");
}

TEST_F(Script, WithoutARunningWindowBothSayItAndStartNone) {
  for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{{"--set", "7050000"}, {"--get"}}) {
    const Ran r = Ddsdial(args);
    EXPECT_EQ(r.exitCode, 1) << args[0];
    EXPECT_EQ(r.out, "") << args[0];
    EXPECT_TRUE(OneLine(r.err)) << r.err;
    EXPECT_NE(r.err.find("no ddsdial window is running from " + dial_.Dir().path()), std::string::npos) << r.err;
  }
  // A window would have written its settings.ini.
  EXPECT_FALSE(std::filesystem::exists(dial_.Dir().File("settings.ini")));
}

TEST_F(Script, SilentAndFloodingClientsDoNotDelayTheNextTick) {
  Sim& sim = StartWithGenerator();
  // One connects and says nothing, and stays connected to the end; another
  // pours a megabyte at the window.
  const int silent = testing_support::ConnectTo(Socket());
  ASSERT_GE(silent, 0);
  const int flood = testing_support::ConnectTo(Socket());
  ASSERT_GE(flood, 0);
  std::atomic<bool> floodDone{false};
  std::thread flooder([&] {
    const std::string megabyte(1 << 20, '7');
    for (size_t sent = 0; sent < megabyte.size();) {
      const ssize_t n = ::send(flood, megabyte.data() + sent, megabyte.size() - sent, MSG_NOSIGNAL);
      if (n <= 0) break;
      sent += static_cast<size_t>(n);
    }
    floodDone = true;
  });
  const Ran set = Ddsdial({"--set", "7050000"});
  EXPECT_EQ(set.exitCode, 0) << set.err;
  EXPECT_EQ(NextMessage(sim), Message("7050000"));
  EXPECT_EQ(NextMessage(sim), Message("7050000"));
  // Neither got an answer; the window closed both.
  EXPECT_EQ(UntilClosed(flood), std::string());
  EXPECT_TRUE(Eventually([&] { return floodDone.load(); }));
  flooder.join();
  EXPECT_EQ(UntilClosed(silent), std::string());
  ::close(silent);
  ::close(flood);
  EXPECT_TRUE(dial_.Running());
}

TEST_F(Script, SocketOfAKilledWindowIsTakenOverByTheNextStart) {
  dial_.Start(Env());
  ASSERT_TRUE(Eventually([&] { return !Socket().empty() && Ddsdial({"--get"}).exitCode == 0; }));
  const std::string socket = Socket();
  ::kill(dial_.Pid(), SIGKILL);
  dial_.Stop();
  ASSERT_TRUE(std::filesystem::exists(socket));
  const Ran dead = Ddsdial({"--get"});
  EXPECT_EQ(dead.exitCode, 1);
  EXPECT_NE(dead.err.find("no ddsdial window is running"), std::string::npos) << dead.err;

  dial_.Start(Env());
  EXPECT_TRUE(Eventually([&] { return Ddsdial({"--set", "1234"}).exitCode == 0; }));
  EXPECT_EQ(Ddsdial({"--get"}).out, "frequency=1234\nport=COM7\nlink=down\n");
}

TEST_F(Script, SecondStartInTheFolderEndsAndTheFirstKeepsTheChannel) {
  dial_.Start(Env());
  ASSERT_TRUE(Eventually([&] { return Ddsdial({"--get"}).exitCode == 0; }));
  const Ran second = RunToEnd({dial_.Dir().File("ddsdial")}, {Env()[0], "QT_QPA_PLATFORM=offscreen"}, 20s);
  EXPECT_TRUE(second.ended) << "a second window";
  EXPECT_EQ(second.exitCode, 0) << second.err;
  EXPECT_EQ(second.err, "");
  EXPECT_EQ(Ddsdial({"--set", "1234"}).exitCode, 0);
  EXPECT_EQ(Ddsdial({"--get"}).out, "frequency=1234\nport=COM7\nlink=down\n");
  EXPECT_TRUE(dial_.Running());
}

// The F= value settings.ini (or the file it leads to) holds.
std::string StoredF(const std::string& settings) { return testing_support::SettingsValue(settings, "F").value_or(""); }

// settings.ini as a link into a dotfiles-like folder (ln -s real/settings.ini
// settings.ini): --set saves where it leads, and the link stays one.
TEST_F(Script, SetThroughALinkedSettingsFileWritesWhereItLeads) {
  std::filesystem::create_directory(dial_.Dir().File("real"));
  dial_.Dir().Write("real/settings.ini", "COM=COM7\r\nF=3000000\r\n");
  std::filesystem::create_symlink("real/settings.ini", dial_.Dir().File("settings.ini"));
  Sim& sim = StartWithGenerator();
  const Ran set = Ddsdial({"--set", "7050000"});
  EXPECT_EQ(set.exitCode, 0) << set.err;
  EXPECT_EQ(NextMessage(sim), Message("7050000"));
  EXPECT_TRUE(std::filesystem::is_symlink(dial_.Dir().File("settings.ini")));
  EXPECT_EQ(std::filesystem::read_symlink(dial_.Dir().File("settings.ini")), "real/settings.ini");
  EXPECT_EQ(StoredF(dial_.Dir().Read("real/settings.ini")), " 7. 5 .   ");
}

// A 0555 folder holding the user's own writable settings.ini: --set saves
// it, in place, and exits 0. Root passes any mode, so root's test is nobody's
// window in nobody's folder.
TEST_F(Script, SetInAFolderTheUserCannotWriteSavesTheFileInPlace) {
  dial_.Dir().Write("settings.ini", "COM=COM7\r\nF=3000000\r\n");
  std::vector<std::string> launcher;
  if (::geteuid() == 0) {
    if (::access(kSetpriv, X_OK) != 0) GTEST_SKIP() << "no setpriv (util-linux)";
    launcher = AsNobody();
    for (const std::string& path : {dial_.Dir().path(), dial_.Dir().File("settings.ini"), runtime_.Path()}) {
      ASSERT_EQ(::chown(path.c_str(), kNobody, kNobody), 0) << path;
    }
  }
  struct stat before {};
  ASSERT_EQ(::stat(dial_.Dir().File("settings.ini").c_str(), &before), 0);
  ASSERT_EQ(::chmod(dial_.Dir().path().c_str(), 0555), 0);
  dial_.Start({Env()[0], "HOME=" + dial_.Dir().path()}, launcher);
  const bool answered = Eventually([&] { return Ddsdial({"--get"}, launcher).exitCode == 0; });
  const Ran set = Ddsdial({"--set", "7050000"}, launcher);
  ::chmod(dial_.Dir().path().c_str(), 0755);
  ASSERT_TRUE(answered) << dial_.Dir().Read("log");
  EXPECT_EQ(set.exitCode, 0) << set.err;
  EXPECT_EQ(set.err, "");
  EXPECT_EQ(StoredF(dial_.Dir().Read("settings.ini")), " 7. 5 .   ");
  struct stat st {};
  ASSERT_EQ(::stat(dial_.Dir().File("settings.ini").c_str(), &st), 0);
  EXPECT_EQ(st.st_ino, before.st_ino) << "not rewritten in place";
  EXPECT_EQ(Ddsdial({"--get"}, launcher).out, "frequency=7050000\nport=COM7\nlink=down\n");
}

TEST_F(Script, ASetTakenButNotSavedHasItsOwnStatusAndReachesTheGenerator) {
  Sim& sim = StartWithGenerator();
  ASSERT_TRUE(testing_support::SetReadOnly(dial_.Dir().File("settings.ini"), true));
  const std::string settings = dial_.Dir().Read("settings.ini");
  const Ran set = Ddsdial({"--set", "7050000"});
  EXPECT_EQ(set.exitCode, 3) << set.err;
  EXPECT_EQ(set.out, "");
  EXPECT_TRUE(OneLine(set.err)) << set.err;
  EXPECT_NE(set.err.find("took it and sends it, but could not save it: "), std::string::npos) << set.err;
  EXPECT_EQ(NextMessage(sim), Message("7050000"));
  EXPECT_EQ(Ddsdial({"--get"}).out, "frequency=7050000\nport=COM7\nlink=up\n");
  EXPECT_EQ(dial_.Dir().Read("settings.ini"), settings);
  EXPECT_TRUE(dial_.Running());
}

// Calls of one script or of several at once, as a loop with & or xargs -P
// makes them: each waits for its turn within its own time-out.
TEST_F(Script, ManyCallsAtOnceAllGetTheirAnswer) {
  StartWithGenerator();
  constexpr int kCalls = 30;
  std::vector<Ran> ran(kCalls);
  std::vector<std::thread> calls;
  for (int i = 0; i < kCalls; ++i) {
    calls.emplace_back([&, i] { ran[static_cast<size_t>(i)] = Ddsdial({"--get"}); });
  }
  for (auto& c : calls) c.join();
  for (const Ran& r : ran) {
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, "frequency=3000000\nport=COM7\nlink=up\n");
  }
}

TEST_F(Script, SlowClientsOfTheSameUserDelayCallsButDoNotFailThem) {
  Sim& sim = StartWithGenerator();
  // Four that connect, dribble a byte now and then, never end their line,
  // and come back each time the window lets them go.
  std::atomic<bool> stop{false};
  std::vector<std::thread> slow;
  for (int i = 0; i < app::kRemoteClientsMax; ++i) {
    slow.emplace_back([&] {
      while (!stop) {
        const int fd = testing_support::ConnectTo(Socket());
        if (fd < 0) continue;
        for (int n = 0; !stop && n < 50; ++n) {
          if (::send(fd, "s", 1, MSG_NOSIGNAL) != 1) break;
          std::this_thread::sleep_for(100ms);
        }
        ::close(fd);
      }
    });
  }
  std::this_thread::sleep_for(200ms);
  int failed = 0;
  std::string lastError;
  for (int i = 0; i < 4; ++i) {
    const Ran r = Ddsdial({"--set", std::to_string(1000000 + i)});
    if (r.exitCode != 0) {
      ++failed;
      lastError = r.err;
    }
  }
  stop = true;
  for (auto& t : slow) t.join();
  EXPECT_EQ(failed, 0) << lastError;
  EXPECT_EQ(NextMessage(sim), Message("1000003"));
}

// The path of the socket the process listens on, as the kernel lists it.
std::string ListeningPath(const Dial& dial) {
  std::vector<std::string> inodes;
  for (const auto& t : dial.FdTargets()) {
    if (t.rfind("socket:[", 0) == 0) inodes.push_back(t.substr(8, t.size() - 9));
  }
  std::ifstream table("/proc/net/unix");
  std::string line;
  std::getline(table, line);
  while (std::getline(table, line)) {
    std::istringstream fields(line);
    std::string num, refs, protocol, flags, type, state, inode, path;
    fields >> num >> refs >> protocol >> flags >> type >> state >> inode >> path;
    if (flags == "00010000" && !path.empty() && std::find(inodes.begin(), inodes.end(), inode) != inodes.end()) {
      return path;
    }
  }
  return {};
}

TEST_F(Script, WithoutXdgRuntimeDirWindowAndScriptMeetInAFolderOfTheUsers) {
  const std::vector<std::string> unset{"XDG_RUNTIME_DIR="};
  dial_.Start(unset);
  const std::string self = dial_.Dir().File("ddsdial");
  EXPECT_TRUE(Eventually([&] { return RunToEnd({self, "--set", "4321"}, unset).exitCode == 0; }));
  EXPECT_EQ(RunToEnd({self, "--get"}, unset).out, "frequency=4321\nport=COM7\nlink=down\n");
  const std::filesystem::path socket = ListeningPath(dial_);
  ASSERT_FALSE(socket.empty());
  struct stat folder {};
  ASSERT_EQ(::lstat(socket.parent_path().c_str(), &folder), 0);
  EXPECT_EQ(folder.st_uid, ::geteuid());
  EXPECT_EQ(folder.st_mode, S_IFDIR | 0700) << socket;
  // Stopped with SIGTERM the window takes its files away with it.
  dial_.Stop();
  std::filesystem::path lock = socket;
  EXPECT_FALSE(std::filesystem::exists(socket));
  EXPECT_FALSE(std::filesystem::exists(lock.replace_extension(".lock")));
}

// Another user: the script side as nobody against the window of root, and
// the window as nobody against root's connection (root passes any file
// mode, so there the window's own check is all that stands).
class OtherUser : public Script {
 protected:
  void SetUp() override {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to act as another user";
    if (::access(kSetpriv, X_OK) != 0) GTEST_SKIP() << "no setpriv (util-linux)";
  }
};

// Connects to path as nobody, in a child process; the errno of the
// connect, 0 when it succeeded.
int ConnectErrorAsNobody(const std::string& path) {
  const pid_t pid = ::fork();
  if (pid == 0) {
    if (::setgroups(0, nullptr) != 0 || ::setgid(kNobody) != 0 || ::setuid(kNobody) != 0) ::_exit(255);
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::memcpy(addr.sun_path, path.c_str(), std::min(path.size(), sizeof addr.sun_path - 1));
    ::_exit(::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 ? 0 : errno);
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 255;
}

TEST_F(OtherUser, CannotReachTheWindow) {
  // Everyone may pass the runtime folder, so what keeps nobody out is the
  // channel's own folder and socket.
  ::chmod(RuntimeDir().c_str(), 0755);
  dial_.Start(Env());
  ASSERT_TRUE(Eventually([&] { return Ddsdial({"--get"}).exitCode == 0; }));
  const std::string settings = dial_.Dir().Read("settings.ini");

  const Ran set = Ddsdial({"--set", "1234"}, AsNobody());
  EXPECT_EQ(set.exitCode, 1);
  EXPECT_TRUE(OneLine(set.err)) << set.err;
  EXPECT_EQ(ConnectErrorAsNobody(Socket()), EACCES);
  EXPECT_EQ(dial_.Dir().Read("settings.ini"), settings);
  EXPECT_EQ(Ddsdial({"--get"}).out, "frequency=3000000\nport=COM7\nlink=down\n");
}

// One run as root (sudo, for the dialout group) in the user's folder: --set
// leaves settings.ini the user's, with its group and mode, and the user's
// own window saves it afterwards.
TEST_F(OtherUser, ARunAsRootLeavesTheUsersSettingsTheUsers) {
  dial_.Dir().Write("settings.ini", "COM=COM7\r\nF=3000000\r\n");
  for (const std::string& path : {dial_.Dir().path(), dial_.Dir().File("settings.ini")}) {
    ASSERT_EQ(::chown(path.c_str(), kNobody, kNobody), 0);
  }
  ASSERT_EQ(::chmod(dial_.Dir().File("settings.ini").c_str(), 0640), 0);
  dial_.Start(Env());
  ASSERT_TRUE(Eventually([&] { return Ddsdial({"--get"}).exitCode == 0; }));
  EXPECT_EQ(Ddsdial({"--set", "7050000"}).exitCode, 0);
  dial_.Stop();
  struct stat st {};
  ASSERT_EQ(::stat(dial_.Dir().File("settings.ini").c_str(), &st), 0);
  EXPECT_EQ(st.st_uid, kNobody);
  EXPECT_EQ(st.st_gid, kNobody);
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  EXPECT_EQ(StoredF(dial_.Dir().Read("settings.ini")), " 7. 5 .   ");

  // Now the user's window, in a runtime folder of his.
  testing_support::TestDir runtime;
  ASSERT_EQ(::chmod(runtime.path().c_str(), 0700), 0);
  ASSERT_EQ(::chown(runtime.path().c_str(), kNobody, kNobody), 0);
  const std::vector<std::string> env{"XDG_RUNTIME_DIR=" + runtime.path(), "HOME=" + dial_.Dir().path()};
  dial_.Start(env, AsNobody());
  std::vector<std::string> set = AsNobody();
  set.insert(set.end(), {dial_.Dir().File("ddsdial"), "--set", "5000000"});
  Ran own;
  EXPECT_TRUE(Eventually([&] { return (own = RunToEnd(set, env)).exitCode == 0; })) << own.err;
  EXPECT_EQ(StoredF(dial_.Dir().Read("settings.ini")), " 5.   .   ");
}

TEST_F(OtherUser, WindowDropsAConnectionOfAnotherUser) {
  // The window runs as nobody, in a folder of nobody's.
  for (auto& e : std::filesystem::recursive_directory_iterator(dial_.Dir().path())) {
    ASSERT_EQ(::chown(e.path().c_str(), kNobody, kNobody), 0);
  }
  ASSERT_EQ(::chown(dial_.Dir().path().c_str(), kNobody, kNobody), 0);
  ASSERT_EQ(::chown(RuntimeDir().c_str(), kNobody, kNobody), 0);
  dial_.Start({Env()[0], "HOME=" + dial_.Dir().path()}, AsNobody());
  ASSERT_TRUE(Eventually([&] { return Ddsdial({"--get"}, AsNobody()).exitCode == 0; })) << dial_.Dir().Read("log");
  const std::string settings = dial_.Dir().Read("settings.ini");

  // Root gets through the modes; the window closes the connection unread.
  const int fd = testing_support::ConnectTo(Socket());
  ASSERT_GE(fd, 0);
  const std::string request = "set 1234\n";
  [[maybe_unused]] ssize_t n = ::send(fd, request.data(), request.size(), MSG_NOSIGNAL);
  EXPECT_EQ(UntilClosed(fd), std::string());
  ::close(fd);
  // Root's own client will not talk to another user's window either.
  const Ran root = Ddsdial({"--set", "1234"});
  EXPECT_EQ(root.exitCode, 1);
  EXPECT_NE(root.err.find("another user"), std::string::npos) << root.err;

  EXPECT_EQ(dial_.Dir().Read("settings.ini"), settings);
  const Ran own = Ddsdial({"--get"}, AsNobody());
  EXPECT_EQ(own.exitCode, 0) << own.err;
  EXPECT_EQ(own.out, "frequency=3000000\nport=COM7\nlink=down\n");
}

}  // namespace
