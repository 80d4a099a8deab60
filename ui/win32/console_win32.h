// Where ddsdial.exe prints: --help, --version, a script's --set and --get,
// the window's notice about the channel. It is a GUI program, which Windows
// starts without a console of its own. What it writes goes to the standard
// handle its starter gave it (a pipe or a file: the redirections of cmd and
// PowerShell, a test's); a script's call without one writes into the
// console of the process that started it, when that has one (cmd.exe run
// by hand).
#pragma once

#include <string_view>

namespace win32ui {

enum class TStream { out, err };

// text: UTF-8, lines ending in LF; each goes out as CR LF, as the C
// runtime's text mode writes them, in the system's ANSI code page (a
// character it lacks as '?'), or to a console as its characters. parentConsole: with no standard handle, attach to the
// parent's console (never for the window: a console it is attached to takes
// the process with it when it closes). False when nothing took the text.
bool Print(TStream stream, std::string_view text, bool parentConsole);

}  // namespace win32ui
