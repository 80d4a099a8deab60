// The Windows channel between a window and a script (app/remote_command.h):
// a named pipe, one per user and program folder. Plain Win32; the window's
// service of it is RemoteServer (remote_server_win32.h).
//
// Who may use a channel is settled three times over: the pipe's security
// descriptor has the user as its owner and gives the user alone access to
// it, the pipe takes no connection from another machine, and each end asks
// the system which user the other end's process runs as and talks to its
// own user only. The name only keeps users and program folders apart; since
// anybody may make a pipe of any name, it guards nothing.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "app/remote_command.h"

// After our headers: it turns names they declare into macros.
#include <windows.h>

namespace win32ui {

// The folder as Windows resolves it: its full path with long names, without
// a trailing separator (but for a drive's root), in capitals, since the file
// system takes a folder's name in any case. The same folder named another
// way ("c:\tools\..\Tools\dds\", "C:\TOOLS~1\DDS") gives the same text.
std::wstring CanonicalFolder(const std::string& folder);

// \\.\pipe\ddsdial-<the user's SID>-<RemoteChannelKey of the canonical
// folder>; empty when the user this process runs as cannot be told.
std::string PipeNameFor(const std::string& programFolder);

// Who runs the process at the other end of a connected pipe: the user this
// process runs as, anybody else (or nobody the system will name), or nobody
// any more, since that end has closed the connection. server: pipe is our
// end as the server, so the other end is the client; otherwise the other
// way round.
enum class TPeer { ourUser, otherUser, gone };
TPeer PeerOf(HANDLE pipe, bool server);

// Who owns a channel: the window that made its first pipe instance, and that
// holds the mutex of the channel's name. A second window of the folder finds
// either there already (TakenByAnother) and leaves the channel alone.
class TPipeChannel {
 public:
  enum TResult { Owned, TakenByAnother, Failed };
  TPipeChannel();
  ~TPipeChannel();
  TPipeChannel(const TPipeChannel&) = delete;
  TPipeChannel& operator=(const TPipeChannel&) = delete;

  // Makes the channel's first instance; why: the reason when the result is
  // not Owned.
  TResult Open(const std::string& pipeName, std::string& why);
  // The instance Open made, handed over once; then each new one, for the
  // next client: overlapped, byte mode, local clients only, the user's alone.
  // INVALID_HANDLE_VALUE when none can be made (GetLastError says why).
  HANDLE TakeFirst();
  HANDLE NewInstance();
  const std::string& Name() const { return name_; }

 private:
  HANDLE Create(bool first);

  std::string name_;
  // The security descriptor every instance is made with, and what it points to.
  std::vector<BYTE> owner_;
  std::vector<BYTE> acl_;
  SECURITY_DESCRIPTOR descriptor_{};
  HANDLE first_ = INVALID_HANDLE_VALUE;
  HANDLE ownerMutex_ = nullptr;
};

// The channel of programFolder as a window claims it when it starts: Owned,
// with the channel to serve, when no other window holds it; TakenByAnother
// while a window of the folder runs (it holds the owner's mark, whether or
// not it answers); Failed, with why, when the channel cannot be had at all.
struct TChannelClaim {
  TPipeChannel::TResult result = TPipeChannel::Failed;
  std::unique_ptr<TPipeChannel> channel;  // Owned
  std::string why;                        // Failed
};
TChannelClaim ClaimChannel(const std::string& programFolder);

// One request and its answer over the channel of programFolder, within
// kRemoteConnectMs and kRemoteAnswerMs; never starts a window. lendForeground:
// the window at the other end may take the foreground from this process,
// which Windows lets only a process the user has just started do.
app::TRemoteReply Exchange(const std::string& programFolder, const std::string& request, bool lendForeground = false);

}  // namespace win32ui
