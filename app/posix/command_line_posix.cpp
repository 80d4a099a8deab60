// The command line on Linux: --help's settings folder as the rule chose it,
// the COM numbers the program gives the serial devices, the Wayland choice,
// and the options Qt takes.
#include "app/command_line.h"
#include "serial/linux/port_namespace.h"
#include "serial/linux/settings_folder.h"

namespace app {
namespace {

// The options Qt's documentation gives for QGuiApplication and
// QApplication, and those its X11 platform takes besides (-nograb, -dograb,
// -name, -title, -visual). Qt takes each with one dash or two.
constexpr TOption kQtOptions[] = {
    {"-platform", true},
    {"-platformpluginpath", true},
    {"-platformtheme", true},
    {"-plugin", true},
    {"-qmljsdebugger", false, true},
    {"-qwindowgeometry", true},
    {"-qwindowicon", true},
    {"-qwindowtitle", true},
    {"-reverse"},
    {"-session", true},
    {"-style", true, true},
    {"-stylesheet", true, true},
    {"-widgetcount"},
    {"-display", true},
    {"-geometry", true},
    {"-nograb"},
    {"-dograb"},
    {"-name", true},
    {"-title", true},
    {"-visual", true},
};

}  // namespace

TSystemCommandLine SystemCommandLine() {
  const ports::SettingsFolderChoice& settings = ports::ProcessSettingsFolder();
  std::string t =
      "Settings: settings.ini (the port and the frequency) and ports/ are in\n"
      "  ";
  t += ports::DescribeSettingsFolder(settings);
  t += "\n"
       "They are kept beside the executable when its folder holds a settings.ini\n"
       "or can be written (a portable copy, a build tree); an installed copy, or\n"
       "one in a folder it cannot write, uses $XDG_CONFIG_HOME/ddsdial/\n"
       "(~/.config/ddsdial/) and makes it at its first start. A settings.ini that is\n"
       "a symbolic link stays one: saves go where it leads. A save keeps the file's\n"
       "owner and mode, and one in a folder that cannot be written goes in place.\n"
       "\n"
       "Ports: COM1-COM4 are ttyS0-ttyS3 (real UARTs, no console), COM5-COM9 ttyUSB0-4,\n"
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
       "and place itself; QT_QPA_PLATFORM=wayland runs it natively.\n";
  return {t,
          "Qt's own options (for example -platform xcb) go to Qt; any other option\n"
          "that begins with -- is refused.\n",
          {},
          kQtOptions};
}

}  // namespace app
