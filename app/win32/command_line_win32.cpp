// The command line on Windows: --help's settings folder as the rule chose it,
// the system's own COM numbers and scripts that wait for the program; /? as
// Windows programs take it. There is no toolkit of other options.
#include "app/command_line.h"
#include "app/win32/settings_folder_win32.h"

namespace app {

TSystemCommandLine SystemCommandLine() {
  std::string t =
      "Settings: settings.ini (the port and the frequency) is in\n"
      "  ";
  t += settings::DescribeSettingsFolder(ProcessSettingsFolder());
  t += "\n"
       "It is kept beside ddsdial.exe when that folder holds a settings.ini or can be\n"
       "written (a copy unzipped into a folder of the user's); otherwise, as in\n"
       "Program Files or on a read-only share, in %APPDATA%\\ddsdial\\, made at the\n"
       "first start. It is written at every change; nothing goes into the registry.\n"
       "\n"
       "Ports: the list holds COM1 to COM15 as Windows numbers the ports; the Device\n"
       "Manager shows the generator's under \"Ports (COM & LPT)\".\n"
       "\n"
       "ddsdial.exe is a Windows program: cmd.exe waits for it and sets ERRORLEVEL\n"
       "in a batch file or with start /wait, PowerShell when its output is taken\n"
       "(ddsdial.exe --get | Out-String).\n";
  return {t,
          "  /?         the same as --help\n"
          "Any other option that begins with -- is refused.\n",
          {"/?"},
          {}};
}

}  // namespace app
