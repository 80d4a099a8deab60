// The window's end of the Windows channel: takes a script's connections on
// the pipe remote_pipe_win32.h makes, reads each one's request line and
// writes back what its handler answers.
//
// The pipe's I/O runs on a thread of its own, which hands the GUI thread
// nothing but a whole request line, as a message posted to the window. A
// message is what every loop of the GUI thread serves, the modal ones of
// the error box and the menu included, while handles waited on in our own
// loop would go unserved for as long as a box stays open. So no client,
// silent or flooding, ever holds up a tick or the window: the thread gives
// each connection kRemoteRequestMax bytes and kRemoteIdleMs to send its
// line, and serves at most kRemoteClientsMax at once; meanwhile no instance
// listens, and the next clients wait for one in WaitNamedPipe.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "app/control_channel.h"
#include "app/remote_command.h"
#include "ui/win32/remote_pipe_win32.h"

namespace win32ui {

class RemoteServer {
 public:
  // Serves the channel of programFolder. Whole request lines go to wnd as
  // message (WPARAM: the request's ticket), whose window procedure calls
  // Answer, and there handler answers them.
  // When another window of the folder serves the channel already, or it
  // cannot be made, the window runs without it and one line on standard
  // error says why.
  RemoteServer(app::TRequestHandler handler, const std::string& programFolder, HWND wnd, UINT message);
  // Serves a channel claimed already (ClaimChannel), or says why not.
  RemoteServer(app::TRequestHandler handler, TChannelClaim claim, HWND wnd, UINT message);
  // Stops the thread; connections still open are closed unanswered.
  ~RemoteServer();
  RemoteServer(const RemoteServer&) = delete;
  RemoteServer& operator=(const RemoteServer&) = delete;

  bool Listening() const { return thread_.joinable(); }
  const std::string& PipeName() const { return name_; }

  // GUI thread, for the message: the handler answers the request of that
  // ticket (nothing when its client has gone meanwhile), and the thread
  // writes the answer back.
  void Answer(WPARAM ticket);

 private:
  struct Connection;
  void Run();
  // Whatever is due: answers to write, a client that came, I/O that is
  // done, deadlines that have passed.
  void Service();
  // A new instance that waits for the next client, while fewer than
  // kRemoteClientsMax are served; StartConnect starts that wait on listen_.
  void Listen();
  bool Room() const { return static_cast<int>(connections_.size()) < app::kRemoteClientsMax; }
  void StartConnect();
  void Accept();
  void Read(Connection& c);
  void Write(Connection& c);
  void Finish(Connection& c);
  void TakeAnswers();
  // Closes the connection, cancelling its I/O first; turnAway: also cuts
  // the client off, which then learns at once that no answer comes.
  void Drop(Connection& c, bool turnAway = false);

  app::TRequestHandler handler_;
  HWND wnd_;
  UINT message_;
  std::unique_ptr<TPipeChannel> channel_;
  std::string name_;

  // The thread's own.
  HANDLE listen_ = INVALID_HANDLE_VALUE;
  OVERLAPPED listenOv_{};
  bool listenPending_ = false;
  bool listenReady_ = false;  // a client came as the wait started
  ULONGLONG listenRetry_ = 0;
  std::vector<std::unique_ptr<Connection>> connections_;
  std::uint32_t nextTicket_ = 1;
  bool stopping_ = false;

  // Shared with the GUI thread.
  HANDLE stop_ = nullptr;
  HANDLE answered_ = nullptr;
  std::mutex mutex_;
  std::map<std::uint32_t, std::string> requests_;
  std::vector<std::pair<std::uint32_t, std::string>> answers_;

  std::thread thread_;
};

}  // namespace win32ui
