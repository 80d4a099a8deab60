#include "ui/qt/remote_socket.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "app/posix/unique_fd.h"

namespace qtui {
namespace {

std::string Reason(int err) { return std::strerror(err); }

bool SameFile(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

// The uid the kernel recorded for the other end when it connected.
std::optional<uid_t> PeerUid(int fd) {
  ucred cred{};
  socklen_t len = sizeof cred;
  if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0) return std::nullopt;
  return cred.uid;
}

bool SetTimeout(int fd, int option, int ms) {
  timeval tv{ms / 1000, (ms % 1000) * 1000};
  return ::setsockopt(fd, SOL_SOCKET, option, &tv, sizeof tv) == 0;
}

std::optional<sockaddr_un> Address(const std::string& path) {
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  if (path.size() >= sizeof addr.sun_path) return std::nullopt;
  std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
  return addr;
}

using Fd = app::UniqueFd;

// Connections the kernel keeps waiting for a window that serves as many as
// it may at once (kRemoteClientsMax): they wait there, each within its own
// time-out, rather than being turned away. Beyond these, a client's connect
// waits for a place (kRemoteConnectMs).
constexpr int kBacklog = 128;

app::TRemoteReply Unreachable(std::string why) { return {app::TRemoteReply::Unreachable, std::move(why)}; }

}  // namespace

std::string RuntimeFolder() {
  // A relative XDG_RUNTIME_DIR is no valid one and counts as none.
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  if (runtime && runtime[0] == '/') return std::string(runtime) + "/ddsdial";
  const std::string uid = std::to_string(::geteuid());
  const std::string session = "/run/user/" + uid;
  std::string why;
  if (CheckOwnFolder(session, false, why) == TFolderState::Ours) return session + "/ddsdial";
  return "/tmp/ddsdial-" + uid;
}

TFolderState CheckOwnFolder(const std::string& path, bool create, std::string& why) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0) {
    if (errno != ENOENT) {
      why = path + ": " + Reason(errno);
      return TFolderState::Foreign;
    }
    if (!create) {
      why = path + " does not exist";
      return TFolderState::Missing;
    }
    // Made with no permission for anyone else; under /tmp another user may
    // have got there first, which the checks below catch.
    if (::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) {
      why = "cannot create " + path + ": " + Reason(errno);
      return TFolderState::Foreign;
    }
    if (::lstat(path.c_str(), &st) != 0) {
      why = path + ": " + Reason(errno);
      return TFolderState::Foreign;
    }
  }
  if (!S_ISDIR(st.st_mode)) {
    why = path + " is not a folder";
    return TFolderState::Foreign;
  }
  if (st.st_uid != ::geteuid()) {
    why = path + " belongs to another user";
    return TFolderState::Foreign;
  }
  if ((st.st_mode & 077) != 0) {
    why = path + " is open to other users";
    return TFolderState::Foreign;
  }
  return TFolderState::Ours;
}

std::optional<TChannelPaths> ChannelPathsFor(const std::string& runtimeFolder, const std::string& programFolder) {
  // The same folder reached through a link or with a trailing separator is
  // the same settings.ini, so it must give the same channel.
  std::string canonical = programFolder;
  if (char* real = ::realpath(programFolder.c_str(), nullptr)) {
    canonical = real;
    std::free(real);
  }
  while (canonical.size() > 1 && canonical.back() == '/') canonical.pop_back();
  const std::string base = runtimeFolder + "/" + app::RemoteChannelKey(canonical);
  TChannelPaths paths{base + ".sock", base + ".lock"};
  if (!Address(paths.socket)) return std::nullopt;
  return paths;
}

TOwnedChannel::TResult TOwnedChannel::Open(const TChannelPaths& paths, std::string& why) {
  Close();
  paths_ = paths;
  // A window that leaves removes its lock file while it still holds it; a
  // lock won on the file it removed guards nothing, so the file locked must
  // still be the one under the name.
  for (int attempt = 0; lockFd_ < 0; ++attempt) {
    if (attempt == 3) {
      why = paths.lock + " keeps changing";
      return Failed;
    }
    const int fd = ::open(paths.lock.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NOCTTY, 0600);
    if (fd < 0) {
      why = paths.lock + ": " + Reason(errno);
      return Failed;
    }
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
      const int err = errno;
      ::close(fd);
      if (err == EWOULDBLOCK) return TakenByAnother;
      why = paths.lock + ": " + Reason(err);
      return Failed;
    }
    struct stat held {
    }, named{};
    if (::fstat(fd, &held) == 0 && ::stat(paths.lock.c_str(), &named) == 0 && SameFile(held, named)) {
      lockFd_ = fd;
    } else {
      ::close(fd);
    }
  }
  // Holding the lock, nobody else serves this channel: a socket still there
  // is what a killed window left behind.
  ::unlink(paths.socket.c_str());
  listenFd_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (listenFd_ < 0) {
    why = Reason(errno);
    Close();
    return Failed;
  }
  const sockaddr_un addr = *Address(paths.socket);
  // bind() makes the socket's file with the mode the umask leaves, so the
  // umask says 0600 from its first moment. The umask is the process's; the
  // other threads (the port's event thread, Qt's) make no files meanwhile.
  const mode_t oldMask = ::umask(0177);
  const int bound = ::bind(listenFd_, reinterpret_cast<const sockaddr*>(&addr), sizeof addr);
  const int bindErr = errno;
  ::umask(oldMask);
  if (bound != 0 || ::listen(listenFd_, kBacklog) != 0) {
    why = paths.socket + ": " + Reason(bound != 0 ? bindErr : errno);
    Close();
    return Failed;
  }
  return Owned;
}

