// The rig-control server's Linux transport in the window's own loop: a real
// MainWindow and RigctlServer on a port of the loopback, reached by raw TCP
// clients that behave, flood, stall or crowd in. The clients are
// non-blocking and read between turns of the loop, which this thread runs.
#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/rigctl.h"
#include "tests/app/tcp_connection.h"
#include "tests/app/test_dir.h"
#include "ui/qt/main_window.h"
#include "ui/qt/rigctl_server.h"

namespace {

using namespace std::chrono_literals;
using testing_support::Collect;
using testing_support::TReceived;

bool ServeUntil(const std::function<bool()>& cond, std::chrono::milliseconds deadline = 12s) {
  const auto end = std::chrono::steady_clock::now() + deadline;
  while (std::chrono::steady_clock::now() < end) {
    if (cond()) return true;
    QTest::qWait(5);
  }
  return cond();
}

size_t Lines(const std::string& bytes) { return static_cast<size_t>(std::count(bytes.begin(), bytes.end(), '\n')); }

class RigctlGui : public testing::Test {
 protected:
  ~RigctlGui() override {
    for (int fd : fds_) ::close(fd);
    server_.reset();
    window_.reset();
  }

  // The window with the server on a free port, its handler the protocol's
  // on this window, or the one given.
  void Open(const app::TSessionHandler& handler = {}) {
    window_ = std::make_unique<qtui::MainWindow>(dir_.path(), app::ErrorBoxMode::recorded);
    window_->Timer()->stop();
    app::TRigctlEndpoint at;
    at.port = testing_support::FreePort();
    port_ = at.port;
    server_ = std::make_unique<qtui::RigctlServer>(handler ? handler : app::RigctlHandler(window_->Form()), at);
    ASSERT_TRUE(server_->Listening());
    QApplication::processEvents();
  }
  int Connect() {
    const int fd = testing_support::ConnectTcp(port_);
    EXPECT_GE(fd, 0);
    fds_.push_back(fd);
    return fd;
  }
  // Sends request and serves the loop until lines lines have come back.
  std::string Ask(int fd, const std::string& request, size_t lines = 1) {
    EXPECT_TRUE(testing_support::SendAll(fd, request));
    TReceived r;
    EXPECT_TRUE(ServeUntil([&] {
      Collect(fd, r);
      return r.closed || Lines(r.bytes) >= lines;
    })) << request;
    return r.bytes;
  }

