#include "ui/qt/platform_choice.h"

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

namespace qtui {
namespace {

bool ConnectUnix(const std::string& path, bool abstract) {
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  const size_t offset = abstract ? 1 : 0;
  if (path.size() + offset >= sizeof addr.sun_path) return false;
  std::memcpy(addr.sun_path + offset, path.data(), path.size());
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  const auto len = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + offset + path.size() + (abstract ? 0 : 1));
  const bool ok = ::connect(fd, reinterpret_cast<const sockaddr*>(&addr), len) == 0;
  ::close(fd);
  return ok;
}

std::string Env(const char* name) {
  const char* v = std::getenv(name);
  return v ? v : "";
}

}  // namespace

std::optional<std::string> PlatformToSet(const PlatformEnvironment& env,
                                         const std::function<bool(const std::string& display)>& xReachable) {
  if (env.qtQpaPlatform) return std::nullopt;
  if (env.waylandDisplay.empty() && env.sessionType != "wayland") return std::nullopt;
  if (env.display.empty() || !xReachable(env.display)) return std::nullopt;
  // Should the X server still turn us away, Qt goes on to the native path.
  return "xcb;wayland";
}

bool XDisplayReachable(const std::string& display) {
  if (!display.empty() && display[0] == '/') return ConnectUnix(display, false);
  const auto colon = display.rfind(':');
  if (colon == std::string::npos) return false;
  const std::string host = display.substr(0, colon);
  if (!host.empty() && host != "unix") return true;
  std::string number = display.substr(colon + 1);
  number = number.substr(0, number.find('.'));
  if (number.empty() || number.find_first_not_of("0123456789") != std::string::npos) return false;
  // The X server listens on the abstract name and on the file alike;
  // either will do.
  const std::string socket = "/tmp/.X11-unix/X" + number;
  return ConnectUnix(socket, true) || ConnectUnix(socket, false);
}

void ChoosePlatform() {
  PlatformEnvironment env;
  // An empty value chooses nothing, as Qt itself reads it.
  if (const char* p = std::getenv("QT_QPA_PLATFORM"); p && *p) env.qtQpaPlatform = p;
  env.waylandDisplay = Env("WAYLAND_DISPLAY");
  env.sessionType = Env("XDG_SESSION_TYPE");
  env.display = Env("DISPLAY");
  if (auto platform = PlatformToSet(env, XDisplayReachable)) ::setenv("QT_QPA_PLATFORM", platform->c_str(), 1);
  // A lamp changes at every tick. Through shared memory Qt waits for the X
  // server (a round trip, and a wake-up of its reader thread) before it
  // paints again what it showed last; a window this small goes through the
  // socket at no cost. A setting of the user's own stays.
  ::setenv("QT_XCB_NO_MITSHM", "1", 0);
}

}  // namespace qtui
