// The arguments ddsdial answers itself, before any window exists: --version
// and --help print and end the program. Every other argument is left alone,
// and the program starts as it always has (a script's --set and --get are
// app/remote_command.h's).
#pragma once

#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace app {

// "ddsdial 0.1.0": the project's version.
std::string VersionText();

// What --help prints: the usage, what the program does, this system's notes,
// the options, and what becomes of other arguments.
std::string HelpText();

// The part of --help that differs between the systems, defined in each
// one's file (command_line_posix.cpp, command_line_win32.cpp).
struct TSystemHelp {
  // Paragraphs between what the program does and its options: where the
  // settings are and why, how ports are named, anything else of the system.
  std::string notes;
  // The line after the options.
  std::string otherArguments;
};
TSystemHelp SystemHelp();

// The text the first --version or --help (-h) among the arguments after the
// program's name asks for; nothing when there is none and the program starts.
std::optional<std::string> AskedText(const std::vector<std::string_view>& args);

// The exit code when an argument asked for one of the texts (printed to
// out), nothing when the program is to start.
std::optional<int> HandleCommandLine(int argc, const char* const* argv, std::FILE* out);

}  // namespace app
