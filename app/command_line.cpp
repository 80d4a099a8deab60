#include "app/command_line.h"

#include "app/remote_command.h"
#include "app/rigctl.h"

#ifndef DDSDIAL_VERSION
#error "DDSDIAL_VERSION comes from the project's version in CMakeLists.txt"
#endif

namespace app {

std::string VersionText() { return std::string("ddsdial ") + DDSDIAL_VERSION + "\n"; }

std::string HelpText() {
  const TSystemHelp system = SystemHelp();
  std::string t =
      "Usage: ddsdial [--rigctld [[ADDRESS:]PORT]]\n"
      "       ddsdial --set HZ | --get | --help | --version\n"
      "\n"
      "ddsdial sets the output frequency of a DDS signal generator on a USB serial\n"
      "port. Its small window stays on top: the mouse wheel steps the digit at the\n"
      "caret, digits typed into the field replace it. Every 3000 ms ddsdial checks\n"
      "that the port picked in the lower right corner is there, opens it again by\n"
      "itself after an unplug, and sends the frequency in hertz as ASCII digits\n"
      "(19200 baud, 8 data bits, no parity, 1 stop bit).\n"
      "\n";
  t += system.notes;
  t += "\n"
       "Options:\n";
  t += kRemoteHelp;
  t += kRigctlHelp;
  t += "  --help     print this text and exit\n"
       "  --version  print the version and exit\n";
  t += system.otherArguments;
  return t;
}

std::optional<std::string> AskedText(const std::vector<std::string_view>& args) {
  for (std::string_view a : args) {
    if (a == "--version") return VersionText();
    if (a == "--help" || a == "-h") return HelpText();
  }
  return std::nullopt;
}

std::optional<int> HandleCommandLine(int argc, const char* const* argv, std::FILE* out) {
  std::vector<std::string_view> args;
  for (int i = 1; i < argc; ++i) args.emplace_back(argv[i] ? argv[i] : "");
  const std::optional<std::string> text = AskedText(args);
  if (!text) return std::nullopt;
  std::fputs(text->c_str(), out);
  return std::fflush(out) == 0 ? 0 : 1;
}

}  // namespace app
