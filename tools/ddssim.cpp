// ddssim: a simulated DDS generator for trying ddsdial without hardware.
//
//   ddssim [options] DDSDIAL        (the ddsdial executable or its folder)
//   ddssim [options] --link PATH    (e.g. a Wine prefix's dosdevices/com7)
//
// It plugs a pseudo-terminal in as ports/COMn where that ddsdial keeps its
// settings (beside it, or ~/.config/ddsdial/ for an installed copy), or as
// the link PATH (ddsdial.exe under Wine finds COMn as dosdevices/comn), and prints
// every frequency message it receives, one line each, with the time and the
// line settings the port had when the message came, e.g.
//   12:00:03.002 rx 19200 8N1 "3000000"
// ddsdial's messages have no terminator; they are told apart by the pause
// between them, so a message ends after --idle milliseconds without bytes.
//
// Commands on standard input, one a line (also as --at MS:COMMAND):
//   plug | unplug        the USB cable
//   busy | free          another program holds the port / lets it go
//   stop | read          stop reading (ddsdial's writes stall) / read again
//   send TEXT            the generator answers TEXT (\r \n \t \\ \xNN understood)
//   status               one line with the state and the bytes ddsdial left unread
//   help                 the list of these commands
//   quit
#include <poll.h>
#include <signal.h>
#include <sys/time.h>
#include <time.h>
#ifdef __linux__
#include <sys/inotify.h>
#endif

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "serial/linux/settings_folder.h"
#include "tools/pty_device.h"

namespace {

using Clock = std::chrono::steady_clock;

struct Scheduled {
  long atMs;
  std::string command;
};

struct Options {
  std::string dir;
  std::string link;
  int com = 7;
  int idleMs = 500;
  bool unplugged = false;
  bool busy = false;
  bool stopped = false;
  long cycleMs = 0;  // unplug and plug again alternately, every cycleMs
  std::vector<Scheduled> at;
};

int g_signalPipe[2] = {-1, -1};

void OnSignal(int) {
  const char c = 's';
  [[maybe_unused]] ssize_t n = ::write(g_signalPipe[1], &c, 1);
}

std::string Now() {
  timeval tv{};
  ::gettimeofday(&tv, nullptr);
  tm local{};
  ::localtime_r(&tv.tv_sec, &local);
  char buf[32];
  std::snprintf(buf, sizeof buf, "%02d:%02d:%02d.%03ld", local.tm_hour, local.tm_min, local.tm_sec,
                static_cast<long>(tv.tv_usec / 1000));
  return buf;
}

void Say(const std::string& line, const std::string& stamp = Now()) {
  std::printf("%s %s\n", stamp.c_str(), line.c_str());
  std::fflush(stdout);
}

std::string Quoted(const std::string& bytes) {
  std::string out = "\"";
  for (unsigned char c : bytes) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c >= 0x20 && c < 0x7F) {
      out += static_cast<char>(c);
    } else {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02X", c);
      out += hex;
    }
  }
  return out + "\"";
}

std::string Unescaped(const std::string& text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\\' || i + 1 >= text.size()) {
      out += text[i];
      continue;
    }
    char e = text[++i];
    switch (e) {
      case 'r':
        out += '\r';
        break;
      case 'n':
        out += '\n';
        break;
      case 't':
        out += '\t';
        break;
      case 'x':
        if (i + 2 < text.size() && std::isxdigit(static_cast<unsigned char>(text[i + 1])) &&
            std::isxdigit(static_cast<unsigned char>(text[i + 2]))) {
          out += static_cast<char>(std::stoi(text.substr(i + 1, 2), nullptr, 16));
          i += 2;
        } else {
          out += "\\x";
        }
        break;
      default:
        out += e;
        break;
    }
  }
  return out;
}

constexpr const char* kCommandsHelp =
    "commands: plug | unplug (the cable), busy | free (another program holds the port or lets it go), "
    "stop | read (stop reading, so ddsdial's writes stall, or read again), send TEXT (the generator answers; "
    "\\r \\n \\t \\\\ \\xNN), status, help, quit";

class Simulator {
 public:
  explicit Simulator(const Options& o) : opt_(o), port_(MakePort(o)), start_(Clock::now()) {
    for (const Scheduled& s : o.at) schedule_.push_back({start_ + std::chrono::milliseconds(s.atMs), s.command});
    if (o.cycleMs > 0) nextCycle_ = start_ + std::chrono::milliseconds(o.cycleMs);
  }
  ~Simulator() { Unplug(); }

