// `ddsdial --set HZ` and `ddsdial --get`: one exchange with the window
// running from this folder, then the process ends. Made before any
// QApplication, and never makes one: a script's call never opens a window.
// And a second start of the window for the folder, which brings the window
// running already to the front instead.
#pragma once

#include <optional>

#include "ui/qt/remote_socket.h"

namespace qtui {

// The exit status when the arguments are a --set or --get (what it prints
// is already printed); nothing when they are not, and the window starts.
std::optional<int> RunRemoteClient(int argc, char** argv);

// With channel taken by another window, asks that window to come to the
// front: true when it did, and this start is to end (exit status 0). False
// when the window is to start: channel is then the claim it starts with
// (claimed anew when the other window went meanwhile), and a line on
// standard error has said why when another window holds it still.
bool RaisedRunningWindow(TChannelClaim& channel);

}  // namespace qtui
