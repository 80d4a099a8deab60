// The window's end of the Linux channel: a real MainWindow serving its
// socket from Qt's loop, reached by the real client exchange (on a thread of
// its own, as a script's process would) and by raw sockets that misbehave.
// Each test has its own program folder and XDG_RUNTIME_DIR.
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <QApplication>
#include <QMessageBox>
#include <QTest>
#include <QTimer>
#include <atomic>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <functional>
#include <thread>

#include "app/remote_command.h"
#include "tests/app/hostile_requests.h"
#include "tests/app/raw_connection.h"
#include "tests/app/test_dir.h"
#include "ui/qt/main_window.h"
#include "ui/qt/remote_server.h"
#include "ui/qt/remote_socket.h"

namespace {

using namespace std::chrono_literals;
using app::TRemoteReply;

// Serves the window's loop until cond holds; false after the deadline.
bool ServeUntil(const std::function<bool()>& cond, std::chrono::milliseconds deadline = 12s) {
  const auto end = std::chrono::steady_clock::now() + deadline;
  while (std::chrono::steady_clock::now() < end) {
    if (cond()) return true;
    QTest::qWait(10);
  }
  return cond();
}

// What has come back on a raw connection so far; closed: the window has
// closed its end.
struct Received {
  std::string bytes;
  bool closed = false;
};
void Collect(int fd, Received& r) {
  char buf[256];
  for (;;) {
    const ssize_t n = ::recv(fd, buf, sizeof buf, MSG_DONTWAIT);
    if (n > 0) {
      r.bytes.append(buf, static_cast<size_t>(n));
      continue;
    }
    if (n == 0 || errno == ECONNRESET) r.closed = true;
    return;
  }
}

mode_t Mode(const std::string& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0 ? st.st_mode : 0;
}

class Remote : public testing::Test {
 protected:
  Remote() {
    ::chmod(runtime_.path().c_str(), 0700);
    const char* old = std::getenv("XDG_RUNTIME_DIR");
    if (old) oldRuntime_ = old;
    ::setenv("XDG_RUNTIME_DIR", RuntimeDir().c_str(), 1);
  }
  ~Remote() override {
    window_.reset();
    if (oldRuntime_) {
      ::setenv("XDG_RUNTIME_DIR", oldRuntime_->c_str(), 1);
    } else {
      ::unsetenv("XDG_RUNTIME_DIR");
    }
  }

  std::string RuntimeDir() const { return runtime_.path().substr(0, runtime_.path().size() - 1); }
  std::string ChannelFolder() const { return RuntimeDir() + "/ddsdial"; }
  qtui::TChannelPaths Paths() const { return *qtui::ChannelPathsFor(ChannelFolder(), dir_.path()); }

  qtui::MainWindow& Open(app::ErrorBoxMode boxes = app::ErrorBoxMode::recorded) {
    window_ = std::make_unique<qtui::MainWindow>(dir_.path(), boxes);
    window_->Timer()->stop();
    QApplication::processEvents();
    return *window_;
  }

  // One exchange by the client's own code, on a thread, while the window's
  // loop goes on here.
  TRemoteReply Ask(const std::string& request) {
    std::atomic<bool> done{false};
    TRemoteReply reply;
    std::thread client([&] {
      reply = qtui::Exchange(dir_.path(), request);
      done = true;
    });
    ServeUntil([&] { return done.load(); }, 30s);
    client.join();
    return reply;
  }

