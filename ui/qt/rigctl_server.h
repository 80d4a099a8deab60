// The rig-control server's TCP transport on Linux (app/rigctl.h): plain
// non-blocking sockets watched by Qt's loop, so the window's one thread
// serves every client between its own events. Each connection's input and
// output go through a TLineSession, and each turn of the loop answers at
// most one line of each client, so a client that floods never holds up the
// tick or another client for longer than one answer; one that stalls holds
// only its own bounded buffer, and is dropped when that fills.
#pragma once

#include <QObject>
#include <QTimer>
#include <cstddef>
#include <vector>

#include "app/control_channel.h"
#include "app/rigctl.h"

class QSocketNotifier;

namespace qtui {

class RigctlServer : public QObject {
  Q_OBJECT
 public:
  // Listens on endpoint, each request line answered by handler. When the
  // port cannot be had (another program holds it), the window runs without
  // the server and one line on standard error says why.
  RigctlServer(app::TSessionHandler handler, const app::TRigctlEndpoint& endpoint, QObject* parent = nullptr);
  ~RigctlServer() override;
  RigctlServer(const RigctlServer&) = delete;
  RigctlServer& operator=(const RigctlServer&) = delete;

  bool Listening() const { return listenFd_ >= 0; }
  std::size_t Clients() const { return clients_.size(); }

 private:
  class Client;
  void Accept();
  void Read(Client* client);
  // Writes what it can, closes a client that is done or dropped, and sets
  // what the loop watches for it next.
  void Settle(Client* client);
  // One line of each client that has one waiting.
  void Turn();
  void Drop(Client* client);

  app::TSessionHandler handler_;
  int listenFd_ = -1;
  QSocketNotifier* listener_ = nullptr;
  QTimer turn_;
  std::vector<Client*> clients_;
};

}  // namespace qtui
