// Tells make run, by the program's own rules, where a ddsdial keeps its
// settings and which USB serial ports have a device now, so the script never
// guesses differently from the program:
//   port_survey DDSDIAL        (the ddsdial executable)
// prints
//   settings FOLDER            where settings.ini and ports/ are (or will be)
//   configured COMn            the port settings.ini names (the default
//                              file's on a first start)
//   present COMn DEVICE NAME   one line for each USB serial port with a
//                              device: COM5-COM15 of the fixed map, and every
//                              port pinned by a link in ports/
// and exits 0 when at least one port is present, 1 when none is, 2 on a
// usage or settings error.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "app/Unit1.h"
#include "app/file_io.h"
#include "app/settings.h"
#include "serial/linux/port_namespace.h"
#include "serial/linux/settings_folder.h"

namespace {

// The first COM number of the fixed map that is a USB adapter (ttyUSB0).
constexpr int kFirstUsbPort = 5;

std::string Env(const char* name) {
  const char* v = std::getenv(name);
  return v ? v : "";
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: port_survey DDSDIAL\n");
    return 2;
  }
  std::string exe = argv[1];
  const auto slash = exe.rfind('/');
  const std::string exeDir = slash == std::string::npos ? "./" : exe.substr(0, slash + 1);
  const std::string folder = ports::ChooseSettingsFolder(exeDir, Env("XDG_CONFIG_HOME"), Env("HOME")).folder;
  std::printf("settings %s\n", folder.c_str());

  app::TSettings settings = app::TSettings::Parse(app::DefaultSettingsContent());
  if (app::FileExists(folder + "settings.ini")) {
    try {
      settings = app::LoadSettings(folder + "settings.ini");
    } catch (const app::EFileError& e) {
      std::fprintf(stderr, "%s\n", e.what());
      return 2;
    }
  }
  std::printf("configured COM%d\n", app::TimerPortNumber(settings.Value("COM")));

  const std::string pinned = folder + "ports/";
  bool any = false;
  for (const ports::PortInfo& p : ports::PortNamespace(folder).List()) {
    if (p.number < kFirstUsbPort && p.devicePath.rfind(pinned, 0) != 0) continue;
    std::printf("present COM%d %s %s\n", p.number, p.devicePath.c_str(), p.description.c_str());
    any = true;
  }
  return any ? 0 : 1;
}