  testing_support::TestDir dir_;
  std::unique_ptr<qtui::MainWindow> window_;
  std::unique_ptr<qtui::RigctlServer> server_;
  std::uint16_t port_ = 0;
  std::vector<int> fds_;
};

TEST_F(RigctlGui, ClientsShareTheDialAndStayConnected) {
  Open();
  const int wsjtx = Connect();
  const int logger = Connect();
  EXPECT_EQ(Ask(logger, "f\n"), "3000000\n");
  EXPECT_EQ(Ask(wsjtx, "F 7050000.000000\n"), "RPRT 0\n");
  EXPECT_EQ(window_->Form().ed.ShownText(), "07.050.000");
  EXPECT_NE(dir_.Read("settings.ini").find("\r\nF= 7. 5 .   \r\n"), std::string::npos);
  EXPECT_EQ(Ask(logger, "f\n"), "7050000\n");
  // Several requests in one packet, answered in order.
  EXPECT_EQ(Ask(logger, "v\nt\ns\n", 4), "VFOA\n0\n0\nVFOA\n");
  // A quiet while is nothing: both are still served.
  QTest::qWait(300);
  EXPECT_EQ(Ask(wsjtx, "+f\n", 3), "get_freq:\nFrequency: 7050000\nRPRT 0\n");
  EXPECT_EQ(Ask(logger, "F 7050001\n"), "RPRT 0\n");
  EXPECT_EQ(server_->Clients(), 2u);
  // Quit is answered, then the window closes that connection alone.
  TReceived bye;
  bye.bytes = Ask(wsjtx, "q\n");
  EXPECT_EQ(bye.bytes, "RPRT 0\n");
  EXPECT_TRUE(ServeUntil([&] {
    Collect(wsjtx, bye);
    return bye.closed;
  }));
  EXPECT_EQ(Ask(logger, "f\n"), "7050001\n");
  EXPECT_TRUE(window_->ErrorBoxes().isEmpty());
}

TEST_F(RigctlGui, ScriptThatClosesItsSendingEndStillGetsItsAnswers) {
  Open();
  // As `echo F 7050000 | nc localhost 4532` does.
  const int fd = Connect();
  ASSERT_TRUE(testing_support::SendAll(fd, "F 7050000\nf\nF 1"));
  ::shutdown(fd, SHUT_WR);
  TReceived r;
  EXPECT_TRUE(ServeUntil([&] {
    Collect(fd, r);
    return r.closed;
  }));
  EXPECT_EQ(r.bytes, "RPRT 0\n7050000\n");
  EXPECT_EQ(window_->Form().Frequency(), 7050000u);
  EXPECT_EQ(server_->Clients(), 0u);
}

// A client that pours requests in gets one answered per turn of the loop,
// as every other client does: another's request is among the first few
// handled, not behind the flood.
TEST_F(RigctlGui, FloodingClientTakesItsTurnWithTheOthers) {
  std::vector<std::string> handled;
  Open([&](std::string_view line) {
    handled.emplace_back(line);
    return app::TSessionAnswer{"RPRT 0\n", false};
  });
  const int flood = Connect();
  std::string many;
  for (int i = 0; i < 500; ++i) many += "a" + std::to_string(i) + "\n";
  ASSERT_TRUE(testing_support::SendAll(flood, many));
  const int other = Connect();
  ASSERT_TRUE(testing_support::SendAll(other, "b\n"));
  TReceived r;
  ASSERT_TRUE(ServeUntil([&] {
    Collect(other, r);
    return Lines(r.bytes) == 1;
  }));
  const auto at = std::find(handled.begin(), handled.end(), "b");
  ASSERT_NE(at, handled.end());
  EXPECT_LE(at - handled.begin(), 4) << "behind " << (at - handled.begin()) << " lines of the flood";
  TReceived rest;
  EXPECT_TRUE(ServeUntil([&] {
    Collect(flood, rest);
    return Lines(rest.bytes) == 500;
  }));
  EXPECT_EQ(handled.size(), 501u);
}

TEST_F(RigctlGui, ClientThatReadsNothingIsDroppedOthersGoOnAndTheTimerRuns) {
  Open();
  int ticks = 0;
  window_->Timer()->setInterval(50);
  QObject::connect(window_->Timer(), &QTimer::timeout, [&] { ++ticks; });
  window_->Timer()->start();
  const int stalled = Connect();
  const int other = Connect();
  // It asks and asks and never reads: first the system's buffers fill, then
  // the window's own, and it is dropped.
  const std::string requests = [] {
    std::string s;
    for (int i = 0; i < 64; ++i) s += "\\dump_state\n";
    return s;
  }();
  bool dropped = false;
  EXPECT_TRUE(ServeUntil(
      [&] {
        const ssize_t n = ::send(stalled, requests.data(), requests.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
        dropped = n < 0 && (errno == EPIPE || errno == ECONNRESET);
        return dropped;
      },
      60s));
  EXPECT_TRUE(dropped);
  EXPECT_EQ(server_->Clients(), 1u);
  EXPECT_EQ(Ask(other, "f\n"), "3000000\n");
  const int before = ticks;
  EXPECT_TRUE(ServeUntil([&] { return ticks >= before + 3; }));
  window_->Timer()->stop();
}

TEST_F(RigctlGui, LineBeyondTheCapDropsItsClientUnanswered) {
  Open();
  const int fd = Connect();
  ASSERT_TRUE(testing_support::SendAll(fd, "f\n" + std::string(app::kRigctlLineMax, 'F')));
  TReceived r;
  EXPECT_TRUE(ServeUntil([&] {
    Collect(fd, r);
    return r.closed;
  }));
  // The line before it may or may not have had its turn; nothing after.
  EXPECT_TRUE(r.bytes == "" || r.bytes == "3000000\n") << r.bytes;
  EXPECT_EQ(server_->Clients(), 0u);
}

TEST_F(RigctlGui, ConnectionsBeyondTheCapAreClosedAndTheFirstStay) {
  Open();
  std::vector<int> fds;
  for (int i = 0; i < app::kRigctlClientsMax + 8; ++i) fds.push_back(Connect());
  EXPECT_TRUE(ServeUntil([&] { return server_->Clients() == static_cast<size_t>(app::kRigctlClientsMax); }));
  // Those beyond the cap learn it at once: closed, unread.
  size_t closed = 0;
  ServeUntil([&] {
    closed = 0;
    for (int fd : fds) {
      TReceived r;
      Collect(fd, r);
      closed += r.closed;
    }
    return closed == 8;
  });
  EXPECT_EQ(closed, 8u);
  EXPECT_EQ(Ask(fds.front(), "f\n"), "3000000\n");
  // One going makes room for the next.
  ::shutdown(fds.front(), SHUT_RDWR);
  EXPECT_TRUE(ServeUntil([&] { return server_->Clients() == static_cast<size_t>(app::kRigctlClientsMax) - 1; }));
  const int late = Connect();
  EXPECT_EQ(Ask(late, "t\n"), "0\n");
}

TEST_F(RigctlGui, PortTakenLeavesTheWindowWithoutTheServer) {
  const std::uint16_t port = testing_support::FreePort();
  const int holder = testing_support::HoldPort(port);
  ASSERT_GE(holder, 0);
  fds_.push_back(holder);
  qtui::MainWindow window(dir_.path(), app::ErrorBoxMode::recorded);
  app::TRigctlEndpoint at;
  at.port = port;
  qtui::RigctlServer server(app::RigctlHandler(window.Form()), at);
  EXPECT_FALSE(server.Listening());
  EXPECT_TRUE(window.ErrorBoxes().isEmpty());
}

}  // namespace
