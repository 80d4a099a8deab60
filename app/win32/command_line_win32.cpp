// The command line on Windows: --help's settings.ini beside ddsdial.exe,
// the system's own COM numbers and scripts that wait for the program; /? as
// Windows programs take it. There is no toolkit of other options.
#include "app/command_line.h"
#include "app/file_io.h"

namespace app {

TSystemCommandLine SystemCommandLine() {
  std::string t =
      "Settings: settings.ini (the port and the frequency) is in\n"
      "  ";
  t += SettingsFolder();
  t += "\n"
       "beside ddsdial.exe, written at every change; nothing goes into the registry.\n"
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
