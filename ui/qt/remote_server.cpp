#include "ui/qt/remote_server.h"

#include <sys/socket.h>
#include <unistd.h>

#include <QSocketNotifier>
#include <QTimer>
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <utility>

namespace qtui {

// One connection: its socket, the line it has sent so far, its deadline.
class RemoteServer::Client : public QObject {
 public:
  Client(int fd, QObject* parent)
      : QObject(parent), fd_(fd), notifier_(fd, QSocketNotifier::Read, this), deadline_(this) {
    deadline_.setSingleShot(true);
    deadline_.start(app::kRemoteIdleMs);
  }
  ~Client() override { Close(); }

  int Fd() const { return fd_; }
  QSocketNotifier& Notifier() { return notifier_; }
  QTimer& Deadline() { return deadline_; }
  app::TRemoteLineReader& Reader() { return reader_; }

  // Qt wants the notifier off before its descriptor goes.
  void Close() {
    notifier_.setEnabled(false);
    deadline_.stop();
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }

 private:
  int fd_;
  QSocketNotifier notifier_;
  QTimer deadline_;
  app::TRemoteLineReader reader_;
};

RemoteServer::RemoteServer(app::TRequestHandler handler, const std::string& programFolder, QObject* parent)
    : RemoteServer(std::move(handler), ClaimChannel(programFolder), parent) {}

RemoteServer::RemoteServer(app::TRequestHandler handler, TChannelClaim claim, QObject* parent)
    : QObject(parent), handler_(std::move(handler)), channel_(std::move(claim.channel)) {
  switch (claim.result) {
    case TOwnedChannel::Owned:
      listener_ = new QSocketNotifier(channel_->ListenFd(), QSocketNotifier::Read, this);
      connect(listener_, &QSocketNotifier::activated, this, [this] { Accept(); });
      return;
    case TOwnedChannel::TakenByAnother:
      std::fprintf(stderr, "ddsdial: --set and --get go to the window already running from this folder\n");
      return;
    case TOwnedChannel::Failed:
      break;
  }
  std::fprintf(stderr, "ddsdial: --set and --get cannot reach this window: %s\n", claim.why.c_str());
}

RemoteServer::~RemoteServer() {
  if (listener_) listener_->setEnabled(false);
  for (Client* c : clients_) delete c;
}

void RemoteServer::Accept() {
  while (static_cast<int>(clients_.size()) < app::kRemoteClientsMax) {
    const int fd = AcceptOwnPeer(channel_->ListenFd());
    if (fd < 0) {
      // Out of descriptors, the waiting connection stays queued and the
      // socket stays readable: without a pause the loop would do nothing else.
      if (errno == EMFILE || errno == ENFILE) {
        pausedForDescriptors_ = true;
        QTimer::singleShot(app::kRemoteIdleMs, this, [this] {
          pausedForDescriptors_ = false;
          UpdateListener();
        });
      }
      break;
    }
    auto* client = new Client(fd, this);
    clients_.push_back(client);
    connect(&client->Notifier(), &QSocketNotifier::activated, this, [this, client] { Read(client); });
    connect(&client->Deadline(), &QTimer::timeout, this, [this, client] { Drop(client); });
  }
  UpdateListener();
}

void RemoteServer::UpdateListener() {
  // At the cap the next connections stay in the socket's backlog, and their
  // clients wait for their turn there, within their own time-out.
  if (listener_) {
    listener_->setEnabled(!pausedForDescriptors_ && static_cast<int>(clients_.size()) < app::kRemoteClientsMax);
  }
}

void RemoteServer::Read(Client* client) {
  char buf[app::kRemoteRequestMax];
  while (client->Reader().State() == app::TRemoteLineReader::More) {
    const ssize_t n = ::recv(client->Fd(), buf, sizeof buf, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return;
    // Gone, or closed before its line was whole: nothing to answer.
    if (n <= 0) return Drop(client);
    client->Reader().Feed(std::string_view(buf, static_cast<size_t>(n)));
  }
  if (client->Reader().State() == app::TRemoteLineReader::Overlong) return Drop(client);
  // Quiet from here on: the answer may take an error box, and the loop that
  // box runs must neither read this client again nor let its deadline drop
  // it meanwhile.
  client->Notifier().setEnabled(false);
  client->Deadline().stop();
  const std::string answer = handler_(client->Reader().Text());
  // A fresh connection's send buffer takes a line at once; a client that
  // went away meanwhile costs nothing (no SIGPIPE).
  [[maybe_unused]] ssize_t sent = ::send(client->Fd(), answer.data(), answer.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
  Drop(client);
}

void RemoteServer::Drop(Client* client) {
  auto it = std::find(clients_.begin(), clients_.end(), client);
  if (it == clients_.end()) return;
  clients_.erase(it);
  client->Close();
  client->deleteLater();
  UpdateListener();
}

}  // namespace qtui
