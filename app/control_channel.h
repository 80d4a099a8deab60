// What the transport of a control channel hands its requests to. A
// transport (the scripts' Unix socket or named pipe, a TCP server) owns the
// connections, reads request lines and writes back answers; the handler is
// the protocol, and it reaches the window only through TForm1's one way in
// (SetFrequency, State). So a second protocol on a transport of its own
// plugs in as the first does, and no transport knows TForm1.
#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace app {

// Gives one request line, without its LF, the bytes to write back: the
// answer's lines with their LFs, or nothing when there is nothing to say.
// Transports call it on the GUI thread; it raises nothing.
using TRequestHandler = std::function<std::string(std::string_view line)>;

// A connection that carries request after request (the rig-control
// server's) also needs to hear that the client is done: its quit is answered
// like any request, and then the connection ends.
struct TSessionAnswer {
  std::string bytes;    // the answer's lines with their LFs
  bool hangUp = false;  // close the connection once bytes are written
};
using TSessionHandler = std::function<TSessionAnswer(std::string_view line)>;

}  // namespace app
