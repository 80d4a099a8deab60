#include "ui/win32/remote_server_win32.h"

#include <algorithm>
#include <array>
#include <utility>

#include "app/remote_command.h"
#include "ui/win32/console_win32.h"
#include "ui/win32/text_win32.h"

namespace win32ui {
namespace {

ULONGLONG Now() { return ::GetTickCount64(); }

HANDLE NewEvent() { return ::CreateEventW(nullptr, TRUE, FALSE, nullptr); }

}  // namespace

// One connection: its pipe instance, the I/O running on it, the line it has
// sent so far, its deadline.
struct RemoteServer::Connection {
  enum TStage {
    Reading,    // its request, until the deadline
    Answering,  // the GUI thread has its line; no deadline, nothing read
    Writing,    // the answer, until the deadline
  };
  std::uint32_t ticket = 0;
  HANDLE pipe = INVALID_HANDLE_VALUE;
  OVERLAPPED ov{};
  bool pending = false;
  TStage stage = Reading;
  ULONGLONG deadline = 0;
  std::array<char, app::kRemoteRequestMax> buf{};
  app::TRemoteLineReader reader;
  std::string answer;
};

RemoteServer::RemoteServer(app::TRequestHandler handler, const std::string& programFolder, HWND wnd, UINT message)
    : RemoteServer(std::move(handler), ClaimChannel(programFolder), wnd, message) {}

RemoteServer::RemoteServer(app::TRequestHandler handler, TChannelClaim claim, HWND wnd, UINT message)
    : handler_(std::move(handler)), wnd_(wnd), message_(message), channel_(std::move(claim.channel)) {
  switch (claim.result) {
    case TPipeChannel::Owned:
      break;
    case TPipeChannel::TakenByAnother:
      Print(TStream::err, "ddsdial: --set and --get go to the window already running from this folder\n", false);
      return;
    case TPipeChannel::Failed:
      Print(TStream::err, "ddsdial: --set and --get cannot reach this window: " + claim.why + "\n", false);
      return;
  }
  name_ = channel_->Name();
  stop_ = NewEvent();
  answered_ = NewEvent();
  listenOv_.hEvent = NewEvent();
  listen_ = channel_->TakeFirst();
  if (!stop_ || !answered_ || !listenOv_.hEvent) {
    Print(TStream::err,
          "ddsdial: --set and --get cannot reach this window: " + SystemErrorText(::GetLastError()) + "\n", false);
    return;
  }
  thread_ = std::thread([this] { Run(); });
}

RemoteServer::~RemoteServer() {
  if (thread_.joinable()) {
    ::SetEvent(stop_);
    thread_.join();
  }
  for (HANDLE h : {stop_, answered_, listenOv_.hEvent}) {
    if (h) ::CloseHandle(h);
  }
  if (listen_ != INVALID_HANDLE_VALUE) ::CloseHandle(listen_);
}

void RemoteServer::Answer(WPARAM ticket) {
  std::string line;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = requests_.find(static_cast<std::uint32_t>(ticket));
    if (it == requests_.end()) return;
    line = std::move(it->second);
    requests_.erase(it);
  }
  // The handler shows any error in the error box; a box it queues opens
  // once this message is done, and the box's loop goes on serving further
  // requests.
  std::string answer = handler_(line);
  {
    std::lock_guard<std::mutex> lock(mutex_);
    answers_.emplace_back(static_cast<std::uint32_t>(ticket), std::move(answer));
  }
  ::SetEvent(answered_);
}

void RemoteServer::Run() {
  StartConnect();
  for (;;) {
    Service();
    std::vector<HANDLE> waits{stop_, answered_};
    if (listenPending_) waits.push_back(listenOv_.hEvent);
    ULONGLONG wake = ~0ull;
    if (listenReady_) {
      // A client that came as the wait started sets no event.
      wake = 0;
    } else if (listen_ == INVALID_HANDLE_VALUE && Room()) {
      wake = listenRetry_;
    }
    for (const auto& c : connections_) {
      if (c->pending) waits.push_back(c->ov.hEvent);
      if (c->stage != Connection::Answering) wake = std::min(wake, c->deadline);
    }
    const ULONGLONG now = Now();
    const DWORD timeout = wake == ~0ull ? INFINITE : static_cast<DWORD>(wake > now ? wake - now : 0);
    const DWORD woke = ::WaitForMultipleObjects(static_cast<DWORD>(waits.size()), waits.data(), FALSE, timeout);
    if (woke == WAIT_OBJECT_0 || woke == WAIT_FAILED) break;
  }
  stopping_ = true;
  while (!connections_.empty()) Drop(*connections_.back());
  if (listenPending_) {
    ::CancelIo(listen_);
    DWORD n = 0;
    ::GetOverlappedResult(listen_, &listenOv_, &n, TRUE);
    listenPending_ = false;
  }
}

void RemoteServer::Service() {
  // Everything that is due, not only what woke the thread: a busy client
  // must not keep the others waiting.
  if (::WaitForSingleObject(answered_, 0) == WAIT_OBJECT_0) TakeAnswers();
  while (listenReady_ || (listenPending_ && HasOverlappedIoCompleted(&listenOv_))) Accept();
  if (listen_ == INVALID_HANDLE_VALUE && Room() && Now() >= listenRetry_) Listen();
  for (size_t i = 0; i < connections_.size();) {
    Connection& c = *connections_[i];
    const size_t before = connections_.size();
    if (c.pending && HasOverlappedIoCompleted(&c.ov)) {
      Finish(c);
    } else if (c.stage != Connection::Answering && Now() >= c.deadline) {
      // Silent, or too slow to take its answer.
      Drop(c, true);
    }
    if (connections_.size() == before) ++i;
  }
}