void TOwnedChannel::Close() {
  if (listenFd_ >= 0) {
    ::close(listenFd_);
    ::unlink(paths_.socket.c_str());
    listenFd_ = -1;
  }
  if (lockFd_ >= 0) {
    ::unlink(paths_.lock.c_str());
    ::close(lockFd_);
    lockFd_ = -1;
  }
}

TOwnedChannel::~TOwnedChannel() { Close(); }

TChannelClaim ClaimChannel(const std::string& programFolder) {
  TChannelClaim claim;
  const std::string runtime = RuntimeFolder();
  if (CheckOwnFolder(runtime, true, claim.why) != TFolderState::Ours) return claim;
  const std::optional<TChannelPaths> paths = ChannelPathsFor(runtime, programFolder);
  if (!paths) {
    claim.why = "the path of " + runtime + " is too long for a socket";
    return claim;
  }
  claim.channel = std::make_unique<TOwnedChannel>();
  claim.result = claim.channel->Open(*paths, claim.why);
  if (claim.result != TOwnedChannel::Owned) claim.channel.reset();
  return claim;
}

int AcceptOwnPeer(int listenFd) {
  for (;;) {
    const int fd = ::accept4(listenFd, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
    if (fd < 0) {
      if (errno == EINTR || errno == ECONNABORTED) continue;
      return -1;
    }
    // Only root gets past the socket's mode; the window talks to its own
    // user alone all the same.
    if (PeerUid(fd) == ::geteuid()) return fd;
    ::close(fd);
  }
}

app::TRemoteReply Exchange(const std::string& programFolder, const std::string& request) {
  const std::string runtime = RuntimeFolder();
  std::string why;
  switch (CheckOwnFolder(runtime, false, why)) {
    case TFolderState::Missing:
      return {app::TRemoteReply::NoWindow, programFolder};
    case TFolderState::Foreign:
      return Unreachable(why);
    case TFolderState::Ours:
      break;
  }
  const std::optional<TChannelPaths> paths = ChannelPathsFor(runtime, programFolder);
  if (!paths) return Unreachable("the path of " + runtime + " is too long for a socket");
  Fd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (fd.get() < 0) return Unreachable(Reason(errno));
  // A window whose backlog is full would keep a blocking connect waiting;
  // the send time-out bounds it.
  SetTimeout(fd.get(), SO_SNDTIMEO, app::kRemoteConnectMs);
  const sockaddr_un addr = *Address(paths->socket);
  if (::connect(fd.get(), reinterpret_cast<const sockaddr*>(&addr), sizeof addr) != 0) {
    if (errno == ENOENT || errno == ECONNREFUSED) return {app::TRemoteReply::NoWindow, programFolder};
    if (errno == EAGAIN || errno == EINPROGRESS) return Unreachable("the window takes no connection");
    return Unreachable(paths->socket + ": " + Reason(errno));
  }
  if (PeerUid(fd.get()) != ::geteuid()) return Unreachable(paths->socket + " is served by another user");
  // A window that turns a connection away closes it at once: what the
  // client sees then is a broken pipe or a reset as often as an end.
  constexpr char kTurnedAway[] = "the window closed the connection without an answer";
  if (::send(fd.get(), request.data(), request.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(request.size())) {
    if (errno == EPIPE || errno == ECONNRESET) return Unreachable(kTurnedAway);
    return Unreachable("cannot send the request: " + Reason(errno));
  }

  std::string answer;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(app::kRemoteAnswerMs);
  for (;;) {
    const size_t eol = answer.find('\n');
    if (eol != std::string::npos) return {app::TRemoteReply::Answered, answer.substr(0, eol)};
    if (answer.size() >= app::kRemoteAnswerMax) return Unreachable("the answer is too long");
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return Unreachable("no answer within " + std::to_string(app::kRemoteAnswerMs / 1000) + " s");
    pollfd p{fd.get(), POLLIN, 0};
    const int ready = ::poll(&p, 1, static_cast<int>(left.count()));
    if (ready < 0 && errno != EINTR) return Unreachable(Reason(errno));
    if (ready <= 0) continue;
    char buf[512];
    const ssize_t n = ::recv(fd.get(), buf, std::min(sizeof buf, app::kRemoteAnswerMax - answer.size()), 0);
    if (n < 0 && errno == EINTR) continue;
    if (n == 0 || (n < 0 && errno == ECONNRESET)) return Unreachable(kTurnedAway);
    if (n < 0) return Unreachable(Reason(errno));
    answer.append(buf, static_cast<size_t>(n));
  }
}

}  // namespace qtui
