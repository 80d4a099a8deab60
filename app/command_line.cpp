#include "app/command_line.h"

#include <algorithm>

#include "app/remote_command.h"
#include "app/rigctl.h"

#ifndef DDSDIAL_VERSION
#error "DDSDIAL_VERSION comes from the project's version in CMakeLists.txt"
#endif

namespace app {
namespace {

// The options ddsdial itself takes.
constexpr TOption kOwnOptions[] = {
    {"--help"},
    {"-h"},
    {"--version"},
    {"--set", true},
    {"--get"},
    // Its value is optional, so the argument after it is not taken for one
    // here; RigctlArgument reads it.
    {"--rigctld", false, true},
};

bool StartsWith(std::string_view text, std::string_view prefix) { return text.substr(0, prefix.size()) == prefix; }

// The option of options that arg is; nothing when it is none of them.
const TOption* Matching(std::span<const TOption> options, std::string_view arg) {
  for (const TOption& o : options) {
    if (arg == o.name) return &o;
    if (o.joinedValue && StartsWith(arg, o.name) && arg.size() > o.name.size() && arg[o.name.size()] == '=') {
      // Its value is in the argument itself.
      static constexpr TOption kJoined{};
      return &kJoined;
    }
  }
  return nullptr;
}

// The argument as one line can show it.
std::string Shown(std::string_view arg) {
  std::string out(arg.substr(0, 64));
  for (char& c : out) {
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = '?';
  }
  if (arg.size() > out.size()) out += "...";
  return out;
}

// The first long option among args that is neither ours nor the toolkit's;
// the values of options that take one are not options themselves.
std::optional<std::string_view> UnknownLongOption(const std::vector<std::string_view>& args,
                                                  std::span<const TOption> toolkit) {
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string_view a = args[i];
    // "--platform" is "-platform" to the toolkit.
    const TOption* known = Matching(kOwnOptions, a);
    if (!known) known = Matching(toolkit, StartsWith(a, "--") ? a.substr(1) : a);
    if (known) {
      if (known->takesValue) ++i;
      continue;
    }
    // "--" alone asks for nothing.
    if (StartsWith(a, "--") && a.size() > 2) return a;
  }
  return std::nullopt;
}

}  // namespace

std::string VersionText() { return std::string("ddsdial ") + DDSDIAL_VERSION + "\n"; }

std::string HelpText() {
  const TSystemCommandLine system = SystemCommandLine();
  std::string t =
      "Usage: ddsdial [--rigctld [[ADDRESS:]PORT]]\n"
      "       ddsdial --set HZ | --get | --help | --version\n"
      "\n"
      "ddsdial sets the output frequency of a DDS signal generator on a USB serial\n"
      "port. Its small window stays on top: the mouse wheel steps the digit at the\n"
      "caret, digits typed into the field replace it. Every 3000 ms ddsdial checks\n"
      "that the port picked in the lower right corner is there, opens it again by\n"
      "itself after an unplug, and sends the frequency in hertz as ASCII digits\n"
      "(19200 baud, 8 data bits, no parity, 1 stop bit). Started again from the\n"
      "same folder, it brings the window already running to the front.\n"
      "\n";
  t += system.notes;
  t += "\n"
       "Options:\n";
  t += kRemoteHelp;
  t += kRigctlHelp;
  t += "  --help     print this text and exit\n"
       "  --version  print the version and exit\n";
  t += system.otherArguments;
  t += "\n";
  t += kRemoteExitHelp;
  return t;
}

std::optional<TCommandLineAnswer> AnswerCommandLine(const std::vector<std::string_view>& args) {
  const TSystemCommandLine system = SystemCommandLine();
  if (const std::optional<std::string_view> unknown = UnknownLongOption(args, system.toolkitOptions)) {
    return TCommandLineAnswer{2, {}, "ddsdial: unknown option " + Shown(*unknown) + " (ddsdial --help lists them)\n"};
  }
  for (std::string_view a : args) {
    if (a == "--version") return TCommandLineAnswer{0, VersionText(), {}};
    if (a == "--help" || a == "-h" ||
        std::find(system.helpSpellings.begin(), system.helpSpellings.end(), a) != system.helpSpellings.end()) {
      return TCommandLineAnswer{0, HelpText(), {}};
    }
  }
  return std::nullopt;
}

std::optional<int> HandleCommandLine(int argc, const char* const* argv, std::FILE* out, std::FILE* err) {
  std::vector<std::string_view> args;
  for (int i = 1; i < argc; ++i) args.emplace_back(argv[i] ? argv[i] : "");
  const std::optional<TCommandLineAnswer> answer = AnswerCommandLine(args);
  if (!answer) return std::nullopt;
  std::fputs(answer->out.c_str(), out);
  std::fputs(answer->err.c_str(), err);
  // Output that did not get out is a failure a script must see.
  const bool written = std::fflush(out) == 0 && std::fflush(err) == 0;
  return written || answer->exitCode != 0 ? answer->exitCode : 1;
}

}  // namespace app