void RemoteServer::Listen() {
  listen_ = channel_->NewInstance();
  if (listen_ == INVALID_HANDLE_VALUE) {
    // Out of resources: try again later rather than spin.
    listenRetry_ = Now() + app::kRemoteIdleMs;
    return;
  }
  StartConnect();
}

void RemoteServer::StartConnect() {
  ::ResetEvent(listenOv_.hEvent);
  if (::ConnectNamedPipe(listen_, &listenOv_)) {
    listenReady_ = true;
    return;
  }
  switch (::GetLastError()) {
    case ERROR_IO_PENDING:
      listenPending_ = true;
      return;
    case ERROR_PIPE_CONNECTED:
      // A client came between the instance's making and this call.
      listenReady_ = true;
      return;
    default:
      ::CloseHandle(listen_);
      listen_ = INVALID_HANDLE_VALUE;
      listenRetry_ = Now() + app::kRemoteIdleMs;
      return;
  }
}

void RemoteServer::Accept() {
  DWORD n = 0;
  const bool connected = listenReady_ || ::GetOverlappedResult(listen_, &listenOv_, &n, FALSE);
  listenPending_ = listenReady_ = false;
  const HANDLE pipe = listen_;
  listen_ = INVALID_HANDLE_VALUE;
  // From anyone but this user: closed unread, once the next instance is
  // there, so that the pipe's name is never without one and nobody else can
  // make the pipe meanwhile.
  if (!connected || PeerOf(pipe, true) != TPeer::ourUser) {
    Listen();
    if (connected) ::DisconnectNamedPipe(pipe);
    ::CloseHandle(pipe);
    return;
  }
  auto& c = *connections_.emplace_back(std::make_unique<Connection>());
  // The next instance while there is room for its client; at the cap the
  // next clients find every instance busy and wait, each within its own
  // time-out, until Drop makes one.
  if (Room()) Listen();
  c.ticket = nextTicket_++;
  c.pipe = pipe;
  c.ov.hEvent = NewEvent();
  c.deadline = Now() + app::kRemoteIdleMs;
  if (!c.ov.hEvent) return Drop(c, true);
  Read(c);
}

void RemoteServer::Read(Connection& c) {
  ::ResetEvent(c.ov.hEvent);
  // Done at once or later, the event tells; Finish takes the bytes.
  if (::ReadFile(c.pipe, c.buf.data(), static_cast<DWORD>(c.buf.size()), nullptr, &c.ov) ||
      ::GetLastError() == ERROR_IO_PENDING) {
    c.pending = true;
    return;
  }
  Drop(c);
}

void RemoteServer::Write(Connection& c) {
  c.stage = Connection::Writing;
  c.deadline = Now() + app::kRemoteIdleMs;
  ::ResetEvent(c.ov.hEvent);
  if (::WriteFile(c.pipe, c.answer.data(), static_cast<DWORD>(c.answer.size()), nullptr, &c.ov) ||
      ::GetLastError() == ERROR_IO_PENDING) {
    c.pending = true;
    return;
  }
  Drop(c);
}

void RemoteServer::Finish(Connection& c) {
  DWORD n = 0;
  const bool ok = ::GetOverlappedResult(c.pipe, &c.ov, &n, FALSE);
  c.pending = false;
  // Gone, or closed before its line was whole: nothing to answer.
  if (!ok) return Drop(c);
  if (c.stage == Connection::Writing) {
    // Closed, not disconnected: the answer stays in the pipe for the client
    // to read, however late it comes to it.
    return Drop(c);
  }
  if (c.reader.Feed(std::string_view(c.buf.data(), n)) == app::TRemoteLineReader::More) return Read(c);
  if (c.reader.State() == app::TRemoteLineReader::Overlong) return Drop(c, true);
  // Read no further and give it no deadline: the answer may wait for an
  // error box, or for a tick whose write takes its time.
  c.stage = Connection::Answering;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    requests_[c.ticket] = c.reader.Text();
  }
  if (!::PostMessageW(wnd_, message_, c.ticket, 0)) {
    std::lock_guard<std::mutex> lock(mutex_);
    requests_.erase(c.ticket);
    Drop(c, true);
  }
}

void RemoteServer::TakeAnswers() {
  std::vector<std::pair<std::uint32_t, std::string>> answers;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    answers.swap(answers_);
    ::ResetEvent(answered_);
  }
  for (auto& [ticket, answer] : answers) {
    auto it = std::find_if(connections_.begin(), connections_.end(),
                           [t = ticket](const auto& c) { return c->ticket == t && c->stage == Connection::Answering; });
    if (it == connections_.end()) continue;
    (*it)->answer = std::move(answer);
    Write(**it);
  }
}

void RemoteServer::Drop(Connection& c, bool turnAway) {
  if (c.pending) {
    // The I/O writes into c until it is over.
    ::CancelIo(c.pipe);
    DWORD n = 0;
    ::GetOverlappedResult(c.pipe, &c.ov, &n, TRUE);
    c.pending = false;
  }
  // Its place goes to the next client; the new instance comes before this
  // one closes, so that the pipe's name is never without one.
  if (!stopping_ && listen_ == INVALID_HANDLE_VALUE && Now() >= listenRetry_) Listen();
  if (turnAway) ::DisconnectNamedPipe(c.pipe);
  ::CloseHandle(c.pipe);
  if (c.ov.hEvent) ::CloseHandle(c.ov.hEvent);
  if (c.stage == Connection::Answering) {
    std::lock_guard<std::mutex> lock(mutex_);
    requests_.erase(c.ticket);
  }
  // Last: c goes with its entry.
  connections_.erase(
      std::find_if(connections_.begin(), connections_.end(), [&c](const auto& entry) { return entry.get() == &c; }));
}

}  // namespace win32ui
