// Tells make run whether the port settings.ini names has a device now, by the
// program's own rules (the settings look-up, the timer's port number, the
// COM-name namespace), so the script never guesses differently from ddsdial:
//   configured_port PROGRAM_DIR
// prints "COMn DEVICE" and exits 0 when that port is present, prints "COMn"
// and exits 1 when it is not, exits 2 on a usage error.
#include <cstdio>
#include <string>

#include "app/Unit1.h"
#include "app/file_io.h"
#include "app/settings.h"
#include "serial/port_namespace.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: configured_port PROGRAM_DIR\n");
    return 2;
  }
  std::string dir = argv[1];
  if (dir.empty() || dir.back() != '/') dir += '/';
  const std::string path = dir + "settings.ini";
  // A first start writes the default file, whose port is the one to ask about.
  app::TSettings settings = app::TSettings::Parse(app::DefaultSettingsContent());
  if (app::FileExists(path)) {
    try {
      settings = app::LoadSettings(path);
    } catch (const app::EFileError& e) {
      std::fprintf(stderr, "%s\n", e.what());
      return 2;
    }
  }
  const int n = app::TimerPortNumber(settings.Value("COM"));
  const auto device = ports::PortNamespace(dir).Resolve(n);
  std::printf("COM%d%s%s\n", n, device ? " " : "", device ? device->c_str() : "");
  return device ? 0 : 1;
}
