#include "app/command_line.h"

#include <string_view>

#include "app/remote_command.h"
#include "serial/port_namespace.h"

#ifndef DDSDIAL_VERSION
#error "DDSDIAL_VERSION comes from the project's version in CMakeLists.txt"
#endif

namespace app {

std::string VersionText() { return std::string("ddsdial ") + DDSDIAL_VERSION + "\n"; }

std::string HelpText(const ports::SettingsFolderChoice& settings) {
  std::string t =
      "Usage: ddsdial [--set HZ | --get | --help | --version]\n"
      "\n"
      "ddsdial sets the output frequency of a DDS signal generator on a USB serial\n"
      "port. Its small window stays on top: the mouse wheel steps the digit at the\n"
      "caret, digits typed into the field replace it. Every 3000 ms ddsdial checks\n"
      "that the port picked in the lower right corner is there, opens it again by\n"
      "itself after an unplug, and sends the frequency in hertz as ASCII digits\n"
      "(19200 baud, 8 data bits, no parity, 1 stop bit).\n"
      "\n"
      "Settings: settings.ini (the port and the frequency) and ports/ are in\n"
      "  ";
  t += ports::DescribeSettingsFolder(settings);
  t += "\n"
       "They are kept beside the executable when its folder holds a settings.ini\n"
       "or can be written (a portable copy, a build tree); an installed copy, or\n"
       "one in a folder it cannot write, uses $XDG_CONFIG_HOME/ddsdial/\n"
       "(~/.config/ddsdial/) and makes it at its first start.\n"
       "\n"
       "Ports: COM1-COM4 are ttyS0-ttyS3 (real UARTs only), COM5-COM9 ttyUSB0-ttyUSB4,\n"
       "COM10-COM15 ttyACM0-ttyACM5. To keep the generator on one COM number, link\n"
       "its stable name into ports/ in the settings folder, for example\n"
       "  ln -s /dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A50285BI-if00-port0 \\\n"
       "        ";
  t += settings.folder;
  t += "ports/COM7\n"
       "A port that is there but cannot be opened (no permission, held by another\n"
       "program) is reported on standard error.\n"
       "\n"
       "On a Wayland session ddsdial runs through XWayland, where it can stay on top\n"
       "and place itself; QT_QPA_PLATFORM=wayland runs it natively.\n"
       "\n"
       "Options:\n";
  t += kRemoteHelp;
  t += "  --help     print this text and exit\n"
       "  --version  print the version and exit\n"
       "Other arguments are Qt's own (for example -platform xcb).\n";
  return t;
}

std::optional<int> HandleCommandLine(int argc, const char* const* argv, std::FILE* out) {
  for (int i = 1; i < argc; ++i) {
    const std::string_view a = argv[i] ? argv[i] : "";
    std::string text;
    if (a == "--version") {
      text = VersionText();
    } else if (a == "--help" || a == "-h") {
      text = HelpText(ports::ProcessSettingsFolder());
    } else {
      continue;
    }
    std::fputs(text.c_str(), out);
    return std::fflush(out) == 0 ? 0 : 1;
  }
  return std::nullopt;
}

}  // namespace app
