// The rig-control server's TCP transport on Windows (app/rigctl.h):
// Winsock's non-blocking sockets, whose events WSAAsyncSelect posts to a
// message-only window of the GUI thread. Every loop of that thread serves
// them, the modal ones of the error box and the menu included, so the
// server answers while a box is open, and no thread of its own is needed.
// Each connection's input and output go through a TLineSession, and each
// turn answers at most one line of each client (the next turn is a message
// behind whatever else is queued), so a client that floods never holds up
// the tick or another client for longer than one answer; one that stalls
// holds only its own bounded buffer, and is dropped when that fills.
#pragma once

#include <memory>
#include <vector>

#include "app/control_channel.h"
#include "app/line_session.h"
#include "app/rigctl.h"
#include "ui/win32/window_table_win32.h"

namespace win32ui {

class RigctlServer {
 public:
  // Listens on endpoint, each request line answered by handler, on the
  // calling thread, which runs a message loop. When the port cannot be had
  // (another program holds it), the window runs without the server and one
  // line on standard error says why.
  RigctlServer(app::TSessionHandler handler, const app::TRigctlEndpoint& endpoint);
  ~RigctlServer();
  RigctlServer(const RigctlServer&) = delete;
  RigctlServer& operator=(const RigctlServer&) = delete;

  bool Listening() const { return listen_ != kNoSocket; }
  std::size_t Clients() const { return clients_.size(); }

 private:
  template <typename T>
  friend LRESULT CALLBACK TableWindowProc(HWND wnd, UINT msg, WPARAM wParam, LPARAM lParam);
  void Attach(HWND wnd) { wnd_ = wnd; }
  bool Serving() const { return true; }
  static const MessageRow<RigctlServer> kMessages[];

  // Winsock's SOCKET, kept out of this header: <winsock2.h> must come
  // before <windows.h>, which the files that include this one have already.
  using TSocket = UINT_PTR;
  static constexpr TSocket kNoSocket = ~TSocket{0};
  struct Client {
    TSocket socket;
    app::TLineSession session{app::kRigctlLineMax, app::kRigctlOutputMax};
    bool readDeferred = false;  // an FD_READ came while its lines waited
  };
  // A socket's event: WPARAM the socket, LPARAM the event and its error.
  LRESULT OnSocket(WPARAM, LPARAM);
  // One line of each client that has one waiting.
  LRESULT OnTurn(WPARAM, LPARAM);
  void Accept();
  void Read(Client& client);
  // Writes what it can, closes a client that is done or dropped, reads on
  // when it wants input, and asks for a turn when a line waits.
  void Settle(Client& client);
  void Drop(Client& client);
  Client* Find(TSocket socket);

  app::TSessionHandler handler_;
  bool started_ = false;  // WSAStartup
  HWND wnd_ = nullptr;
  TSocket listen_ = kNoSocket;
  bool turnPosted_ = false;
  std::vector<std::unique_ptr<Client>> clients_;
};

}  // namespace win32ui
