// `ddsdial --set HZ` and `ddsdial --get`: one exchange with the window
// running from this folder, then the process ends. Made before any
// QApplication, and never makes one: a script's call never opens a window.
#pragma once

#include <optional>

namespace qtui {

// The exit status when the arguments are a --set or --get (what it prints
// is already printed); nothing when they are not, and the window starts.
std::optional<int> RunRemoteClient(int argc, char** argv);

}  // namespace qtui
