// The arguments ddsdial answers itself, before any window exists: --version
// and --help print and end the program, and a long option that is neither
// ours nor the window toolkit's is refused, so that a mistyped --set never
// starts a window a script would wait for. The window toolkit's own options
// are left alone, and the program starts as it always has (a script's --set
// and --get are app/remote_command.h's).
#pragma once

#include <cstdio>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace app {

// "ddsdial 0.1.0": the project's version.
std::string VersionText();

// What --help prints: the usage, what the program does, this system's notes,
// the options, and what becomes of other arguments.
std::string HelpText();

// An option as a command line may give it: the program's own with two
// dashes ("--set"); the window toolkit's as its documentation spells it,
// with one ("-platform"), which the toolkit takes with two as well.
struct TOption {
  std::string_view name;
  // The next argument is its value ("--set 7050000", "-platform xcb").
  bool takesValue = false;
  // Also written with its value after '=' ("-style=fusion").
  bool joinedValue = false;
};

// The parts of the command line that differ between the systems, defined in
// each one's file (command_line_posix.cpp, command_line_win32.cpp).
struct TSystemCommandLine {
  // Paragraphs between what the program does and its options: where the
  // settings are and why, how ports are named, anything else of the system.
  std::string notes;
  // The line after the options.
  std::string otherArguments;
  // The system's own ways of asking for the help, besides --help and -h.
  std::vector<std::string_view> helpSpellings;
  // The options the window toolkit takes from the command line: Qt's on
  // Linux, none on Windows.
  std::span<const TOption> toolkitOptions;
};
TSystemCommandLine SystemCommandLine();

// What the arguments after the program's name come to before any window.
struct TCommandLineAnswer {
  int exitCode = 0;
  std::string out;  // standard output
  std::string err;  // standard error, one line
};
// The text the first --version or --help among args asks for, or the refusal
// of the first long option the program does not know (exit status 2);
// nothing when the program is to go on (a script's call, or the window).
std::optional<TCommandLineAnswer> AnswerCommandLine(const std::vector<std::string_view>& args);

// AnswerCommandLine on main's arguments, printed to out and err; the exit
// code when the program is to end here.
std::optional<int> HandleCommandLine(int argc, const char* const* argv, std::FILE* out, std::FILE* err);

}  // namespace app
