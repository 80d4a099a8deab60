// The two arguments ddsdial answers itself, before any window exists:
// --version and --help print and end the program. Every other argument is
// left alone, and the program starts as it always has.
#pragma once

#include <cstdio>
#include <optional>
#include <string>

#include "serial/settings_folder.h"

namespace app {

// "ddsdial 0.1.0": the project's version.
std::string VersionText();

// What --help prints: what the program does, the folder its settings are in
// now and the rule behind it, how to pin a port, the Wayland choice.
std::string HelpText(const ports::SettingsFolderChoice& settings);

// The exit code when an argument asked for one of the texts (printed to
// out), nothing when the program is to start.
std::optional<int> HandleCommandLine(int argc, const char* const* argv, std::FILE* out);

}  // namespace app