  int Run() {
    if (!opt_.unplugged && !Plug()) return 1;
    if (opt_.busy) Command("busy");
    if (opt_.stopped) Command("stop");
    while (!quit_) {
      std::vector<pollfd> fds;
      fds.push_back({g_signalPipe[0], POLLIN, 0});
      if (stdinOpen_) fds.push_back({0, POLLIN, 0});
      const bool watchMaster = port_->Plugged() && reading_;
      if (watchMaster) fds.push_back({port_->Master(), POLLIN, 0});
      int notifyAt = -1;
      if (notify_ >= 0) {
        notifyAt = static_cast<int>(fds.size());
        fds.push_back({notify_, POLLIN, 0});
      }
      int n = ::poll(fds.data(), fds.size(), TimeoutMs());
      if (n < 0 && errno != EINTR) {
        Say(std::string("poll failed: ") + std::strerror(errno));
        return 1;
      }
      for (const pollfd& p : fds) {
        if (!p.revents) continue;
        if (p.fd == g_signalPipe[0]) {
          quit_ = true;
        } else if (p.fd == 0) {
          ReadStdin();
        } else if (watchMaster && p.fd == port_->Master()) {
          ReadMaster(p.revents);
        }
      }
      if (notifyAt >= 0 && fds[static_cast<size_t>(notifyAt)].revents) ReadNotify();
      Timers();
    }
    FlushMessage();
    return 0;
  }

 private:
  static std::unique_ptr<ddssim::PtyDevice> MakePort(const Options& o) {
    if (!o.link.empty()) return std::make_unique<ddssim::PtyDevice>(ddssim::LinkAt{o.link}, o.com);
    return std::make_unique<ddssim::PtyDevice>(o.dir, o.com);
  }

  int TimeoutMs() const {
    std::optional<Clock::time_point> next;
    auto take = [&](Clock::time_point t) {
      if (!next || t < *next) next = t;
    };
    if (!message_.empty()) take(lastByte_ + std::chrono::milliseconds(opt_.idleMs));
    for (const auto& s : schedule_) take(s.first);
    if (nextCycle_) take(*nextCycle_);
    if (!next) return -1;
    auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(*next - Clock::now()).count();
    return static_cast<int>(std::clamp<long long>(ms + 1, 0, 60000));
  }

  void Timers() {
    const auto now = Clock::now();
    if (!message_.empty() && now - lastByte_ >= std::chrono::milliseconds(opt_.idleMs)) FlushMessage();
    for (size_t i = 0; i < schedule_.size();) {
      if (schedule_[i].first <= now) {
        std::string c = schedule_[i].second;
        schedule_.erase(schedule_.begin() + static_cast<long>(i));
        Command(c);
      } else {
        ++i;
      }
    }
    if (nextCycle_ && *nextCycle_ <= now) {
      *nextCycle_ += std::chrono::milliseconds(opt_.cycleMs);
      Command(port_->Plugged() ? "unplug" : "plug");
    }
  }

  bool Plug() {
    try {
      port_->Plug();
    } catch (const std::exception& e) {
      Say(std::string("plug failed: ") + e.what());
      return false;
    }
    reading_ = true;
    Say("plugged COM" + std::to_string(port_->Com()) + " " + port_->SlavePath() + " as " + port_->LinkPath());
    WatchOpens();
    return true;
  }

  void Unplug() {
    if (!port_->Plugged()) return;
    FlushMessage();
    UnwatchOpens();
    port_->Unplug();
    Say("unplugged COM" + std::to_string(port_->Com()));
  }

  // Who opens and closes the slave shows up through inotify on its node; we
  // opened our own descriptor before the watch, so every event is ddsdial's.
  void WatchOpens() {
#ifdef __linux__
    notify_ = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (notify_ >= 0 &&
        ::inotify_add_watch(notify_, port_->SlavePath().c_str(), IN_OPEN | IN_CLOSE_WRITE | IN_CLOSE_NOWRITE) < 0) {
      ::close(notify_);
      notify_ = -1;
    }
#endif
  }

  void UnwatchOpens() {
    if (notify_ >= 0) ::close(notify_);
    notify_ = -1;
  }

  void ReadNotify() {
#ifdef __linux__
    alignas(inotify_event) char buf[4096];
    for (;;) {
      ssize_t n = ::read(notify_, buf, sizeof buf);
      if (n <= 0) return;
      for (ssize_t off = 0; off < n;) {
        auto* ev = reinterpret_cast<inotify_event*>(buf + off);
        const std::string com = "COM" + std::to_string(port_->Com());
        if (ev->mask & IN_OPEN) Say("opened " + com);
        if (ev->mask & (IN_CLOSE_WRITE | IN_CLOSE_NOWRITE)) Say("closed " + com);
        off += static_cast<ssize_t>(sizeof(inotify_event) + ev->len);
      }
    }
#endif
  }

