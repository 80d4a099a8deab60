// The Linux channel between a window and a script (app/remote_command.h):
// a Unix stream socket in a folder of the user's alone. Plain POSIX; the
// window's non-blocking service of it is RemoteServer.
//
// Who may use a channel is settled three times over: the folder is the
// user's with mode 0700, the socket is made with mode 0600, and each end
// asks the kernel who the other is (SO_PEERCRED) and talks to its own user
// only. The name is only there to keep the program folders apart.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "app/remote_command.h"

namespace qtui {

// $XDG_RUNTIME_DIR/ddsdial. Without XDG_RUNTIME_DIR (cron, su, a bare
// container) /run/user/<uid>/ddsdial when the system keeps that folder for
// the user, so a script without a session still finds the window of the
// desktop; otherwise /tmp/ddsdial-<uid>.
std::string RuntimeFolder();

enum class TFolderState { Ours, Missing, Foreign };
// Whether path is a folder of this user alone: a real folder (no link),
// owned by the effective user, no permission for group or others. With
// create, a missing one is made so. why: the reason when it is not Ours.
TFolderState CheckOwnFolder(const std::string& path, bool create, std::string& why);

// The socket and its lock file for one program folder.
struct TChannelPaths {
  std::string socket;
  std::string lock;
};
// Nothing when the socket's path would not fit into a socket address.
std::optional<TChannelPaths> ChannelPathsFor(const std::string& runtimeFolder, const std::string& programFolder);

// A listening channel, owned as long as the object lives: the lock file is
// held, so no other window takes the channel over, and a socket left by a
// window that was killed is recognised by its lock being free.
class TOwnedChannel {
 public:
  enum TResult { Owned, TakenByAnother, Failed };
  // why: the reason when the result is not Owned.
  TResult Open(const TChannelPaths& paths, std::string& why);
  TOwnedChannel() = default;
  ~TOwnedChannel();
  TOwnedChannel(const TOwnedChannel&) = delete;
  TOwnedChannel& operator=(const TOwnedChannel&) = delete;
  // The listening socket, non-blocking; -1 when not Owned.
  int ListenFd() const { return listenFd_; }

 private:
  void Close();
  TChannelPaths paths_;
  int lockFd_ = -1;
  int listenFd_ = -1;
};

// The channel of programFolder as a window claims it when it starts: Owned,
// with the channel to serve, when no other window holds it; TakenByAnother
// while a window of the folder runs (its lock is held, whether or not it
// answers); Failed, with why, when the channel cannot be had at all.
struct TChannelClaim {
  TOwnedChannel::TResult result = TOwnedChannel::Failed;
  std::unique_ptr<TOwnedChannel> channel;  // Owned
  std::string why;                         // Failed
};
TChannelClaim ClaimChannel(const std::string& programFolder);

// The next connection waiting on a listening socket, non-blocking, from
// the window's own user; connections of anyone else are closed unread on
// the way. -1 when none is waiting or accept() failed; errno says which.
int AcceptOwnPeer(int listenFd);

// One request and its answer over the channel of programFolder, within
// kRemoteConnectMs and kRemoteAnswerMs; never starts a window.
app::TRemoteReply Exchange(const std::string& programFolder, const std::string& request);

}  // namespace qtui
