// The rig-control server's Windows transport: a real MainWindow and
// RigctlServer on a port of the loopback, whose socket events come as
// messages that the test's thread runs, reached by raw Winsock clients that
// behave, flood, stall or crowd in. Under Wine the sockets are the host's.
#include "tests/win32/shown_window_win32.h"

// After the serial headers: <windows.h> turns names they declare into macros.
// Its <winsock.h> has every call these clients make.
#include "app/rigctl.h"
#include "ui/win32/rigctl_server_win32.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace std::chrono_literals;
using win32ui_test::Shown;

bool ServeUntil(const std::function<bool()>& cond, std::chrono::milliseconds deadline = 20s) {
  const auto end = std::chrono::steady_clock::now() + deadline;
  while (!cond()) {
    if (std::chrono::steady_clock::now() >= end) return false;
    win32ui_test::PumpQueued();
    ::MsgWaitForMultipleObjects(0, nullptr, FALSE, 5, QS_ALLINPUT);
  }
  return true;
}

size_t Lines(const std::string& bytes) { return static_cast<size_t>(std::count(bytes.begin(), bytes.end(), '\n')); }

sockaddr_in Loopback(std::uint16_t port) {
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = ::htons(port);
  addr.sin_addr.s_addr = ::htonl(INADDR_LOOPBACK);
  return addr;
}

// A non-blocking client, so that the window's messages run while it waits.
class Client {
 public:
  explicit Client(std::uint16_t port) : s_(::socket(AF_INET, SOCK_STREAM, 0)) {
    u_long on = 1;
    ::ioctlsocket(s_, FIONBIO, &on);
    const sockaddr_in addr = Loopback(port);
    ::connect(s_, reinterpret_cast<const sockaddr*>(&addr), sizeof addr);
    // The system completes the connection; the window takes it later.
    fd_set writable;
    FD_ZERO(&writable);
    FD_SET(s_, &writable);
    timeval wait{10, 0};
    connected_ = ::select(0, nullptr, &writable, nullptr, &wait) == 1;
  }
  ~Client() { ::closesocket(s_); }
  Client(const Client&) = delete;
  Client& operator=(const Client&) = delete;

  bool Connected() const { return connected_; }
  // All of bytes, the window's messages running while the system's buffers
  // are full; false when the window has closed the connection.
  bool Send(const std::string& bytes) {
    for (size_t sent = 0; sent < bytes.size();) {
      const int n = ::send(s_, bytes.data() + sent, static_cast<int>(bytes.size() - sent), 0);
      if (n > 0) {
        sent += static_cast<size_t>(n);
        continue;
      }
      if (::WSAGetLastError() != WSAEWOULDBLOCK) return false;
      win32ui_test::PumpQueued();
      ::Sleep(1);
    }
    return true;
  }
  // One try, nothing waited for: -1 for a closed connection, 0 when the
  // system takes nothing now.
  int TrySend(const std::string& bytes) {
    const int n = ::send(s_, bytes.data(), static_cast<int>(bytes.size()), 0);
    if (n >= 0) return n;
    return ::WSAGetLastError() == WSAEWOULDBLOCK ? 0 : -1;
  }
  // What has come so far.
  void Collect() {
    char buf[4096];
    for (;;) {
      const int n = ::recv(s_, buf, sizeof buf, 0);
      if (n > 0) {
        got_.append(buf, static_cast<size_t>(n));
        continue;
      }
      if (n == 0 || ::WSAGetLastError() != WSAEWOULDBLOCK) closed_ = true;
      return;
    }
  }
  // Serves the window until lines lines (in all) have come, or it closed.
  std::string Until(size_t lines) {
    ServeUntil([&] {
      Collect();
      return closed_ || Lines(got_) >= lines;
    });
    return got_;
  }
  std::string Ask(const std::string& request, size_t lines = 1) {
    got_.clear();
    EXPECT_TRUE(Send(request)) << request;
    return Until(lines);
  }
  bool UntilClosed() {
    return ServeUntil([&] {
      Collect();
      return closed_;
    });
  }
  void CloseSending() { ::shutdown(s_, 1); }
  const std::string& Got() const { return got_; }
  bool Closed() const { return closed_; }

 private:
  SOCKET s_;
  bool connected_ = false;
  std::string got_;
  bool closed_ = false;
};