  void ReadMaster(short revents) {
    char buf[4096];
    for (;;) {
      ssize_t n = ::read(port_->Master(), buf, sizeof buf);
      if (n > 0) {
        Received(buf, static_cast<size_t>(n));
        continue;
      }
      if (n < 0 && errno == EINTR) continue;
      if (n < 0 && errno == EAGAIN) return;
      break;
    }
    // Only reachable if our own slave descriptor is gone; never spin on it.
    if (revents & (POLLHUP | POLLERR)) {
      Say("line hung up");
      reading_ = false;
    }
  }

  void Received(const char* data, size_t n) {
    if (message_.empty()) {
      // Stamped with its first byte: the pause that ends it comes later.
      stamp_ = Now();
      settings_ = port_->Settings();
    }
    message_.append(data, n);
    lastByte_ = Clock::now();
  }

  void FlushMessage() {
    if (message_.empty()) return;
    Say("rx " + settings_ + " " + Quoted(message_), stamp_);
    message_.clear();
  }

  void ReadStdin() {
    char buf[1024];
    ssize_t n = ::read(0, buf, sizeof buf);
    if (n <= 0) {
      if (n < 0 && errno == EINTR) return;
      // Without a terminal (make run in the background) stdin ends at once;
      // the timers and signals still run the simulator.
      stdinOpen_ = false;
      return;
    }
    input_.append(buf, static_cast<size_t>(n));
    for (size_t eol; (eol = input_.find('\n')) != std::string::npos;) {
      std::string line = input_.substr(0, eol);
      input_.erase(0, eol + 1);
      if (!line.empty() && line.back() == '\r') line.pop_back();
      Command(line);
    }
  }

  void Command(const std::string& line) {
    const std::string word = line.substr(0, line.find(' '));
    const std::string com = "COM" + std::to_string(port_->Com());
    if (word.empty()) return;
    if (word == "plug") {
      if (port_->Plugged()) return Say("already plugged");
      Plug();
    } else if (word == "unplug") {
      if (!port_->Plugged()) return Say("already unplugged");
      Unplug();
    } else if (word == "busy") {
      if (port_->HoldBusy()) return Say("busy " + com);
      Say(std::string("busy failed: ") + (port_->Plugged() ? "ddsdial holds the port" : "unplugged"));
    } else if (word == "free") {
      port_->Release();
      Say("free " + com);
    } else if (word == "stop") {
      FlushMessage();
      reading_ = false;
      port_->Stop();
      Say("stopped reading");
    } else if (word == "read") {
      reading_ = port_->Plugged();
      port_->Resume();
      Say("reading");
    } else if (word == "send") {
      std::string bytes = Unescaped(line.size() > 5 ? line.substr(5) : "");
      ssize_t n = port_->Plugged() ? ::write(port_->Master(), bytes.data(), bytes.size()) : -1;
      Say("tx " + std::to_string(n < 0 ? 0 : n) + " " + Quoted(bytes));
    } else if (word == "status") {
      Say(std::string("status ") + (port_->Plugged() ? "plugged" : "unplugged") + (port_->Busy() ? " busy" : "") +
          (reading_ ? " reading" : " stopped") + " unread=" + std::to_string(port_->UnreadByPeer()) +
          " settings=" + port_->Settings());
    } else if (word == "help") {
      Say(kCommandsHelp);
    } else if (word == "quit") {
      quit_ = true;
    } else {
      Say("unknown command: " + line);
    }
  }

  Options opt_;
  std::unique_ptr<ddssim::PtyDevice> port_;
  Clock::time_point start_;
  std::vector<std::pair<Clock::time_point, std::string>> schedule_;
  std::optional<Clock::time_point> nextCycle_;
  int notify_ = -1;
  bool reading_ = true;
  bool stdinOpen_ = true;
  bool quit_ = false;
  std::string input_;
  std::string message_;
  std::string settings_;
  std::string stamp_;
  Clock::time_point lastByte_;
};

void Usage(FILE* to) {
  std::fprintf(to,
               "usage: ddssim [options] DDSDIAL\n"
               "       ddssim [options] --link PATH\n"
               "  DDSDIAL            the ddsdial executable or its folder (ports/COMn goes where\n"
               "                     that ddsdial keeps its settings)\n"
               "  --link PATH        plug in as the link PATH instead, e.g. WINEPREFIX/dosdevices/com7\n"
               "                     (its folder must exist; the COM number is read from its name)\n"
               "  --com N            the COM number to plug in as (default 7, or the link's)\n"
               "  --idle MS          pause that ends a message (default 500)\n"
               "  --unplugged        start unplugged\n"
               "  --busy             start with the port held by \"another program\"\n"
               "  --stopped          start without reading\n"
               "  --cycle MS         unplug and plug again alternately every MS\n"
               "  --at MS:COMMAND    run COMMAND MS after start (repeatable)\n"
               "  -h, --help         print this text and exit\n"
               "commands on stdin: plug, unplug, busy, free, stop, read, send TEXT, status, help, quit\n");
}