  testing_support::TestDir dir_;
  testing_support::TestDir runtime_;
  std::optional<std::string> oldRuntime_;
  std::unique_ptr<qtui::MainWindow> window_;
};

TEST_F(Remote, ChannelIsTheUsersAloneAndGoesWithTheWindow) {
  Open();
  EXPECT_EQ(Mode(ChannelFolder()), S_IFDIR | 0700);
  EXPECT_EQ(Mode(Paths().socket), S_IFSOCK | 0600);
  EXPECT_EQ(Mode(Paths().lock), S_IFREG | 0600);
  const TRemoteReply get = Ask("get\n");
  EXPECT_EQ(get.kind, TRemoteReply::Answered) << get.text;
  EXPECT_EQ(get.text, "ok frequency=3000000 link=down port=COM7");
  const TRemoteReply set = Ask("set 7050000\n");
  EXPECT_EQ(set.text, "ok");
  EXPECT_EQ(window_->Form().ed.ShownText(), "07.050.000");
  EXPECT_EQ(window_->Form().Frequency(), 7050000u);
  EXPECT_NE(dir_.Read("settings.ini").find("\r\nF= 7. 5 .   \r\n"), std::string::npos);

  window_.reset();
  EXPECT_FALSE(std::filesystem::exists(Paths().socket));
  EXPECT_FALSE(std::filesystem::exists(Paths().lock));
  EXPECT_EQ(Ask("get\n").kind, TRemoteReply::NoWindow);
}

TEST_F(Remote, HostileRequestsAreRefusedOrDroppedAndChangeNothing) {
  Open();
  const std::string before = dir_.Read("settings.ini");
  std::vector<testing_support::THostileRequest> requests = testing_support::HostileRequests();
  requests.push_back({"get", ""});  // closed before its LF
  for (const testing_support::THostileRequest& c : requests) {
    const int fd = testing_support::ConnectTo(Paths().socket);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::send(fd, c.bytes.data(), c.bytes.size(), MSG_NOSIGNAL), static_cast<ssize_t>(c.bytes.size()));
    if (c.answer.empty()) ::shutdown(fd, SHUT_WR);
    Received r;
    EXPECT_TRUE(ServeUntil([&] {
      Collect(fd, r);
      return r.closed;
    })) << c.bytes.substr(0, 20);
    EXPECT_EQ(r.bytes, c.answer) << c.bytes.substr(0, 20);
    ::close(fd);
  }
  EXPECT_EQ(dir_.Read("settings.ini"), before);
  EXPECT_EQ(window_->Form().Frequency(), 3000000u);
  EXPECT_TRUE(window_->ErrorBoxes().isEmpty());
}

TEST_F(Remote, SilentAndFloodingClientsDoNotHoldUpTheWindow) {
  Open();
  const int silent = testing_support::ConnectTo(Paths().socket);
  ASSERT_GE(silent, 0);
  // A megabyte at the window: it reads a line's worth and closes.
  std::atomic<bool> floodDone{false};
  size_t flooded = 0;
  int floodError = 0;
  const int flood = testing_support::ConnectTo(Paths().socket);
  ASSERT_GE(flood, 0);
  std::thread flooder([&] {
    const std::string megabyte(1 << 20, '7');
    while (flooded < megabyte.size()) {
      const ssize_t n = ::send(flood, megabyte.data() + flooded, megabyte.size() - flooded, MSG_NOSIGNAL);
      if (n <= 0) {
        floodError = errno;
        break;
      }
      flooded += static_cast<size_t>(n);
    }
    floodDone = true;
  });
  // Both still connected, the window answers another client and its timer
  // runs as ever.
  EXPECT_EQ(Ask("get\n").text, "ok frequency=3000000 link=down port=COM7");
  int ticks = 0;
  window_->Timer()->setInterval(50);
  QObject::connect(window_->Timer(), &QTimer::timeout, [&] { ++ticks; });
  window_->Timer()->start();
  EXPECT_TRUE(ServeUntil([&] { return ticks >= 3; }));
  window_->Timer()->stop();

  Received floodBack;
  EXPECT_TRUE(ServeUntil([&] {
    Collect(flood, floodBack);
    return floodDone && floodBack.closed;
  }));
  flooder.join();
  EXPECT_EQ(floodBack.bytes, "");
  if (flooded == (1u << 20)) {
    SUCCEED() << "the socket buffer took the whole megabyte before the window closed it";
  } else {
    EXPECT_TRUE(floodError == EPIPE || floodError == ECONNRESET) << std::strerror(floodError);
  }
  // The silent one is let go after its deadline, unanswered.
  Received silentBack;
  EXPECT_TRUE(ServeUntil([&] {
    Collect(silent, silentBack);
    return silentBack.closed;
  }));
  EXPECT_EQ(silentBack.bytes, "");
  ::close(silent);
  ::close(flood);
  EXPECT_EQ(Ask("get\n").kind, TRemoteReply::Answered);
}