std::uint16_t FreePort() {
  const SOCKET s = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr = Loopback(0);
  int size = sizeof addr;
  ::bind(s, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
  ::getsockname(s, reinterpret_cast<sockaddr*>(&addr), &size);
  ::closesocket(s);
  return ::ntohs(addr.sin_port);
}

class RigctlWin32 : public testing::Test {
 protected:
  RigctlWin32() {
    WSADATA data{};
    ::WSAStartup(MAKEWORD(2, 2), &data);
  }
  ~RigctlWin32() override {
    clients_.clear();
    server_.reset();
    ::WSACleanup();
  }
  void Open(const app::TSessionHandler& handler = {}) {
    app::TRigctlEndpoint at;
    at.port = FreePort();
    port_ = at.port;
    server_ = std::make_unique<win32ui::RigctlServer>(handler ? handler : app::RigctlHandler(shown_.form()), at);
    ASSERT_TRUE(server_->Listening());
  }
  Client& Connect() {
    clients_.push_back(std::make_unique<Client>(port_));
    EXPECT_TRUE(clients_.back()->Connected());
    return *clients_.back();
  }

  Shown shown_;
  std::unique_ptr<win32ui::RigctlServer> server_;
  std::uint16_t port_ = 0;
  std::vector<std::unique_ptr<Client>> clients_;
};

TEST_F(RigctlWin32, ClientsShareTheDialAndStayConnected) {
  Open();
  Client& wsjtx = Connect();
  Client& logger = Connect();
  EXPECT_EQ(logger.Ask("f\n"), "3000000\n");
  EXPECT_EQ(wsjtx.Ask("F 7050000.000000\n"), "RPRT 0\n");
  EXPECT_EQ(shown_.form().ed.ShownText(), "07.050.000");
  EXPECT_EQ(shown_.Stored("F"), " 7. 5 .   ");
  EXPECT_EQ(logger.Ask("f\n"), "7050000\n");
  EXPECT_EQ(logger.Ask("v\r\nt\r\ns\r\n", 4), "VFOA\n0\n0\nVFOA\n");
  ::Sleep(300);
  EXPECT_EQ(wsjtx.Ask(";f\n"), "get_freq:;Frequency: 7050000;RPRT 0\n");
  EXPECT_EQ(server_->Clients(), 2u);
  EXPECT_EQ(wsjtx.Ask("q\n"), "RPRT 0\n");
  EXPECT_TRUE(wsjtx.UntilClosed());
  EXPECT_EQ(logger.Ask("f\n"), "7050000\n");
  EXPECT_EQ(server_->Clients(), 1u);
  EXPECT_TRUE(shown_.window->ErrorBoxes().empty());
}

TEST_F(RigctlWin32, ScriptThatClosesItsSendingEndStillGetsItsAnswers) {
  Open();
  Client& c = Connect();
  ASSERT_TRUE(c.Send("F 7050000\nf\nF 1"));
  c.CloseSending();
  EXPECT_TRUE(c.UntilClosed());
  EXPECT_EQ(c.Got(), "RPRT 0\n7050000\n");
  EXPECT_EQ(shown_.form().Frequency(), 7050000u);
  EXPECT_EQ(server_->Clients(), 0u);
}

TEST_F(RigctlWin32, FloodingClientTakesItsTurnWithTheOthers) {
  std::vector<std::string> handled;
  Open([&](std::string_view line) {
    handled.emplace_back(line);
    return app::TSessionAnswer{"RPRT 0\n", false};
  });
  Client& flood = Connect();
  std::string many;
  for (int i = 0; i < 500; ++i) many += "a" + std::to_string(i) + "\n";
  ASSERT_TRUE(flood.Send(many));
  Client& other = Connect();
  ASSERT_TRUE(other.Send("b\n"));
  EXPECT_EQ(other.Until(1), "RPRT 0\n");
  const auto at = std::find(handled.begin(), handled.end(), "b");
  ASSERT_NE(at, handled.end());
  EXPECT_LE(at - handled.begin(), 4) << "behind " << (at - handled.begin()) << " lines of the flood";
  EXPECT_EQ(Lines(flood.Until(500)), 500u);
  EXPECT_EQ(handled.size(), 501u);
}

TEST_F(RigctlWin32, ClientThatReadsNothingIsDroppedAndOthersGoOn) {
  Open();
  Client& stalled = Connect();
  Client& other = Connect();
  std::string requests;
  for (int i = 0; i < 64; ++i) requests += "\\dump_state\n";
  EXPECT_TRUE(ServeUntil([&] { return stalled.TrySend(requests) < 0; }, 60s));
  EXPECT_EQ(server_->Clients(), 1u);
  EXPECT_EQ(other.Ask("t\n"), "0\n");
}

TEST_F(RigctlWin32, LineBeyondTheCapDropsItsClient) {
  Open();
  Client& c = Connect();
  ASSERT_TRUE(c.Send(std::string(app::kRigctlLineMax, 'F')));
  EXPECT_TRUE(c.UntilClosed());
  EXPECT_EQ(c.Got(), "");
  EXPECT_EQ(server_->Clients(), 0u);
}

TEST_F(RigctlWin32, ConnectionsBeyondTheCapAreClosedAndTheFirstStay) {
  Open();
  for (int i = 0; i < app::kRigctlClientsMax + 4; ++i) Connect();
  EXPECT_TRUE(ServeUntil([&] { return server_->Clients() == static_cast<size_t>(app::kRigctlClientsMax); }));
  size_t closed = 0;
  ServeUntil([&] {
    closed = 0;
    for (auto& c : clients_) {
      c->Collect();
      closed += c->Closed();
    }
    return closed == 4;
  });
  EXPECT_EQ(closed, 4u);
  EXPECT_EQ(clients_.front()->Ask("f\n"), "3000000\n");
  clients_.erase(clients_.begin());
  EXPECT_TRUE(ServeUntil([&] { return server_->Clients() == static_cast<size_t>(app::kRigctlClientsMax) - 1; }));
  EXPECT_EQ(Connect().Ask("v\n"), "VFOA\n");
}

TEST_F(RigctlWin32, PortTakenLeavesTheWindowWithoutTheServer) {
  const SOCKET holder = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr = Loopback(FreePort());
  ASSERT_EQ(::bind(holder, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  ASSERT_EQ(::listen(holder, 4), 0);
  app::TRigctlEndpoint at;
  at.port = ::ntohs(addr.sin_port);
  win32ui::RigctlServer server(app::RigctlHandler(shown_.form()), at);
  EXPECT_FALSE(server.Listening());
  ::closesocket(holder);
}

}  // namespace
