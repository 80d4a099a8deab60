// Winsock first: <windows.h> would bring the old <winsock.h> in its place.
#include <winsock2.h>
#include <ws2tcpip.h>

#include "ui/win32/rigctl_server_win32.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <utility>

#include "ui/win32/console_win32.h"
#include "ui/win32/text_win32.h"

namespace win32ui {
namespace {

const wchar_t* const kClassName = L"ddsdial rigctld";
// The messages of the server's own window.
constexpr UINT kSocketMessage = WM_APP + 1;
constexpr UINT kTurnMessage = WM_APP + 2;

ATOM RegisterServerClass() {
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof(wc);
  wc.lpfnWndProc = TableWindowProc<RigctlServer>;
  wc.hInstance = ::GetModuleHandleW(nullptr);
  wc.lpszClassName = kClassName;
  return ::RegisterClassExW(&wc);
}

void Complain(const app::TRigctlEndpoint& endpoint, int error) {
  Print(TStream::err,
        "ddsdial: the rig-control server cannot listen on " + app::RigctlEndpointText(endpoint) + ": " +
            SystemErrorText(static_cast<unsigned long>(error)) + "\n",
        false);
}

}  // namespace

const MessageRow<RigctlServer> RigctlServer::kMessages[] = {
    {kSocketMessage, &RigctlServer::OnSocket},
    {kTurnMessage, &RigctlServer::OnTurn},
};

RigctlServer::RigctlServer(app::TSessionHandler handler, const app::TRigctlEndpoint& endpoint)
    : handler_(std::move(handler)) {
  WSADATA data{};
  if (const int error = ::WSAStartup(MAKEWORD(2, 2), &data); error != 0) {
    Complain(endpoint, error);
    return;
  }
  started_ = true;
  static const ATOM atom = RegisterServerClass();
  (void)atom;
  // A message-only window: never shown, it only takes the socket's events.
  ::CreateWindowExW(0, kClassName, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, ::GetModuleHandleW(nullptr), this);
  if (!wnd_) {
    Complain(endpoint, static_cast<int>(::GetLastError()));
    return;
  }

  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = ::htons(endpoint.port);
  std::memcpy(&addr.sin_addr, endpoint.address.data(), endpoint.address.size());
  const SOCKET s = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  // Without it another program could bind the same port on a more precise
  // address and take the clients meant for this one.
  const BOOL on = TRUE;
  if (s != INVALID_SOCKET &&
      ::setsockopt(s, SOL_SOCKET, SO_EXCLUSIVEADDRUSE, reinterpret_cast<const char*>(&on), sizeof on) == 0 &&
      ::bind(s, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) == 0 && ::listen(s, SOMAXCONN) == 0 &&
      ::WSAAsyncSelect(s, wnd_, kSocketMessage, FD_ACCEPT) == 0) {
    listen_ = s;
    return;
  }
  const int error = ::WSAGetLastError();
  if (s != INVALID_SOCKET) ::closesocket(s);
  Complain(endpoint, error);
}

RigctlServer::~RigctlServer() {
  for (const auto& c : clients_) ::closesocket(c->socket);
  if (listen_ != kNoSocket) ::closesocket(listen_);
  if (wnd_) {
    ::SetWindowLongPtrW(wnd_, GWLP_USERDATA, 0);
    ::DestroyWindow(wnd_);
  }
  if (started_) ::WSACleanup();
}

LRESULT RigctlServer::OnSocket(WPARAM wParam, LPARAM lParam) {
  const auto socket = static_cast<TSocket>(wParam);
  if (socket == listen_) {
    Accept();
    return 0;
  }
  // A message may still be queued for a socket closed since, or one whose
  // number a new client has been given meanwhile: a read that finds nothing
  // and a write with nothing to write cost that one nothing.
  Client* client = Find(socket);
  if (!client) return 0;
  if (WSAGETSELECTERROR(lParam) != 0 && WSAGETSELECTEVENT(lParam) != FD_CLOSE) {
    Drop(*client);
    return 0;
  }
  switch (WSAGETSELECTEVENT(lParam)) {
    case FD_READ:
    case FD_CLOSE:
      // The close is learnt from the read, after whatever came before it.
      Read(*client);
      break;
    default:
      Settle(*client);
      break;
  }
  return 0;
}

LRESULT RigctlServer::OnTurn(WPARAM, LPARAM) {
  turnPosted_ = false;
  std::vector<TSocket> sockets;
  for (const auto& c : clients_) sockets.push_back(c->socket);
  // By socket, not by pointer: Settle may drop a client from the list.
  for (TSocket s : sockets) {
    Client* c = Find(s);
    if (!c || !c->session.HasLine()) continue;
    c->session.AnswerOne(handler_);
    Settle(*c);
  }
  return 0;
}

void RigctlServer::Accept() {
  for (;;) {
    const SOCKET s = ::accept(listen_, nullptr, nullptr);
    // WSAEWOULDBLOCK: nobody else waits; anything else: the next FD_ACCEPT.
    if (s == INVALID_SOCKET) return;
    if (static_cast<int>(clients_.size()) >= app::kRigctlClientsMax) {
      ::closesocket(s);
      continue;
    }
    // Answers are small and each one is awaited: none waits for the next.
    const BOOL on = TRUE;
    ::setsockopt(s, IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char*>(&on), sizeof on);
    // The accepted socket is already non-blocking, like the listener.
    if (::WSAAsyncSelect(s, wnd_, kSocketMessage, FD_READ | FD_WRITE | FD_CLOSE) != 0) {
      ::closesocket(s);
      continue;
    }
    clients_.push_back(std::make_unique<Client>(Client{s}));
  }
}

void RigctlServer::Read(Client& client) {
  if (!client.session.WantsInput()) {
    // Winsock posts no further FD_READ until recv is called again, which
    // Settle does once this client's lines are answered.
    client.readDeferred = true;
    return Settle(client);
  }
  char buf[app::kRigctlReadMax];
  const int n = ::recv(client.socket, buf, sizeof buf, 0);
  if (n > 0) {
    client.session.Feed(std::string_view(buf, static_cast<size_t>(n)));
  } else if (n == 0) {
    client.session.EndOfInput();
  } else if (::WSAGetLastError() != WSAEWOULDBLOCK) {
    return Drop(client);
  }
  Settle(client);
}

void RigctlServer::Settle(Client& client) {
  app::TLineSession& session = client.session;
  while (!session.Output().empty()) {
    const std::string_view out = session.Output();
    const int n = ::send(client.socket, out.data(), static_cast<int>(out.size()), 0);
    if (n > 0) {
      session.Written(static_cast<size_t>(n));
      continue;
    }
    // Winsock posts FD_WRITE once the socket takes bytes again.
    if (n < 0 && ::WSAGetLastError() == WSAEWOULDBLOCK) break;
    return Drop(client);
  }
  if (session.Finished()) return Drop(client);
  if (session.HasLine() && !turnPosted_) turnPosted_ = ::PostMessageW(wnd_, kTurnMessage, 0, 0) != 0;
  if (client.readDeferred && session.WantsInput()) {
    client.readDeferred = false;
    Read(client);
  }
}

void RigctlServer::Drop(Client& client) {
  ::closesocket(client.socket);
  // Last: client goes with its entry.
  clients_.erase(std::find_if(clients_.begin(), clients_.end(), [&](const auto& c) { return c.get() == &client; }));
}

RigctlServer::Client* RigctlServer::Find(TSocket socket) {
  auto it = std::find_if(clients_.begin(), clients_.end(), [&](const auto& c) { return c->socket == socket; });
  return it == clients_.end() ? nullptr : it->get();
}

}  // namespace win32ui