TEST_F(Remote, AtTheCapTheNextClientWaitsForItsTurn) {
  Open();
  std::vector<int> silent;
  for (int i = 0; i < app::kRemoteClientsMax; ++i) {
    silent.push_back(testing_support::ConnectTo(Paths().socket));
    ASSERT_GE(silent.back(), 0);
  }
  // Those come first in the queue and take every place; the next one is
  // answered once the window has let the first of them go.
  std::atomic<bool> done{false};
  TRemoteReply reply;
  std::thread client([&] {
    reply = qtui::Exchange(dir_.path(), "get\n");
    done = true;
  });
  EXPECT_TRUE(ServeUntil([&] { return done.load(); }, 30s));
  client.join();
  EXPECT_EQ(reply.kind, TRemoteReply::Answered) << reply.text;
  EXPECT_EQ(reply.text, "ok frequency=3000000 link=down port=COM7");
  // The window closed a silent one before it took the next client, so its
  // end is there to read now.
  size_t closed = 0;
  for (int fd : silent) {
    Received r;
    Collect(fd, r);
    closed += r.closed ? 1 : 0;
  }
  EXPECT_GE(closed, 1u) << "served while every place was taken";
  for (int fd : silent) ::close(fd);
}

TEST_F(Remote, ManyClientsAtOnceAreAllAnswered) {
  Open();
  constexpr int kClients = 30;
  std::atomic<int> done{0};
  std::vector<TRemoteReply> replies(kClients);
  std::vector<std::thread> clients;
  for (int i = 0; i < kClients; ++i) {
    clients.emplace_back([&, i] {
      replies[static_cast<size_t>(i)] = qtui::Exchange(dir_.path(), "get\n");
      ++done;
    });
  }
  EXPECT_TRUE(ServeUntil([&] { return done == kClients; }, 60s));
  for (auto& c : clients) c.join();
  for (const TRemoteReply& r : replies) EXPECT_EQ(r.text, "ok frequency=3000000 link=down port=COM7");
}

TEST_F(Remote, RaiseShowsTheWindowAgain) {
  Open();
  window_->show();
  window_->hide();
  ASSERT_FALSE(window_->isVisible());
  EXPECT_EQ(Ask("raise\n").text, "ok");
  EXPECT_TRUE(window_->isVisible());
  EXPECT_EQ(window_->Form().Frequency(), 3000000u);
}

