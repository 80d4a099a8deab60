#include "ui/qt/platform_choice.h"

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <QApplication>
#include <QtGlobal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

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

// While OpenDisplay makes the QApplication, what goes to standard error
// (Qt's messages, and those of the X and Wayland libraries, which write
// there themselves) goes into a file instead: passed on once a display has
// opened, and the reason in the one line when none does.
class TStderrCapture {
 public:
  TStderrCapture() : file_(std::tmpfile()), saved_(::dup(2)) {
    if (file_ && saved_ >= 0 && ::dup2(::fileno(file_), 2) >= 0) return;
    Close();
  }
  ~TStderrCapture() { Close(); }
  TStderrCapture(const TStderrCapture&) = delete;
  TStderrCapture& operator=(const TStderrCapture&) = delete;

  // Standard error as it was; what was written meanwhile.
  std::string End() {
    std::string text;
    if (!file_) return text;
    std::fflush(stderr);
    ::dup2(saved_, 2);
    std::rewind(file_);
    char buf[4096];
    for (size_t n; (n = std::fread(buf, 1, sizeof buf, file_)) > 0;) text.append(buf, n);
    Close();
    return text;
  }

 private:
  void Close() {
    if (saved_ >= 0) ::close(saved_);
    if (file_) std::fclose(file_);
    saved_ = -1;
    file_ = nullptr;
  }
  std::FILE* file_;
  int saved_;
};

struct TOpening {
  PlatformEnvironment user;
  std::string platformArgument;
  const std::function<void()>& leaving;
  TStderrCapture captured;
  QtMessageHandler previous;
};
TOpening* g_opening = nullptr;

// The first line of text, as one line can show it.
std::string FirstLine(const std::string& text) {
  size_t begin = 0;
  while (begin < text.size() && (text[begin] == '\n' || text[begin] == ' ')) ++begin;
  std::string line = text.substr(begin, text.find('\n', begin) - begin);
  for (char& c : line) {
    if (static_cast<unsigned char>(c) < 0x20) c = ' ';
  }
  while (!line.empty() && line.back() == ' ') line.pop_back();
  return line;
}

void OnOpeningMessage(QtMsgType type, const QMessageLogContext& context, const QString& text) {
  if (type != QtFatalMsg) {
    if (g_opening->previous) return g_opening->previous(type, context, text);
    // Qt's own handler, which a null one stands for.
    qInstallMessageHandler(nullptr);
    qt_message_output(type, context, text);
    qInstallMessageHandler(OnOpeningMessage);
    return;
  }
  // Only the platform's failure is fatal while the QApplication is made.
  const std::string why = FirstLine(g_opening->captured.End());
  // Qt is half made: nothing of it may run again, so no destructor or exit
  // handler does.
  if (g_opening->leaving) g_opening->leaving();
  const std::string line = NoDisplayLine(g_opening->user, g_opening->platformArgument, why);
  std::fputs(line.c_str(), stderr);
  std::fflush(stderr);
  std::_Exit(1);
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

PlatformEnvironment UserPlatformEnvironment() {
  PlatformEnvironment env;
  // An empty value chooses nothing, as Qt itself reads it.
  if (const char* p = std::getenv("QT_QPA_PLATFORM"); p && *p) env.qtQpaPlatform = p;
  env.waylandDisplay = Env("WAYLAND_DISPLAY");
  env.sessionType = Env("XDG_SESSION_TYPE");
  env.display = Env("DISPLAY");
  return env;
}

void ChoosePlatform() {
  const PlatformEnvironment env = UserPlatformEnvironment();
  if (auto platform = PlatformToSet(env, XDisplayReachable)) ::setenv("QT_QPA_PLATFORM", platform->c_str(), 1);
  // A lamp changes at every tick. Through shared memory Qt waits for the X
  // server (a round trip, and a wake-up of its reader thread) before it
  // paints again what it showed last; a window this small goes through the
  // socket at no cost. A setting of the user's own stays.
  ::setenv("QT_XCB_NO_MITSHM", "1", 0);
}

std::string NoDisplayLine(const PlatformEnvironment& user, std::string_view platformArgument, std::string_view why) {
  std::vector<std::string> tried;
  if (!platformArgument.empty()) {
    tried.push_back("-platform " + std::string(platformArgument));
  } else if (user.qtQpaPlatform) {
    tried.push_back("QT_QPA_PLATFORM=" + *user.qtQpaPlatform);
  }
  if (!user.display.empty()) tried.push_back("DISPLAY=" + user.display);
  if (!user.waylandDisplay.empty()) tried.push_back("WAYLAND_DISPLAY=" + user.waylandDisplay);
  std::string line = "ddsdial: no display could be opened";
  if (tried.empty()) return line + ": neither DISPLAY nor WAYLAND_DISPLAY is set\n";
  line += " with ";
  for (size_t i = 0; i < tried.size(); ++i) line += (i ? ", " : "") + tried[i];
  if (!why.empty()) line += " (" + std::string(why) + ")";
  return line + "\n";
}

std::string PlatformArgument(int argc, char** argv) {
  for (int i = 1; i + 1 < argc; ++i) {
    const std::string_view a = argv[i];
    if (a == "-platform" || a == "--platform") return argv[i + 1];
  }
  return {};
}

std::unique_ptr<QApplication> OpenDisplay(const PlatformEnvironment& user, int& argc, char** argv,
                                          const std::function<void()>& leaving) {
  TOpening opening{user, PlatformArgument(argc, argv), leaving, {}, nullptr};
  g_opening = &opening;
  opening.previous = qInstallMessageHandler(OnOpeningMessage);
  auto app = std::make_unique<QApplication>(argc, argv);
  qInstallMessageHandler(opening.previous);
  g_opening = nullptr;
  const std::string said = opening.captured.End();
  std::fwrite(said.data(), 1, said.size(), stderr);
  return app;
}

}  // namespace qtui
