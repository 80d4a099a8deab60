// `ddsdial.exe --set HZ` and `ddsdial.exe --get`: one exchange with the
// window running from this folder, then the process ends. Made in WinMain
// before any window, and never makes one: a script's call opens no window.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace win32ui {

// The arguments after the program's name, as Windows splits its command
// line, in UTF-8.
std::vector<std::string> CommandLineArguments();

// The exit status when the arguments are a --set or --get (what it prints
// is already printed); nothing when they are not, and the window starts.
std::optional<int> RunRemoteClient(const std::vector<std::string>& args);

}  // namespace win32ui