TEST_F(Remote, SocketOfAKilledWindowIsTakenOver) {
  // What a window killed while serving leaves: the lock file, free, and a
  // socket nobody listens on.
  std::string why;
  ASSERT_EQ(qtui::CheckOwnFolder(ChannelFolder(), true, why), qtui::TFolderState::Ours) << why;
  const int dead = ::socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  std::strncpy(addr.sun_path, Paths().socket.c_str(), sizeof addr.sun_path - 1);
  ASSERT_EQ(::bind(dead, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  ::close(dead);
  dir_.Write("stale.lock", "");
  std::filesystem::copy_file(dir_.File("stale.lock"), Paths().lock);
  EXPECT_EQ(Ask("get\n").kind, TRemoteReply::NoWindow);

  Open();
  EXPECT_EQ(Ask("get\n").text, "ok frequency=3000000 link=down port=COM7");
}

// The transport knows no window: it serves whatever protocol it is given,
// as a second channel's would.
TEST_F(Remote, TransportServesTheHandlerItIsGiven) {
  std::vector<std::string> lines;
  qtui::RemoteServer server(
      [&lines](std::string_view line) {
        lines.emplace_back(line);
        return "heard " + std::string(line) + "\n";
      },
      dir_.path());
  ASSERT_TRUE(server.Listening());
  const TRemoteReply reply = Ask("anything at all\n");
  EXPECT_EQ(reply.kind, TRemoteReply::Answered) << reply.text;
  EXPECT_EQ(reply.text, "heard anything at all");
  EXPECT_EQ(lines, std::vector<std::string>{"anything at all"});
}

TEST_F(Remote, OneOwnerPerChannel) {
  std::string why;
  ASSERT_EQ(qtui::CheckOwnFolder(ChannelFolder(), true, why), qtui::TFolderState::Ours) << why;
  auto first = std::make_unique<qtui::TOwnedChannel>();
  qtui::TOwnedChannel second;
  ASSERT_EQ(first->Open(Paths(), why), qtui::TOwnedChannel::Owned) << why;
  EXPECT_EQ(second.Open(Paths(), why), qtui::TOwnedChannel::TakenByAnother);
  EXPECT_EQ(second.ListenFd(), -1);
  // The second did not disturb the first's socket.
  const int fd = testing_support::ConnectTo(Paths().socket);
  EXPECT_GE(fd, 0);
  ::close(fd);
  first.reset();
  EXPECT_EQ(second.Open(Paths(), why), qtui::TOwnedChannel::Owned) << why;
}

TEST_F(Remote, FolderThatIsNotTheUsersAloneIsNotUsed) {
  ASSERT_EQ(::mkdir(ChannelFolder().c_str(), 0700), 0);
  ASSERT_EQ(::chmod(ChannelFolder().c_str(), 0755), 0);
  Open();
  EXPECT_FALSE(std::filesystem::exists(Paths().socket));
  const TRemoteReply reply = Ask("get\n");
  EXPECT_EQ(reply.kind, TRemoteReply::Unreachable);
  EXPECT_NE(reply.text.find("open to other users"), std::string::npos) << reply.text;
}

TEST_F(Remote, FolderChecks) {
  const std::string own = RuntimeDir() + "/own";
  const std::string file = RuntimeDir() + "/file";
  const std::string link = RuntimeDir() + "/link";
  const std::string missing = RuntimeDir() + "/missing";
  ASSERT_EQ(::mkdir(own.c_str(), 0700), 0);
  dir_.Write("x", "");
  std::filesystem::copy_file(dir_.File("x"), file);
  std::filesystem::create_directory_symlink(own, link);
  std::string why;
  EXPECT_EQ(qtui::CheckOwnFolder(own, false, why), qtui::TFolderState::Ours);
  EXPECT_EQ(qtui::CheckOwnFolder(missing, false, why), qtui::TFolderState::Missing);
  EXPECT_FALSE(std::filesystem::exists(missing));
  EXPECT_EQ(qtui::CheckOwnFolder(file, true, why), qtui::TFolderState::Foreign);
  EXPECT_EQ(qtui::CheckOwnFolder(link, true, why), qtui::TFolderState::Foreign);
  EXPECT_EQ(qtui::CheckOwnFolder(missing, true, why), qtui::TFolderState::Ours);
  EXPECT_EQ(Mode(missing), S_IFDIR | 0700);
  if (::geteuid() == 0) {
    ASSERT_EQ(::chown(own.c_str(), 65534, 65534), 0);
    EXPECT_EQ(qtui::CheckOwnFolder(own, true, why), qtui::TFolderState::Foreign);
    EXPECT_NE(why.find("another user"), std::string::npos) << why;
  }
  // A socket's whole path must fit into its address.
  EXPECT_FALSE(qtui::ChannelPathsFor("/" + std::string(100, 'r'), dir_.path()));
  // The folder by another name is the same channel.
  EXPECT_EQ(qtui::ChannelPathsFor(own, dir_.path())->socket, qtui::ChannelPathsFor(own, dir_.path() + "./")->socket);
}

TEST_F(Remote, ErrorBoxOfARequestKeepsTheChannelServed) {
  // The real modal box: while it waits for the user, the loop it runs
  // answers the next script, and the request that raised it gets its answer.
  Open(app::ErrorBoxMode::modal);
  ASSERT_TRUE(testing_support::SetReadOnly(dir_.File("settings.ini"), true));
  std::atomic<bool> setDone{false}, getDone{false};
  TRemoteReply set, get;
  std::thread getter;
  QTimer boxWatch;
  QObject::connect(&boxWatch, &QTimer::timeout, [&] {
    QWidget* box = QApplication::activeModalWidget();
    if (!box) return;
    if (!getter.joinable()) {
      getter = std::thread([&] {
        get = qtui::Exchange(dir_.path(), "get\n");
        getDone = true;
      });
    }
    if (getDone) box->close();
  });
  boxWatch.start(20);
  std::thread setter([&] {
    set = qtui::Exchange(dir_.path(), "set 7050000\n");
    setDone = true;
  });
  EXPECT_TRUE(ServeUntil([&] { return setDone && getDone; }, 30s));
  setter.join();
  if (getter.joinable()) getter.join();
  boxWatch.stop();
  // Taken and sent, but not saved.
  EXPECT_EQ(set.text.rfind("unsaved ", 0), 0u) << set.text;
  EXPECT_EQ(get.text, "ok frequency=7050000 link=down port=COM7");
  EXPECT_EQ(window_->ErrorBoxes().size(), 1);
  EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}

}  // namespace
