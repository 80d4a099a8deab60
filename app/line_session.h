// One connection of a server whose clients send request after request, a
// line each, and keep the connection for as long as they like: the bytes it
// has sent and not yet had answered, and the answers it has not yet taken.
// Both are bounded, so that no client, flooding or stalled, costs the window
// more than a fixed amount of memory or holds it up for more than one answer
// at a time. The transport reads, writes and closes; this object tells it
// when. Nothing here touches a socket.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "app/control_channel.h"

namespace app {

class TLineSession {
 public:
  // lineMax: the longest line taken, its LF included; outputMax: the most
  // answer bytes held for a client that does not take them.
  TLineSession(size_t lineMax, size_t outputMax) : lineMax_(lineMax), outputMax_(outputMax) {}

  // The transport reads only while this holds: no whole line waits to be
  // answered, and the client is neither done nor to be dropped. So what is
  // held of its input never exceeds one read and one line.
  bool WantsInput() const;
  // Takes bytes as they were read.
  void Feed(std::string_view bytes);
  // The client has closed its sending end (a script's `echo f | nc`): the
  // lines it sent whole are still answered, half a line is not.
  void EndOfInput();

  // A whole line waits to be answered.
  bool HasLine() const;
  // Hands the first waiting line, without its LF (and a CR before it), to
  // handler and queues the answer to be written. After an answer that hangs
  // up, the lines sent after it are dropped unanswered.
  void AnswerOne(const TSessionHandler& handler);

  // The bytes waiting to be written; Written drops the first n of them.
  std::string_view Output() const { return std::string_view(out_).substr(outStart_); }
  void Written(size_t n);

  // The transport closes the connection: a line ran past lineMax, or the
  // answers not taken past outputMax (the client is dropped at once), or
  // the client is done and everything it was answered has been written.
  bool Finished() const;
  // Dropped, not done: the client broke a limit.
  bool Dropped() const { return overlong_ || backedUp_; }

 private:
  size_t lineMax_;
  size_t outputMax_;
  std::string in_;
  std::string out_;
  size_t outStart_ = 0;
  bool inputEnded_ = false;
  bool hungUp_ = false;
  bool overlong_ = false;
  bool backedUp_ = false;
};

}  // namespace app
