// The window's end of the Linux channel: takes a script's connections on
// the socket remote_socket.h makes, reads each one's request line and writes back
// what its handler answers. Everything is non-blocking and driven by Qt's loop, so
// no client, silent or flooding, can hold up a tick or the window: each
// connection gets kRemoteRequestMax bytes and kRemoteIdleMs to send its
// line, and at most kRemoteClientsMax are served at once, the next ones
// waiting in the socket's backlog for their turn.
#pragma once

#include <QObject>
#include <memory>
#include <string>
#include <vector>

#include "app/control_channel.h"
#include "ui/qt/remote_socket.h"

class QSocketNotifier;

namespace qtui {

class RemoteServer : public QObject {
  Q_OBJECT
 public:
  // Serves the channel of programFolder, each request line answered by
  // handler. When another window of the folder serves it already, or the
  // channel cannot be made, the window runs without it and one line on
  // standard error says why.
  RemoteServer(app::TRequestHandler handler, const std::string& programFolder, QObject* parent = nullptr);
  // Serves a channel claimed already (ClaimChannel), or says why not.
  RemoteServer(app::TRequestHandler handler, TChannelClaim claim, QObject* parent = nullptr);
  ~RemoteServer() override;

  bool Listening() const { return channel_ && channel_->ListenFd() >= 0; }

 private:
  class Client;
  void Accept();
  // Takes connections while fewer than kRemoteClientsMax are served and
  // descriptors are to be had.
  void UpdateListener();
  void Read(Client* client);
  // Out of the list and closed; the object goes when the loop comes back.
  void Drop(Client* client);

  app::TRequestHandler handler_;
  std::unique_ptr<TOwnedChannel> channel_;
  QSocketNotifier* listener_ = nullptr;
  // Out of descriptors: no accept for a while.
  bool pausedForDescriptors_ = false;
  std::vector<Client*> clients_;
};

}  // namespace qtui
