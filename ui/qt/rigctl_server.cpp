#include "ui/qt/rigctl_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QSocketNotifier>
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <utility>

#include "app/line_session.h"

namespace qtui {
namespace {

// How long the listener rests when the process is out of descriptors: the
// connection waiting stays queued, and the socket stays readable.
constexpr int kAcceptPauseMs = 1000;

}  // namespace

// One connection: its socket, what the loop watches on it, its session.
class RigctlServer::Client : public QObject {
 public:
  Client(int fd, QObject* parent)
      : QObject(parent),
        fd_(fd),
        reading_(fd, QSocketNotifier::Read, this),
        writing_(fd, QSocketNotifier::Write, this),
        session_(app::kRigctlLineMax, app::kRigctlOutputMax) {
    writing_.setEnabled(false);
  }
  ~Client() override { Close(); }

  int Fd() const { return fd_; }
  QSocketNotifier& Reading() { return reading_; }
  QSocketNotifier& Writing() { return writing_; }
  app::TLineSession& Session() { return session_; }

  // Qt wants the notifiers off before their descriptor goes.
  void Close() {
    reading_.setEnabled(false);
    writing_.setEnabled(false);
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }

 private:
  int fd_;
  QSocketNotifier reading_;
  QSocketNotifier writing_;
  app::TLineSession session_;
};

RigctlServer::RigctlServer(app::TSessionHandler handler, const app::TRigctlEndpoint& endpoint, QObject* parent)
    : QObject(parent), handler_(std::move(handler)) {
  turn_.setSingleShot(true);
  turn_.setInterval(0);
  connect(&turn_, &QTimer::timeout, this, [this] { Turn(); });

  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(endpoint.port);
  std::memcpy(&addr.sin_addr, endpoint.address.data(), endpoint.address.size());
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  // Lets a window started again at once have its port while the last one's
  // closed connections linger; a port another socket listens on stays taken.
  const int on = 1;
  if (fd >= 0 && ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on) == 0 &&
      ::bind(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) == 0 && ::listen(fd, SOMAXCONN) == 0) {
    listenFd_ = fd;
    listener_ = new QSocketNotifier(listenFd_, QSocketNotifier::Read, this);
    connect(listener_, &QSocketNotifier::activated, this, [this] { Accept(); });
    return;
  }
  const int error = errno;
  if (fd >= 0) ::close(fd);
  std::fprintf(stderr, "ddsdial: the rig-control server cannot listen on %s: %s\n",
               app::RigctlEndpointText(endpoint).c_str(), std::strerror(error));
}

RigctlServer::~RigctlServer() {
  turn_.stop();
  for (Client* c : clients_) delete c;
  if (listener_) listener_->setEnabled(false);
  if (listenFd_ >= 0) ::close(listenFd_);
}

void RigctlServer::Accept() {
  int fd;
  while ((fd = ::accept4(listenFd_, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC)) >= 0) {
    if (static_cast<int>(clients_.size()) >= app::kRigctlClientsMax) {
      ::close(fd);
      continue;
    }
    // Answers are small and each one is awaited: none waits for the next.
    const int on = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    auto* client = new Client(fd, this);
    clients_.push_back(client);
    connect(&client->Reading(), &QSocketNotifier::activated, this, [this, client] { Read(client); });
    connect(&client->Writing(), &QSocketNotifier::activated, this, [this, client] { Settle(client); });
  }
  if (errno == EMFILE || errno == ENFILE) {
    listener_->setEnabled(false);
    QTimer::singleShot(kAcceptPauseMs, listener_, [this] { listener_->setEnabled(true); });
  }
}

void RigctlServer::Read(Client* client) {
  app::TLineSession& session = client->Session();
  if (session.WantsInput()) {
    char buf[app::kRigctlReadMax];
    ssize_t n;
    do {
      n = ::recv(client->Fd(), buf, sizeof buf, 0);
    } while (n < 0 && errno == EINTR);
    if (n > 0) {
      session.Feed(std::string_view(buf, static_cast<size_t>(n)));
    } else if (n == 0) {
      session.EndOfInput();
    } else if (errno != EAGAIN && errno != EWOULDBLOCK) {
      return Drop(client);
    }
  }
  Settle(client);
}

void RigctlServer::Settle(Client* client) {
  app::TLineSession& session = client->Session();
  while (!session.Output().empty()) {
    const std::string_view out = session.Output();
    // A client that went away costs nothing (no SIGPIPE).
    const ssize_t n = ::send(client->Fd(), out.data(), out.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
    if (n > 0) {
      session.Written(static_cast<size_t>(n));
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) break;
    return Drop(client);
  }
  if (session.Finished()) return Drop(client);
  client->Reading().setEnabled(session.WantsInput());
  client->Writing().setEnabled(!session.Output().empty());
  if (session.HasLine() && !turn_.isActive()) turn_.start();
}

void RigctlServer::Turn() {
  // A copy: Settle may drop a client from the list.
  const std::vector<Client*> clients = clients_;
  for (Client* c : clients) {
    if (std::find(clients_.begin(), clients_.end(), c) == clients_.end() || !c->Session().HasLine()) continue;
    c->Session().AnswerOne(handler_);
    Settle(c);
  }
}

void RigctlServer::Drop(Client* client) {
  auto it = std::find(clients_.begin(), clients_.end(), client);
  if (it == clients_.end()) return;
  clients_.erase(it);
  client->Close();
  // Its notifier may be the one whose signal runs now.
  client->deleteLater();
}

}  // namespace qtui