std::optional<long> Number(const char* s) {
  char* end = nullptr;
  errno = 0;
  long v = std::strtol(s, &end, 10);
  if (errno || end == s || *end || v < 0) return std::nullopt;
  return v;
}

// n for a link named comn or COMn (1 to 255), as Wine and ports/ name them.
std::optional<int> ComOfLink(const std::string& link) {
  std::string name = link.substr(link.rfind('/') + 1);
  if (name.size() < 4 || name.size() > 6) return std::nullopt;
  for (int i = 0; i < 3; ++i)
    name[static_cast<size_t>(i)] = static_cast<char>(std::tolower(name[static_cast<size_t>(i)]));
  if (name.compare(0, 3, "com") != 0 || name[3] == '0') return std::nullopt;
  auto n = Number(name.c_str() + 3);
  if (!n || *n < 1 || *n > 255) return std::nullopt;
  return static_cast<int>(*n);
}

std::optional<Options> Parse(int argc, char** argv) {
  Options o;
  bool comGiven = false;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    auto value = [&]() -> const char* { return i + 1 < argc ? argv[++i] : nullptr; };
    if (a == "-h" || a == "--help") {
      Usage(stdout);
      std::exit(0);
    } else if (a == "--unplugged") {
      o.unplugged = true;
    } else if (a == "--busy") {
      o.busy = true;
    } else if (a == "--stopped") {
      o.stopped = true;
    } else if (a == "--com" || a == "--idle" || a == "--cycle") {
      const char* v = value();
      auto n = v ? Number(v) : std::nullopt;
      if (!n || (a == "--com" && (*n < 1 || *n > 255))) return std::nullopt;
      if (a == "--com") {
        o.com = static_cast<int>(*n);
        comGiven = true;
      }
      if (a == "--idle") o.idleMs = static_cast<int>(std::max(1L, std::min(*n, 60000L)));
      if (a == "--cycle") o.cycleMs = std::max(1L, *n);
    } else if (a == "--link") {
      const char* v = value();
      if (!v || !*v) return std::nullopt;
      o.link = v;
    } else if (a == "--at") {
      const char* v = value();
      std::string s = v ? v : "";
      auto colon = s.find(':');
      auto n = colon == std::string::npos ? std::nullopt : Number(s.substr(0, colon).c_str());
      if (!n) return std::nullopt;
      o.at.push_back({*n, s.substr(colon + 1)});
    } else if ((a.empty() || a[0] != '-') && o.dir.empty()) {
      o.dir = a;
    } else {
      return std::nullopt;  // an option we do not know, or a second folder
    }
  }
  if (!o.link.empty()) {
    if (!o.dir.empty()) return std::nullopt;
    if (!comGiven) o.com = ComOfLink(o.link).value_or(o.com);
    return o;
  }
  if (o.dir.empty()) return std::nullopt;
  struct stat st {};
  if (::stat(o.dir.c_str(), &st) == 0 && !S_ISDIR(st.st_mode)) {
    auto slash = o.dir.rfind('/');
    o.dir = slash == std::string::npos ? "./" : o.dir.substr(0, slash + 1);
  }
  // Asked with our own environment, which the ddsdial started beside us shares.
  auto env = [](const char* name) {
    const char* v = std::getenv(name);
    return std::string(v ? v : "");
  };
  o.dir = ports::ChooseSettingsFolder(o.dir, env("XDG_CONFIG_HOME"), env("HOME")).folder;
  ports::MakeSettingsFolder(o.dir);
  return o;
}

}  // namespace

int main(int argc, char** argv) {
  auto opt = Parse(argc, argv);
  if (!opt) {
    Usage(stderr);
    return 2;
  }
  if (::pipe(g_signalPipe) != 0) return 1;
  for (int fd : g_signalPipe) ::fcntl(fd, F_SETFL, O_NONBLOCK);
  struct sigaction sa {};
  sa.sa_handler = OnSignal;
  for (int s : {SIGINT, SIGTERM, SIGHUP}) ::sigaction(s, &sa, nullptr);
  ::signal(SIGPIPE, SIG_IGN);
  Simulator sim(*opt);
  return sim.Run();
}
