// `ddsdial.exe --set HZ` and `ddsdial.exe --get`: one exchange with the
// window running from this folder, then the process ends. Made in WinMain
// before any window, and never makes one: a script's call opens no window.
// And a second start of the window for the folder, which brings the window
// running already to the front instead.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ui/win32/remote_pipe_win32.h"

namespace win32ui {

// The arguments after the program's name, as Windows splits its command
// line, in UTF-8.
std::vector<std::string> CommandLineArguments();

// A command line split as shell32's CommandLineToArgvW splits it, the
// program's name first: blanks and tabs apart arguments outside quotes; 2n
// backslashes before a quote are n and the quote opens or closes a quoted
// part, 2n + 1 are n and a quote; other backslashes are themselves; inside
// quotes, two quotes are one and end the quoted part. The name itself runs
// to the next quote when it starts with one, else to the first blank, and
// knows no backslash rule. Ours, so that the program imports no shell32
// for this alone.
std::vector<std::wstring> SplitCommandLine(std::wstring_view line);

// The exit status when the arguments are a --set or --get (what it prints
// is already printed); nothing when they are not, and the window starts.
std::optional<int> RunRemoteClient(const std::vector<std::string>& args);

// With channel taken by another window, asks that window to come to the
// front, and lets it take the foreground: true when it did, and this start
// is to end (exit status 0). False when the window is to start: channel is
// then the claim it starts with (claimed anew when the other window went
// meanwhile), and a line on standard error has said why when another window
// holds it still.
bool RaisedRunningWindow(TChannelClaim& channel);

}  // namespace win32ui
